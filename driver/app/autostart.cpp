#include "driver/app/autostart.h"

#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStandardPaths>

#include "driver/app/applog.h"
#include "driver/app/settingsio.h"

namespace autostart {

namespace {

// A desktop entry's string value: readers turn \\ \n \t \r back into their characters before any
// other reading of the value.
QString keyFileString(const QString& text) {
    QString out;
    out.reserve(text.size());
    for (const QChar c : text) {
        switch (c.unicode()) {
            case '\\':
                out += QLatin1String("\\\\");
                break;
            case '\n':
                out += QLatin1String("\\n");
                break;
            case '\t':
                out += QLatin1String("\\t");
                break;
            case '\r':
                out += QLatin1String("\\r");
                break;
            default:
                out += c;
        }
    }
    return out;
}

bool plainFileName(const QString& name) {
    return !name.isEmpty() && !name.contains(QLatin1Char('/')) && name != QLatin1String(".") &&
           name != QLatin1String("..");
}

}  // namespace

QString userFolder() {
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) + QStringLiteral("/autostart");
}

QString execArgument(const QString& program) {
    // Inside the quotes '"', '`', '$' and '\' keep a meaning and take a backslash; '%' would start a
    // field code. The key file's own escaping comes on top (in entryText), so a backslash in the path
    // ends up as four.
    QString quoted;
    quoted.reserve(program.size() + 2);
    quoted += QLatin1Char('"');
    for (const QChar c : program) {
        if (c == QLatin1Char('"') || c == QLatin1Char('`') || c == QLatin1Char('$') || c == QLatin1Char('\\'))
            quoted += QLatin1Char('\\');
        else if (c == QLatin1Char('%'))
            quoted += QLatin1Char('%');
        quoted += c;
    }
    quoted += QLatin1Char('"');
    return quoted;
}

QByteArray entryText(const QString& name, const QString& program) {
    const QString text = QStringLiteral(
                             "[Desktop Entry]\n"
                             "Type=Application\n"
                             "Name=%1\n"
                             "Comment=The whiteboard pointer driver, started at log-in\n"
                             "Exec=%2\n"
                             "Icon=vexapointer\n"
                             "Terminal=false\n")
                             .arg(keyFileString(name), keyFileString(execArgument(program)));
    return text.toUtf8();
}

bool apply(const QString& folder, const QString& name, const QString& program, bool on) {
    if (!plainFileName(name)) {
        qCWarning(lcApp) << "autostart entry: not a file name:" << name;
        return false;
    }
    const QString path = folder + QLatin1Char('/') + name + QStringLiteral(".desktop");
    if (!on) {
        const QFileInfo entry(path);
        if (!entry.exists() && !entry.isSymLink())
            return true;
        QFile file(path);
        if (!file.remove()) {
            qCWarning(lcApp) << "autostart entry not removed:" << path << file.errorString();
            return false;
        }
        return true;
    }

    if (!settingsio::prepareFolder(folder)) {
        qCWarning(lcApp) << "autostart entry not written:" << path;
        return false;
    }
    QSaveFile file(path);
    const QByteArray text = entryText(name, program);
    // It names a program run at every log-in: writable by its user alone, from the moment it is there.
    const bool written = file.open(QIODevice::WriteOnly) &&
                         file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup |
                                             QFileDevice::ReadOther) &&
                         file.write(text) == text.size() && file.commit();
    if (!written) {
        qCWarning(lcApp) << "autostart entry not written:" << path << file.errorString();
        return false;
    }
    return true;
}

}  // namespace autostart
