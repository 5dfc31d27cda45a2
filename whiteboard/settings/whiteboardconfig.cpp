#include "whiteboard/settings/whiteboardconfig.h"

#include <cerrno>
#include <limits>
#include <signal.h>
#include <unistd.h>
#include <utility>

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSettings>
#include <QStringList>
#include <QVariant>

#include "whiteboard/settings/settingslog.h"

namespace {

const QString kNormal = QStringLiteral("Normal");
const QString kNote = QStringLiteral("Note");
const QString kOption = QStringLiteral("Option");

// Reads one value as text. QSettings puts quotes around a text with commas when it writes it, so
// such a text comes back whole; the list case arises for unquoted values.
QString readText(const QSettings& file, const QString& key) {
    const QVariant value = file.value(key);
    // An unquoted value with commas reads as a list, which QVariant turns into an empty text: a hand-edited
    // folder such as /home/me/Notes, 2026/ would be lost.
    if (value.typeId() == QMetaType::QStringList)
        return value.toStringList().join(QStringLiteral(", "));
    return value.toString();
}

// A whole decimal number; 0 when missing or no number.
int readInt(const QSettings& file, const QString& key) {
    // Base 10 is fixed and surrounding blanks are dropped: " 12 " gives 12, while "0x10", "1.5"
    // and a number too large for int give 0.
    bool ok = false;
    const int value = readText(file, key).trimmed().toInt(&ok, 10);
    return ok ? value : 0;
}

// Qt's truth values: a missing key, an empty text, "0" and "false" (any case) are false, any other text true.
bool readBool(const QSettings& file, const QString& key) {
    return QVariant(readText(file, key)).toBool();
}

}  // namespace

WhiteboardConfig::WhiteboardConfig(FolderLayout::Roots roots) : m_roots(std::move(roots)) {}

ConfigInfomation WhiteboardConfig::defaults(const QString& projectFolder) {
    ConfigInfomation c;
    c.proj = projectFolder;
    c.version = QStringLiteral("1.5.0.1");
    c.dual = false;
    // A negative index makes LanguageLists::LoadLanguage follow the system locale and put the
    // index it chose in its place.
    c.language = -1;
    c.color = QStringLiteral("white");
    c.bgtrans = 255;
    c.logotrans = 255;
    c.logopos = 0;
    c.erase = false;
    c.cursor = true;
    c.toolsave = false;
    c.toolpos = 0;
    c.updatetype = 0;
    return c;
}

bool WhiteboardConfig::LoadConfigInfoData() {
    qCDebug(lcSettings) << "MAC";
    m_folders.SetPathForMac(m_roots);
    m_config = defaults(m_folders.DefaultProjectPath);
    m_projectPath = m_config.proj;
    m_backgroundColor = QColor::fromString(m_config.color);

    const QString path = m_folders.ConfigFile;
    if (!QFileInfo::exists(path))
        return true;
    QSettings file(path, QSettings::IniFormat);
    if (file.status() == QSettings::AccessError || !QFileInfo(path).isFile()) {
        qCWarning(lcSettings) << "settings not read, built-in settings used:" << path;
        return false;
    }
    if (file.status() == QSettings::FormatError)
        qCWarning(lcSettings) << "settings file has malformed lines, the rest is used:" << path;

    ConfigInfomation c = m_config;
    file.beginGroup(kNormal);
    c.proj = readText(file, QStringLiteral("proj"));
    c.dual = readBool(file, QStringLiteral("dual"));
    c.language = readInt(file, QStringLiteral("language"));
    file.endGroup();

    file.beginGroup(kNote);
    c.color = readText(file, QStringLiteral("color"));
    c.bgfile = readText(file, QStringLiteral("bgfile"));
    c.bgtrans = readInt(file, QStringLiteral("bgtrans"));
    c.logofile = readText(file, QStringLiteral("logofile"));
    c.logotrans = readInt(file, QStringLiteral("logotrans"));
    c.logopos = readBool(file, QStringLiteral("logopos")) ? 1 : 0;
    file.endGroup();

    file.beginGroup(kOption);
    c.erase = readBool(file, QStringLiteral("erase"));
    c.cursor = readBool(file, QStringLiteral("cursor"));
    c.toolsave = readBool(file, QStringLiteral("toolsave"));
    c.toolpos = readInt(file, QStringLiteral("toolpos"));
    c.upserver = readText(file, QStringLiteral("upserver"));
    c.updatetype = readInt(file, QStringLiteral("updatetype"));
    file.endGroup();

    // The edge picks one of four bar placements; any other number would place the toolbar nowhere.
    if (c.toolpos < 0 || c.toolpos > 3) {
        qCWarning(lcSettings) << "toolbar edge" << c.toolpos << "is no edge, bottom used";
        c.toolpos = 0;
    }
    // The colour fills the paper and the canvas; a name that is no colour would fill them black, and the
    // black ink and the page counter with them.
    if (!QColor::fromString(c.color).isValid()) {
        qCWarning(lcSettings) << "paper colour" << c.color << "is no colour, white used";
        c.color = QStringLiteral("white");
    }

    m_config = c;
    m_projectPath = m_config.proj;
    m_backgroundColor = QColor::fromString(m_config.color);
    return true;
}

bool WhiteboardConfig::SaveConfigData(int toolPos) {
    // The edge is stored as given, without a range check; the caller passes 0 to 3. It stays in
    // the record even when writing fails.
    m_config.toolpos = toolPos;
    const ConfigInfomation& c = m_config;
    QSettings file(m_folders.ConfigFile, QSettings::IniFormat);

    file.beginGroup(kNormal);
    file.setValue(QStringLiteral("proj"), c.proj);
    file.setValue(QStringLiteral("version"), c.version);
    file.setValue(QStringLiteral("dual"), c.dual);
    file.setValue(QStringLiteral("language"), c.language);
    file.endGroup();

    file.beginGroup(kNote);
    file.setValue(QStringLiteral("color"), c.color);
    file.setValue(QStringLiteral("bgfile"), c.bgfile);
    file.setValue(QStringLiteral("bgtrans"), c.bgtrans);
    file.setValue(QStringLiteral("logofile"), c.logofile);
    file.setValue(QStringLiteral("logotrans"), c.logotrans);
    file.setValue(QStringLiteral("logopos"), c.logopos);
    file.endGroup();

    file.beginGroup(kOption);
    file.setValue(QStringLiteral("erase"), c.erase);
    file.setValue(QStringLiteral("cursor"), c.cursor);
    file.setValue(QStringLiteral("toolsave"), c.toolsave);
    file.setValue(QStringLiteral("toolpos"), c.toolpos);
    file.setValue(QStringLiteral("upserver"), c.upserver);
    file.setValue(QStringLiteral("updatetype"), c.updatetype);
    file.endGroup();

    // QSettings holds changes back and writes them later. Without sync the status would be asked
    // before the write, and a full disk or a read-only folder would go unreported.
    file.sync();
    if (file.status() != QSettings::NoError) {
        qCWarning(lcSettings) << "settings not written to" << file.fileName() << "status" << file.status();
        return false;
    }
    return true;
}

// Compares the record from the dialog with the held one, field by field, where a change needs a
// follow-up, and copies the other fields without comparing. The argument must be a separate
// record: the object that config() returns would be compared with itself and no change would be
// found.
ConfigChange WhiteboardConfig::SaveConfigData(const ConfigInfomation& config_data, int toolPos) {
    ConfigChange change;
    ConfigInfomation& c = m_config;
    if (config_data.proj != c.proj) {
        c.proj = config_data.proj;
        m_projectPath = c.proj;
    }
    if (config_data.color != c.color) {
        c.color = config_data.color;
        m_backgroundColor = QColor::fromString(c.color);
        change.redrawWhiteBoardNotes = true;
    }
    if (config_data.bgfile != c.bgfile) {
        c.bgfile = config_data.bgfile;
        change.redrawWhiteBoardNotes = true;
    }
    if (config_data.logofile != c.logofile) {
        c.logofile = config_data.logofile;
        change.redrawWhiteBoardNotes = true;
    }
    c.logotrans = config_data.logotrans;
    c.bgtrans = config_data.bgtrans;
    c.logopos = config_data.logopos;
    c.dual = config_data.dual;
    c.language = config_data.language;
    c.erase = config_data.erase;
    c.toolsave = config_data.toolsave;
    if (config_data.cursor != c.cursor) {
        c.cursor = config_data.cursor;
        change.cursorChanged = true;
    }
    // Runs after the copying because it writes m_config. When it fails, the new values still hold
    // for this run and the redraw and cursor flags stay set.
    change.saved = SaveConfigData(toolPos);
    return change;
}

namespace {

// The temp folders of earlier runs that have ended (killed, crashed) lie beside this run's, named
// "temp-<pid>-<8 hex digits>". Only folders of that name, owned by this user, whose process no longer
// runs are removed; a link is removed as a link, never followed.
void RemoveEndedRunFolders(const QString& ownTemp) {
    static const QRegularExpression runFolder(QStringLiteral("^temp-([0-9]+)-[0-9a-f]{8}$"));
    const QFileInfo own(ownTemp);
    const QDir cache(own.absolutePath());
    for (const QFileInfo& entry : cache.entryInfoList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::NoSymLinks)) {
        const QRegularExpressionMatch match = runFolder.match(entry.fileName());
        if (!match.hasMatch() || entry.fileName() == own.fileName() || entry.ownerId() != ::getuid())
            continue;
        bool ok = false;
        const qint64 pid = match.captured(1).toLongLong(&ok);
        // kill with no signal only asks whether the process is there; EPERM means it is, as someone else's.
        if (!ok || pid <= 0 || pid > std::numeric_limits<pid_t>::max() || ::kill(pid_t(pid), 0) == 0 || errno != ESRCH)
            continue;
        if (!QDir(entry.absoluteFilePath()).removeRecursively())
            qCWarning(lcSettings) << "temp folder of an ended run not removed:" << entry.absoluteFilePath();
    }
}

}  // namespace

bool WhiteboardConfig::CreateFolders() const {
    bool ok = true;
    const QString temp = QDir::cleanPath(m_folders.TempPath);
    RemoveEndedRunFolders(temp);
    if (!QFileInfo(temp).isDir()) {
        // Made private at once: the temp folder holds screen grabs of whatever was on the screen.
        const QFileInfo info(temp);
        if (!QDir().mkpath(info.absolutePath()) ||
            !QDir(info.absolutePath())
                 .mkdir(info.fileName(), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner)) {
            qCWarning(lcSettings) << "temp folder not made:" << temp;
            ok = false;
        }
    }
    if (!m_projectPath.isEmpty() && !QFileInfo(m_projectPath).isDir() && !QDir().mkpath(m_projectPath)) {
        qCWarning(lcSettings) << "project folder not made:" << m_projectPath;
        ok = false;
    }
    return ok;
}
