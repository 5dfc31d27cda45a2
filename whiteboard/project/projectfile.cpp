#include "whiteboard/project/projectfile.h"

#include <charconv>
#include <cmath>
#include <cstring>
#include <utility>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QXmlStreamReader>
#include <QXmlStreamWriter>

#include "whiteboard/project/projectlog.h"

namespace {

// Attributes a kept element must have; the writers write one more (root elements have none or two).
constexpr int kNoteThreshold = 3;
constexpr int kFreePenThreshold = 8;
// The EventMaster root carries two attributes, so a threshold of 2 or less would turn that root
// into a record.
constexpr int kMasterThreshold = 8;
// SaveEDXml writes 24: the EventID, eight point parts, eight rectangle parts and seven single
// values. A new attribute there calls for a new look at this number.
constexpr int kDetailThreshold = 23;

using namespace ProjectLimits;

// Writers and readers share these names, and isFormatFileName guards them; a further file of the
// format has to be added there too, or a picture of that name could take its place.
const QString kNotesFile = QStringLiteral("Notes.xml");
const QString kFreePtsFile = QStringLiteral("FreePts.xml");
const QString kImageListFile = QStringLiteral("StrData.dat");

QString detailFile(int pointer) {
    return QStringLiteral("ED_%1.xml").arg(pointer);
}

QString masterFile(int pointer) {
    return QStringLiteral("EM_%1.xml").arg(pointer);
}

QString joinPath(const QString& folder, const QString& name) {
    return folder + QLatin1Char('/') + name;
}

// The last part of a path, or empty when it names no file ("", ".", ".."). Whatever folders the text
// names are dropped, so the result is safe to append to a folder.
QString plainFileName(const QString& path) {
    const QString name = path.section(QLatin1Char('/'), -1);
    // A NUL cannot be part of a file name: the rest would be cut off.
    if (name.isEmpty() || name == QLatin1String(".") || name == QLatin1String("..") || name.contains(QChar(0)))
        return {};
    return name;
}

// True when the cleaned absolute `path` lies somewhere below `folder` (also cleaned).
bool liesBelow(const QString& path, const QString& folder) {
    // The added slash keeps "/art2/x.png" from counting as below "/art". Both texts must be
    // cleaned first, because a ".." inside the path would pass this prefix test and still lead out
    // of the folder.
    return !folder.isEmpty() && QDir::isAbsolutePath(path) && path.startsWith(folder + QLatin1Char('/')) &&
           path.size() > folder.size() + 1;
}

// The writers' folder must name a folder of its own: an empty text would put the files at the root.
bool isWorkFolder(const QString& folder, ProjectStatus& status) {
    // Cleaning drops a trailing slash, so "/tmp/p/" passes as "p", while "/", an empty text and
    // ".." have no last part to offer and are refused.
    if (!plainFileName(QDir::cleanPath(folder)).isEmpty())
        return true;
    status.addProblem(QStringLiteral("\"%1\" is no work folder; nothing written").arg(folder));
    return false;
}

QString formatDouble(double value) {
    // Six significant digits: 1234.5678 is saved as 1234.57, so a value read back can differ
    // slightly from the one in memory. QString::number ignores the user's locale, which keeps the
    // decimal point a point.
    return QString::number(value, 'g', 6);
}

// --- the free-hand samples, written and read without the XML classes ---
//
// FreePts.xml is nearly all of a large project, and Qt's XML writer and reader spend most of a save or
// an open on it. Its records are written here byte for byte as QXmlStreamWriter writes them (the tests
// compare the two), and a file in exactly that form is read here too; a file in any other form (another
// writer's spacing, entities, comments, damage) is read by QXmlStreamReader as every other file is, so
// the result never depends on which way it was read.

const QByteArray kFreePtsHeader = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<FreePenPoints>\n";
const QByteArray kFreePtsFooter = "</FreePenPoints>\n";

// Keys the plain writer may copy into an attribute as they are: no character the XML writer escapes.
bool isPlainKey(const QString& key) {
    for (const QChar c : key) {
        if (!(c.isDigit() && c.unicode() < 0x80) && c != QLatin1Char('-'))
            return false;
    }
    return !key.isEmpty();
}

void appendNumber(QByteArray& out, qint64 value) {
    char digits[24];
    const auto [end, error] = std::to_chars(digits, digits + sizeof digits, value);
    out.append(digits, end - digits);
}

// One sample as the XML writer's auto-formatting writes it: four spaces, the element, the line end.
void appendSample(QByteArray& out, const QByteArray& key, const FreePenPoints& s) {
    out += "    <FreePenInfo TouchIdx=\"";
    out += key;
    out += "\" EventID=\"";
    appendNumber(out, s.EventID);
    out += "\" MediaPos=\"";
    out += s.MediaPos == 0.0 ? QByteArray("0") : formatDouble(s.MediaPos).toLatin1();
    out += "\" MouseAction=\"";
    appendNumber(out, qint32(s.MouseAction));
    out += "\" Press=\"";
    appendNumber(out, s.Press);
    out += "\" oP.X=\"";
    appendNumber(out, s.oP.x());
    out += "\" oP.Y=\"";
    appendNumber(out, s.oP.y());
    out += "\" mP.X=\"";
    appendNumber(out, s.mP.x());
    out += "\" mP.Y=\"";
    appendNumber(out, s.mP.y());
    out += "\"/>\n";
}

// A number as QString::number writes it ("-" and digits, no leading zero), into `value`; false for any
// other spelling, which the XML reader then reads.
bool readCanonical(const char*& at, const char* end, qint64 low, qint64 high, qint64* value) {
    const char* p = at;
    const bool negative = p < end && *p == '-';
    if (negative)
        ++p;
    const char* digits = p;
    qint64 v = 0;
    while (p < end && *p >= '0' && *p <= '9' && p - digits < 12) {
        v = v * 10 + (*p - '0');
        ++p;
    }
    const qsizetype count = p - digits;
    if (count == 0 || (count > 1 && *digits == '0') || (negative && v == 0) || p >= end || *p != '"')
        return false;
    v = negative ? -v : v;
    if (v < low || v > high)
        return false;
    *value = v;
    at = p + 1;
    return true;
}

bool expect(const char*& at, const char* end, const char* text, qsizetype length) {
    if (end - at < length || memcmp(at, text, size_t(length)) != 0)
        return false;
    at += length;
    return true;
}

// The attribute start `name` (as written, up to the opening quote) and a number within low..high.
template <size_t N>
bool readField(const char*& at, const char* end, const char (&name)[N], qint64 low, qint64 high, qint64* value) {
    return expect(at, end, name, N - 1) && readCanonical(at, end, low, high, value);
}

template <size_t N>
bool readPoint(const char*& at, const char* end, const char (&xName)[N], const char (&yName)[N], QPoint* point) {
    qint64 x = 0;
    qint64 y = 0;
    if (!readField(at, end, xName, INT32_MIN, INT32_MAX, &x) || !readField(at, end, yName, INT32_MIN, INT32_MAX, &y))
        return false;
    *point = QPoint(int(x), int(y));
    return true;
}

// One line of the writer's form, without its line end, into a sample and its key (which points into
// the line).
bool readSampleLine(const char* at, const char* end, FreePenPoints* s, QByteArrayView* key) {
    static constexpr char kStart[] = "    <FreePenInfo TouchIdx=\"";
    if (!expect(at, end, kStart, sizeof kStart - 1))
        return false;
    const char* keyStart = at;
    while (at < end && ((*at >= '0' && *at <= '9') || *at == '-') && at - keyStart <= ProjectLimits::kMaxKeyLength)
        ++at;
    if (at == keyStart || at >= end || *at != '"')
        return false;
    *key = QByteArrayView(keyStart, at - keyStart);
    ++at;
    qint64 v = 0;
    if (!readField(at, end, " EventID=\"", 0, 65535, &v))
        return false;
    s->EventID = quint16(v);
    if (!readField(at, end, " MediaPos=\"0\" MouseAction=\"", INT32_MIN, INT32_MAX, &v))
        return false;
    s->MediaPos = 0.0;
    s->MouseAction = GetMouseActionFromInt(int(v));
    if (!readField(at, end, " Press=\"", 0, 65535, &v))
        return false;
    s->Press = quint16(v);
    return readPoint(at, end, " oP.X=\"", " oP.Y=\"", &s->oP) && readPoint(at, end, " mP.X=\"", " mP.Y=\"", &s->mP) &&
           expect(at, end, "/>", 2) && at == end;
}

enum class PlainRead {
    Read,       // the whole file was in the writer's form and has been handed over (or the limit was hit)
    OtherForm,  // not in that form, or not a plain readable file: the XML reader must read it
};

// Reads FreePts.xml when it is exactly in the writer's form, handing over every sample as it goes.
PlainRead readPlainFreePens(const QString& path,
                            const std::function<bool(const FreePenPoints&, const QString&)>& take) {
    const QFileInfo info(path);
    if (info.isSymLink() || !info.isFile() || info.size() > ProjectLimits::kMaxFreePtsBytes)
        return PlainRead::OtherForm;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return PlainRead::OtherForm;
    constexpr qint64 kChunk = 1 << 20;
    QByteArray buffer = file.read(kFreePtsHeader.size());
    if (buffer != kFreePtsHeader)
        return PlainRead::OtherForm;
    buffer.clear();
    qsizetype start = 0;
    FreePenPoints sample;
    QByteArrayView keyBytes;
    // Consecutive samples share their stroke's key: one text for all of them.
    QByteArray lastKeyBytes;
    QString key;
    bool footer = false;
    for (;;) {
        const QByteArray more = file.read(kChunk);
        if (more.isEmpty() && !file.atEnd())
            return PlainRead::OtherForm;  // a read error: the XML reader reports it
        buffer.remove(0, start);
        start = 0;
        buffer += more;
        qsizetype newline;
        while ((newline = buffer.indexOf('\n', start)) >= 0) {
            const char* line = buffer.constData() + start;
            const qsizetype length = newline - start;
            start = newline + 1;
            if (footer)
                return PlainRead::OtherForm;  // anything after the root element
            if (length == kFreePtsFooter.size() - 1 && memcmp(line, kFreePtsFooter.constData(), size_t(length)) == 0) {
                footer = true;
                continue;
            }
            if (!readSampleLine(line, line + length, &sample, &keyBytes))
                return PlainRead::OtherForm;
            if (keyBytes != lastKeyBytes) {
                lastKeyBytes = keyBytes.toByteArray();
                key = QString::fromLatin1(lastKeyBytes);
            }
            if (!take(sample, key))
                return PlainRead::Read;
        }
        if (more.isEmpty())
            break;
        if (buffer.size() - start > 4096)
            return PlainRead::OtherForm;  // no line of the writer's is that long
    }
    return footer && start == buffer.size() ? PlainRead::Read : PlainRead::OtherForm;
}

// --- writing ---

using RecordWriter = std::function<void(QXmlStreamWriter&)>;

// Writes one XML file atomically: declaration, `root` with its attributes, the records, nothing else.
void writeXml(const QString& path, const QString& root, const QXmlStreamAttributes& rootAttributes,
              const RecordWriter& writeRecords, ProjectStatus& status) {
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Text)) {
        status.addProblem(QStringLiteral("cannot write %1: %2").arg(path, file.errorString()));
        return;
    }
    QXmlStreamWriter xml(&file);
    xml.setAutoFormatting(true);
    xml.writeStartDocument();
    xml.writeStartElement(root);
    xml.writeAttributes(rootAttributes);
    writeRecords(xml);
    xml.writeEndElement();
    xml.writeEndDocument();
    if (xml.hasError()) {
        file.cancelWriting();
        status.addProblem(QStringLiteral("cannot write %1: %2").arg(path, file.errorString()));
        return;
    }
    if (!file.commit()) {
        status.addProblem(QStringLiteral("cannot write %1: %2").arg(path, file.errorString()));
        return;
    }
    // The limits are made so that this never happens; should it, the open would refuse the file.
    const qint64 size = QFileInfo(path).size();
    if (size > ProjectFile::maxFileBytes(QFileInfo(path).fileName()))
        status.addProblem(
            QStringLiteral("%1 came out larger (%2 bytes) than a project may hold").arg(path, QString::number(size)));
}

// A pointer that has not drawn has no file; one left by an earlier save into the same folder would be
// archived with this save's files.
void removeStale(const QString& path, ProjectStatus& status) {
    // exists() follows links and is false for one whose target is gone; the separate link test
    // makes sure such a leftover is removed too. Removing a link leaves its target alone.
    const QFileInfo info(path);
    if ((info.exists() || info.isSymLink()) && !QFile::remove(path))
        status.addProblem(QStringLiteral("cannot remove the stale %1").arg(path));
}

// Copies a picture into the work folder under `name`; an existing file of that name is kept. A picture
// that is not there to copy (gone, a folder, no usable name) is logged and passed over: the project's
// records are still worth saving, and a missing picture would otherwise block every later save of the
// document. A picture too large for the open to take back, or one that is there but whose copy fails (a
// full disk), fails the save: it would be lost without a word.
void copyIntoWorkFolder(const QString& source, const QString& folder, const QString& name, const char* what,
                        ProjectStatus& status) {
    const QString fileName = plainFileName(name);
    if (fileName.isEmpty() || ProjectFile::isFormatFileName(fileName)) {
        qCWarning(lcProjectIo).noquote()
            << QStringLiteral("%1 %2 not saved: \"%3\" is no usable file name").arg(what, source, name);
        return;
    }
    const QString target = joinPath(folder, fileName);
    const QFileInfo targetInfo(target);
    if (targetInfo.exists() || targetInfo.isSymLink())
        return;
    const QFileInfo sourceInfo(source);
    if (!sourceInfo.isFile()) {
        qCWarning(lcProjectIo).noquote() << QStringLiteral("%1 %2 not saved: not a file").arg(what, source);
        return;
    }
    if (sourceInfo.size() > kMaxPictureBytes) {
        status.addProblem(QStringLiteral("%1 %2 is larger than %3 MB; not saved")
                              .arg(QLatin1String(what), source, QString::number(kMaxPictureBytes >> 20)));
        return;
    }
    QFile picture(source);
    if (!picture.copy(target))
        status.addProblem(QStringLiteral("%1 %2 not copied to %3: %4")
                              .arg(QLatin1String(what), source, target, picture.errorString()));
}

// --- reading ---

// Gathers the faults of one file, so that a badly damaged file gives a few lines rather than one per value.
class FileReport {
public:
    // One report serves one file; the path is the prefix of its lines in the status.
    explicit FileReport(QString path) : m_path(std::move(path)) {}

    // Only the first bad value is kept as text, cut to 40 characters so that a damaged file cannot
    // flood the message; later ones are just counted.
    void badValue(QStringView name, QStringView value, qint64 line) {
        if (m_badValues++ == 0)
            m_firstBad = QStringLiteral("%1=\"%2\" at line %3")
                             .arg(name.toString(), value.left(40).toString(), QString::number(line));
    }
    void shortRecord() { ++m_shortRecords; }
    // Works like badValue: the first reason is kept and the rest are counted.
    void droppedStroke(const QString& reason) {
        if (m_droppedStrokes++ == 0)
            m_firstDropped = reason;
    }

    // Adds at most three lines, one for each kind of fault. The counts are not reset, so a second
    // call would report them again.
    void flush(ProjectStatus& status) const {
        // Path, count and sample go into a single arg() call, which fills all markers in one pass.
        // With chained calls a "%2" inside the path or the damaged value would be taken for a
        // marker.
        if (m_badValues > 0)
            status.addProblem(QStringLiteral("%1: %2 unreadable values, the first %3")
                                  .arg(m_path, QString::number(m_badValues), m_firstBad));
        if (m_shortRecords > 0)
            status.addProblem(QStringLiteral("%1: %2 records with too few attributes ignored")
                                  .arg(m_path, QString::number(m_shortRecords)));
        if (m_droppedStrokes > 0)
            status.addProblem(QStringLiteral("%1: %2 strokes dropped, the first %3")
                                  .arg(m_path, QString::number(m_droppedStrokes), m_firstDropped));
    }

private:
    QString m_path;
    int m_badValues = 0;
    QString m_firstBad;
    int m_shortRecords = 0;
    int m_droppedStrokes = 0;
    QString m_firstDropped;
};

// Reads one attribute value into a field; a value that does not read leaves the field as it was.
class AttributeReader {
public:
    // Made anew for each record, so that a fault is reported with the line the parser had reached
    // at that element. It keeps a reference, so the report must outlive it.
    AttributeReader(FileReport& report, qint64 line) : m_report(report), m_line(line) {}

    // A 32-bit number; false, and reported, when the value is none.
    bool readNumber(const QXmlStreamAttribute& a, qint32* number) {
        bool ok = false;
        *number = a.value().toInt(&ok);
        if (!ok)
            m_report.badValue(a.qualifiedName(), a.value(), m_line);
        return ok;
    }

    void read(const QXmlStreamAttribute& a, qint32& field) {
        // The detour through a local number keeps the field's former value when the text does not
        // read.
        qint32 number = 0;
        if (readNumber(a, &number))
            field = number;
    }
    void read(const QXmlStreamAttribute& a, quint16& field) {
        bool ok = false;
        // Negative numbers and those above 65535 fail here: "70000" is reported instead of being
        // stored as 4464.
        const quint16 value = a.value().toUShort(&ok);
        accept(a, ok, field, value);
    }
    void read(const QXmlStreamAttribute& a, double& field) {
        bool ok = false;
        const double value = a.value().toDouble(&ok);
        accept(a, ok && std::isfinite(value), field, value);
    }
    void read(const QXmlStreamAttribute& a, float& field) {
        bool ok = false;
        const float value = a.value().toFloat(&ok);
        accept(a, ok && std::isfinite(value), field, value);
    }
    void read(const QXmlStreamAttribute& a, bool& field) {
        // Any number other than 0 means true. A word such as "true" is no number; it is reported
        // and the field stays as it was.
        qint32 number = 0;
        if (readNumber(a, &number))
            field = number != 0;
    }
    void read(const QXmlStreamAttribute& a, QColor& field) {
        // Takes "#rrggbb", which SaveEDXml writes, as well as the colour names Qt knows; a text
        // that gives no valid colour leaves the field alone.
        const QColor value = QColor::fromString(a.value());
        accept(a, value.isValid(), field, value);
    }
    // Any text will do, an empty one included, so this overload has nothing to report.
    void read(const QXmlStreamAttribute& a, QString& field) { field = a.value().toString(); }

    // A 32-bit number passed through a conversion.
    template <typename Enum>
    void readEnum(const QXmlStreamAttribute& a, Enum& field, Enum (*convert)(int)) {
        // Only text that is no number is reported here. What a number without a matching
        // enumerator becomes is up to the conversion function.
        qint32 number = 0;
        if (readNumber(a, &number))
            field = convert(number);
    }

private:
    // The common end of the overloads: either the value is stored or the fault is reported, so a
    // failed read does not pass unnoticed.
    template <typename T>
    void accept(const QXmlStreamAttribute& a, bool ok, T& field, T value) {
        if (ok)
            field = value;
        else
            m_report.badValue(a.qualifiedName(), a.value(), m_line);
    }

    FileReport& m_report;
    qint64 m_line;
};

// Tells the loaders how a file ended. On Broken, LoadEDXml and LoadEMXml go on to no further
// pointer; on Missing, LoadFPXml and LoadNoteXml add a problem. For Unreadable and Broken,
// readRecords has already put the reason into the status, and for Stopped the handler has.
enum class ReadEnd {
    Missing,     // no such file
    Unreadable,  // there, but not a plain file, too large or not openable
    Complete,    // read to the end
    Stopped,     // the record handler asked to stop (a limit was reached)
    Broken,      // a document error; the records before it were handed over
};

// Called for every element with at least the threshold of attributes; false stops the reading.
using RecordHandler = std::function<bool(const QXmlStreamAttributes&, AttributeReader&)>;

ReadEnd readRecords(const QString& path, int threshold, const RecordHandler& onRecord, ProjectStatus& status) {
    const qint64 maxBytes = ProjectFile::maxFileBytes(QFileInfo(path).fileName());
    const QFileInfo info(path);
    if (!info.exists() && !info.isSymLink())
        return ReadEnd::Missing;
    // A link in an unpacked archive could point anywhere on this machine; a FIFO or a device would block
    // or never end.
    if (info.isSymLink() || !info.isFile()) {
        status.addProblem(QStringLiteral("%1 is not a plain file; not read").arg(path));
        return ReadEnd::Unreadable;
    }
    if (info.size() > maxBytes) {
        status.addProblem(
            QStringLiteral("%1 is too large (%2 bytes); not read").arg(path, QString::number(info.size())));
        return ReadEnd::Unreadable;
    }
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text)) {
        status.addProblem(QStringLiteral("cannot read %1: %2").arg(path, file.errorString()));
        return ReadEnd::Unreadable;
    }

    QXmlStreamReader xml(&file);
    FileReport report(path);
    ReadEnd end = ReadEnd::Complete;
    int depth = 0;
    while (!xml.atEnd()) {
        const QXmlStreamReader::TokenType token = xml.readNext();
        if (token == QXmlStreamReader::StartElement) {
            ++depth;
            const QXmlStreamAttributes attributes = xml.attributes();
            if (attributes.size() >= threshold) {
                AttributeReader reader(report, xml.lineNumber());
                if (!onRecord(attributes, reader)) {
                    end = ReadEnd::Stopped;
                    break;
                }
            } else if (depth > 1) {
                report.shortRecord();
            }
        } else if (token == QXmlStreamReader::EndElement) {
            --depth;
        }
    }
    if (end == ReadEnd::Complete && xml.hasError()) {
        status.addProblem(
            QStringLiteral("%1 is damaged at line %2, column %3: %4; read up to there")
                .arg(path, QString::number(xml.lineNumber()), QString::number(xml.columnNumber()), xml.errorString()));
        end = ReadEnd::Broken;
    }
    report.flush(status);
    return end;
}

// Sets a rectangle part the way the file gives it: X and Y the left and top edges, Width and Height the
// right and bottom edges counted from the left and top read so far.
void readRectPart(QRect& rect, QStringView part, const QXmlStreamAttribute& a, AttributeReader& reader) {
    // The order of the attributes matters: X has to come before Width, and Y before Height. With
    // X=10, a Width of 5 gives the right edge 10 + 5 - 1 = 14; setLeft() moves only the left edge,
    // so an X read afterwards would change the width. A Width of 0 puts the right edge one left of
    // the left edge, which is how an empty QRect looks, so such a rectangle survives saving and
    // loading.
    qint32 value = 0;
    if (!reader.readNumber(a, &value))
        return;
    if (part == u"X")
        rect.setLeft(value);
    else if (part == u"Y")
        rect.setTop(value);
    else if (part == u"Width")
        rect.setRight(rect.left() + value - 1);
    else if (part == u"Height")
        rect.setBottom(rect.top() + value - 1);
}

void readPointPart(QPoint& point, QStringView part, const QXmlStreamAttribute& a, AttributeReader& reader) {
    // Starting from the present coordinate makes a failed read harmless: the same number is
    // written back. Any part other than "X" is taken for "Y", so callers must have checked the
    // part already.
    qint32 value = part == u"X" ? point.x() : point.y();
    reader.read(a, value);
    if (part == u"X")
        point.setX(value);
    else
        point.setY(value);
}

EventDetail readDetail(const QXmlStreamAttributes& attributes, AttributeReader& reader) {
    EventDetail d;
    // Rectangles and colour begin as Qt's null rectangle and invalid colour whatever defaults the
    // record type has, so a missing attribute shows as such.
    d.OriginRT = QRect();
    d.BoundRT = QRect();
    d.PenColor = QColor();
    for (const QXmlStreamAttribute& a : attributes) {
        const QStringView name = a.qualifiedName();
        // Names like "osP.X" are split at the first dot into the owner "osP" and the part "X";
        // those without a dot are compared as a whole further down. A name that matches nothing is
        // skipped without a report, though it has counted towards the threshold.
        const qsizetype dot = name.indexOf(u'.');
        if (dot > 0) {
            const QStringView owner = name.left(dot);
            const QStringView part = name.mid(dot + 1);
            // Points have only X and Y, so "osP.Width" is ignored instead of being taken for a Y.
            const bool pointPart = part == u"X" || part == u"Y";
            const bool rectPart = pointPart || part == u"Width" || part == u"Height";
            if (owner == u"osP" && pointPart)
                readPointPart(d.osP, part, a, reader);
            else if (owner == u"oeP" && pointPart)
                readPointPart(d.oeP, part, a, reader);
            else if (owner == u"msP" && pointPart)
                readPointPart(d.msP, part, a, reader);
            else if (owner == u"meP" && pointPart)
                readPointPart(d.meP, part, a, reader);
            else if (owner == u"OriginRT" && rectPart)
                readRectPart(d.OriginRT, part, a, reader);
            else if (owner == u"BoundRT" && rectPart)
                readRectPart(d.BoundRT, part, a, reader);
        } else if (name == u"EventID") {
            reader.read(a, d.EventID);
        } else if (name == u"PenColor") {
            // SaveEDXml leaves the alpha out of this text, so the colour comes back opaque;
            // Transparent is read on its own and is not merged into the colour here.
            reader.read(a, d.PenColor);
        } else if (name == u"PenWidth") {
            reader.read(a, d.PenWidth);
        } else if (name == u"Angle") {
            reader.read(a, d.Angle);
        } else if (name == u"Deleted") {
            reader.read(a, d.Deleted);
        } else if (name == u"Transparent") {
            reader.read(a, d.Transparent);
        } else if (name == u"NoteWidth") {
            reader.read(a, d.NoteWidth);
        } else if (name == u"NoteHeight") {
            reader.read(a, d.NoteHeight);
        }
    }
    // The selection is not part of the file, so a loaded object starts unselected.
    d.Selected = false;
    return d;
}

EventMaster readMaster(const QXmlStreamAttributes& attributes, AttributeReader& reader) {
    // EventID and TouchIndex are taken just as the file has them; LoadEMXml compares them with the
    // position and the pointer once all lists are in. Attributes that are absent leave the
    // defaults of EventMaster.
    EventMaster m;
    for (const QXmlStreamAttribute& a : attributes) {
        const QStringView name = a.qualifiedName();
        if (name == u"TEventKind")
            reader.readEnum(a, m.TEventKind, &GetToolKindFromInt);
        else if (name == u"MediaPos")
            reader.read(a, m.MediaPos);
        else if (name == u"StrData")
            reader.read(a, m.StrData);
        else if (name == u"EventID")
            reader.read(a, m.EventID);
        else if (name == u"Scale")
            reader.read(a, m.Scale);
        else if (name == u"VScroll")
            reader.read(a, m.VScroll);
        else if (name == u"HScroll")
            reader.read(a, m.HScroll);
        else if (name == u"NoteName")
            reader.read(a, m.NoteName);
        else if (name == u"TouchIndex")
            reader.read(a, m.TouchIndex);
    }
    return m;
}

FreePenPoints readSample(const QXmlStreamAttributes& attributes, AttributeReader& reader, QString* key) {
    // The object key belongs to the stroke and not to the sample, so it goes out through `key`.
    // Without a TouchIdx attribute that text stays as the caller passed it.
    FreePenPoints s;
    for (const QXmlStreamAttribute& a : attributes) {
        const QStringView name = a.qualifiedName();
        if (name == u"TouchIdx")
            reader.read(a, *key);
        else if (name == u"EventID")
            reader.read(a, s.EventID);
        else if (name == u"MediaPos")
            reader.read(a, s.MediaPos);
        else if (name == u"MouseAction")
            reader.readEnum(a, s.MouseAction, &GetMouseActionFromInt);
        else if (name == u"Press")
            reader.read(a, s.Press);
        else if (name == u"oP.X")
            readPointPart(s.oP, u"X", a, reader);
        else if (name == u"oP.Y")
            readPointPart(s.oP, u"Y", a, reader);
        else if (name == u"mP.X")
            readPointPart(s.mP, u"X", a, reader);
        else if (name == u"mP.Y")
            readPointPart(s.mP, u"Y", a, reader);
    }
    return s;
}

NoteData readNote(const QXmlStreamAttributes& attributes, AttributeReader& reader) {
    // Path is the place the picture had when the project was saved; for notes of Type 2,
    // LoadNoteXml replaces it with the one restoreCopy gives.
    NoteData note;
    for (const QXmlStreamAttribute& a : attributes) {
        const QStringView name = a.qualifiedName();
        if (name == u"Type")
            reader.read(a, note.Type);
        else if (name == u"Name")
            reader.read(a, note.Name);
        else if (name == u"Create")
            reader.read(a, note.Create);
        else if (name == u"Path")
            reader.read(a, note.Path);
    }
    return note;
}

// Called just before a reading is cut short, so the status shows that the document may hold less
// than the file.
void reportLimit(ProjectStatus& status, const QString& path, const char* what, int limit) {
    status.addProblem(QStringLiteral("%1: more than %2 %3; the rest is not read")
                          .arg(path, QString::number(limit), QLatin1String(what)));
}

}  // namespace

// Both folders are cleaned once here because restoreCopy compares them as plain text; a trailing
// slash or a ".." would make equal folders look different. An empty temp folder stays empty and
// makes restoreCopy refuse to copy.
ProjectFile::ProjectFile(QString tempFolder, QString clipArtFolder)
    : m_tempFolder(QDir::cleanPath(tempFolder)),
      m_clipArtFolder(QDir::cleanPath(clipArtFolder)),
      m_today(&QDate::currentDate) {}

// Replaces the clock behind the "makedate" attribute, for instance to get the same output on each
// run. The function must be callable, since SaveEMXml calls it without a test.
void ProjectFile::setDateSource(std::function<QDate()> today) {
    m_today = std::move(today);
}

QString ProjectFile::workFolderOf(const QString& projectPath) {
    // Cuts the last four characters, whatever they are: "/x/plan.wbd" becomes "/x/plan". qMin
    // keeps the count within the text, so a path of fewer than four characters gives an empty one,
    // which SaveXmlFile then refuses.
    return projectPath.chopped(qMin<qsizetype>(4, projectPath.size()));
}

bool ProjectFile::isFormatFileName(const QString& name) {
    if (name == kNotesFile || name == kFreePtsFile || name == kImageListFile)
        return true;
    for (int n = 0; n < kPointerCount; ++n) {
        if (name == detailFile(n) || name == masterFile(n))
            return true;
    }
    return false;
}

qint64 ProjectFile::maxFileBytes(const QString& name) {
    if (name == kFreePtsFile)
        return kMaxFreePtsBytes;
    if (name == kNotesFile)
        return kMaxNotesFileBytes;
    if (name == kImageListFile)
        return kMaxImageListBytes;
    for (int n = 0; n < kPointerCount; ++n) {
        if (name == detailFile(n))
            return kMaxDetailFileBytes;
        if (name == masterFile(n))
            return kMaxMasterFileBytes;
    }
    return kMaxPictureBytes;
}

QString ProjectFile::distinctFileName(const QString& name, const std::function<bool(const QString&)>& taken) {
    if (!taken(name))
        return name;
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    const QString stem = dot > 0 ? name.left(dot) : name;
    const QString extension = dot > 0 ? name.mid(dot) : QString();
    for (int n = 2;; ++n) {
        const QString candidate = QStringLiteral("%1_%2%3").arg(stem).arg(n).arg(extension);
        if (!taken(candidate))
            return candidate;
    }
}

ProjectStatus ProjectFile::checkLimits(const ProjectDocument& document) {
    ProjectStatus status;
    auto over = [&status](const QString& what, qint64 count, qint64 limit) {
        status.addProblem(QStringLiteral("the lesson has %1 %2; a project holds at most %3")
                              .arg(QString::number(count), what, QString::number(limit)));
    };
    auto textTooLong = [&status](const QString& what, const QString& text, int limit) {
        if (text.size() > limit)
            status.addProblem(
                QStringLiteral("%1 \"%2...\" is longer than %3 characters").arg(what, text.left(40)).arg(limit));
    };
    if (document.notes.size() > kMaxNotes)
        over(QStringLiteral("notes"), document.notes.size(), kMaxNotes);
    if (document.images.size() > kMaxImages)
        over(QStringLiteral("pictures"), document.images.size(), kMaxImages);
    for (const NoteData& note : document.notes) {
        textTooLong(QStringLiteral("the note name"), note.Name, kMaxTextLength);
        textTooLong(QStringLiteral("the note stamp"), note.Create, kMaxStampLength);
        textTooLong(QStringLiteral("the note picture"), note.Path, kMaxTextLength);
    }
    for (const QString& image : document.images)
        textTooLong(QStringLiteral("the picture path"), image, kMaxTextLength);
    for (int n = 0; n < kPointerCount; ++n) {
        const qsizetype objects = qMax(document.masters[n].size(), document.details[n].size());
        if (objects > kMaxObjectsPerPointer)
            over(QStringLiteral("objects of pointer %1").arg(n), objects, kMaxObjectsPerPointer);
        for (const EventMaster& m : document.masters[n])
            textTooLong(QStringLiteral("the object's note"), m.NoteName, kMaxStampLength);
    }
    qint64 samples = 0;
    for (auto stroke = document.freePens.cbegin(); stroke != document.freePens.cend(); ++stroke) {
        samples += stroke.value().size();
        textTooLong(QStringLiteral("the stroke key"), stroke.key(), kMaxKeyLength);
    }
    if (samples > kMaxFreePenSamples)
        over(QStringLiteral("free-hand points"), samples, kMaxFreePenSamples);
    return status;
}

QString ProjectFile::copyNameFor(const QString& source, const QString& name) const {
    const QString from = QDir::cleanPath(QFileInfo(source).absoluteFilePath());
    const QString chosen = distinctFileName(name, [this, &from](const QString& candidate) {
        const auto it = m_copyNames.constFind(candidate);
        return it != m_copyNames.cend() && it.value() != from;
    });
    m_copyNames.insert(chosen, from);
    return chosen;
}

// --- writing ---

ProjectStatus ProjectFile::SaveXmlFile(const ProjectDocument& document, const QString& path) const {
    ProjectStatus status = checkLimits(document);
    if (!status.ok())
        return status;
    m_copyNames.clear();
    const QString folder = workFolderOf(path);
    // A path such as "/x/.wbd" would make the folder that holds the project the work folder, whose
    // files the archive step moves into the project and deletes.
    if (plainFileName(folder).isEmpty()) {
        status.addProblem(QStringLiteral("project %1 has no usable work folder name").arg(path));
        return status;
    }
    if (!QFileInfo(folder).isDir() && !QDir().mkpath(folder)) {
        status.addProblem(QStringLiteral("cannot create the work folder %1").arg(folder));
        return status;
    }
    status.merge(SaveEDXml(document, folder));
    status.merge(SaveEMXml(document, folder, path));
    status.merge(SaveFPXml(document, folder));
    status.merge(SaveNoteXml(document, folder));
    status.merge(SaveObjectData(document, folder));
    return status;
}

ProjectStatus ProjectFile::SaveEDXml(const ProjectDocument& document, const QString& folder) const {
    ProjectStatus status;
    // The writers test the folder themselves, so a call that does not come through SaveXmlFile is
    // covered too.
    if (!isWorkFolder(folder, status))
        return status;
    for (int n = 0; n < kPointerCount; ++n) {
        const QVector<EventDetail>& details = document.details[n];
        const QString path = joinPath(folder, detailFile(n));
        // The reader takes a missing file for a pointer without objects, so no empty file is
        // needed.
        if (details.isEmpty()) {
            removeStale(path, status);
            continue;
        }
        writeXml(
            path, QStringLiteral("EventDetail"), {},
            [&details](QXmlStreamWriter& xml) {
                for (const EventDetail& d : details) {
                    // The writeAttribute() calls that follow belong to this element until the next
                    // one begins, so nothing else may be written in between.
                    xml.writeEmptyElement(QStringLiteral("EDInfo"));
                    xml.writeAttribute(QStringLiteral("EventID"), QString::number(d.EventID));
                    const std::pair<const char*, const QPoint*> points[] = {
                        {"osP", &d.osP}, {"oeP", &d.oeP}, {"msP", &d.msP}, {"meP", &d.meP}};
                    // Yields eight attributes, "osP.X" and "osP.Y" up to "meP.Y", the names that
                    // readDetail splits at the dot.
                    for (const auto& [name, point] : points) {
                        xml.writeAttribute(QLatin1String(name) + QLatin1String(".X"), QString::number(point->x()));
                        xml.writeAttribute(QLatin1String(name) + QLatin1String(".Y"), QString::number(point->y()));
                    }
                    const std::pair<const char*, const QRect*> rects[] = {{"OriginRT", &d.OriginRT},
                                                                          {"BoundRT", &d.BoundRT}};
                    // X and Y go out before Width and Height because readRectPart counts the far
                    // edges from the near ones read so far. Edges 10 and 14 are written as Width
                    // 14 - 10 + 1 = 5.
                    for (const auto& [name, rect] : rects) {
                        const QString prefix = QLatin1String(name) + QLatin1Char('.');
                        xml.writeAttribute(prefix + QLatin1String("X"), QString::number(rect->left()));
                        xml.writeAttribute(prefix + QLatin1String("Y"), QString::number(rect->top()));
                        xml.writeAttribute(prefix + QLatin1String("Width"),
                                           QString::number(rect->right() - rect->left() + 1));
                        xml.writeAttribute(prefix + QLatin1String("Height"),
                                           QString::number(rect->bottom() - rect->top() + 1));
                    }
                    // The alpha travels in Transparent.
                    xml.writeAttribute(QStringLiteral("PenColor"), d.PenColor.name(QColor::HexRgb));
                    xml.writeAttribute(QStringLiteral("PenWidth"), QString::number(d.PenWidth));
                    xml.writeAttribute(QStringLiteral("Angle"), formatDouble(d.Angle));
                    // Written as a digit, since the reader takes a bool only as a number.
                    xml.writeAttribute(QStringLiteral("Deleted"),
                                       d.Deleted ? QStringLiteral("1") : QStringLiteral("0"));
                    xml.writeAttribute(QStringLiteral("Transparent"), QString::number(d.Transparent));
                    xml.writeAttribute(QStringLiteral("NoteWidth"), QString::number(d.NoteWidth));
                    xml.writeAttribute(QStringLiteral("NoteHeight"), QString::number(d.NoteHeight));
                }
            },
            status);
    }
    return status;
}

ProjectStatus ProjectFile::SaveEMXml(const ProjectDocument& document, const QString& folder,
                                     const QString& path) const {
    ProjectStatus status;
    if (!isWorkFolder(folder, status))
        return status;
    // One date for every file of the save, even across midnight.
    const QDate today = m_today();
    QXmlStreamAttributes rootAttributes;
    // Only the file name is kept, so the folder the project lies in does not get into the file.
    rootAttributes.append(QStringLiteral("ClassName"), QFileInfo(path).fileName());
    // Padded with zeros to a fixed width whatever the locale, so month 3 appears as "03".
    rootAttributes.append(QStringLiteral("makedate"),
                          QString::asprintf("%04d-%02d-%02d", today.year(), today.month(), today.day()));
    for (int n = 0; n < kPointerCount; ++n) {
        const QVector<EventMaster>& masters = document.masters[n];
        const QString file = joinPath(folder, masterFile(n));
        // The same rule as in SaveEDXml; the two lists of a pointer are meant to be equally long,
        // so both its files exist or neither does.
        if (masters.isEmpty()) {
            removeStale(file, status);
            continue;
        }
        writeXml(
            file, QStringLiteral("EventMaster"), rootAttributes,
            [&masters](QXmlStreamWriter& xml) {
                for (const EventMaster& m : masters) {
                    xml.writeEmptyElement(QStringLiteral("EMInfo"));
                    // The tool kind is stored as its number, so the values of the enumerators are
                    // part of the file format and must not be reordered.
                    xml.writeAttribute(QStringLiteral("TEventKind"), QString::number(qint32(m.TEventKind)));
                    xml.writeAttribute(QStringLiteral("MediaPos"), formatDouble(m.MediaPos));
                    // An index into the picture list that SaveObjectData writes; it holds only as
                    // long as that list keeps its order.
                    xml.writeAttribute(QStringLiteral("StrData"), QString::number(m.StrData));
                    xml.writeAttribute(QStringLiteral("EventID"), QString::number(m.EventID));
                    xml.writeAttribute(QStringLiteral("Scale"), formatDouble(m.Scale));
                    xml.writeAttribute(QStringLiteral("VScroll"), QString::number(m.VScroll));
                    xml.writeAttribute(QStringLiteral("HScroll"), QString::number(m.HScroll));
                    xml.writeAttribute(QStringLiteral("NoteName"), m.NoteName);
                    xml.writeAttribute(QStringLiteral("TouchIndex"), QString::number(m.TouchIndex));
                }
            },
            status);
    }
    return status;
}

ProjectStatus ProjectFile::SaveFPXml(const ProjectDocument& document, const QString& folder) const {
    ProjectStatus status;
    if (!isWorkFolder(folder, status))
        return status;
    bool plainKeys = !m_xmlClassesOnly && !document.freePens.isEmpty();
    for (auto stroke = document.freePens.cbegin(); plainKeys && stroke != document.freePens.cend(); ++stroke)
        plainKeys = isPlainKey(stroke.key());
    if (plainKeys) {
        const QString path = joinPath(folder, kFreePtsFile);
        QSaveFile file(path);
        if (!file.open(QIODevice::WriteOnly)) {
            status.addProblem(QStringLiteral("cannot write %1: %2").arg(path, file.errorString()));
            return status;
        }
        constexpr qsizetype kChunk = 1 << 20;
        QByteArray out;
        out.reserve(kChunk + 4096);
        out += kFreePtsHeader;
        bool written = true;
        // QMap walks its keys in ascending text order: "0-10" before "0-2".
        for (auto stroke = document.freePens.cbegin(); written && stroke != document.freePens.cend(); ++stroke) {
            const QByteArray key = stroke.key().toLatin1();
            for (const FreePenPoints& s : stroke.value()) {
                appendSample(out, key, s);
                if (out.size() >= kChunk) {
                    written = file.write(out) == out.size();
                    out.clear();
                }
            }
        }
        out += kFreePtsFooter;
        if (!written || file.write(out) != out.size() || !file.commit())
            status.addProblem(QStringLiteral("cannot write %1: %2").arg(path, file.errorString()));
        return status;
    }
    writeXml(
        joinPath(folder, kFreePtsFile), QStringLiteral("FreePenPoints"), {},
        [&document](QXmlStreamWriter& xml) {
            // QMap walks its keys in ascending text order: "0-10" before "0-2".
            for (auto stroke = document.freePens.cbegin(); stroke != document.freePens.cend(); ++stroke) {
                for (const FreePenPoints& s : stroke.value()) {
                    xml.writeEmptyElement(QStringLiteral("FreePenInfo"));
                    xml.writeAttribute(QStringLiteral("TouchIdx"), stroke.key());
                    xml.writeAttribute(QStringLiteral("EventID"), QString::number(s.EventID));
                    xml.writeAttribute(QStringLiteral("MediaPos"), formatDouble(s.MediaPos));
                    xml.writeAttribute(QStringLiteral("MouseAction"), QString::number(qint32(s.MouseAction)));
                    xml.writeAttribute(QStringLiteral("Press"), QString::number(s.Press));
                    xml.writeAttribute(QStringLiteral("oP.X"), QString::number(s.oP.x()));
                    xml.writeAttribute(QStringLiteral("oP.Y"), QString::number(s.oP.y()));
                    xml.writeAttribute(QStringLiteral("mP.X"), QString::number(s.mP.x()));
                    xml.writeAttribute(QStringLiteral("mP.Y"), QString::number(s.mP.y()));
                }
            }
        },
        status);
    return status;
}

ProjectStatus ProjectFile::SaveNoteXml(const ProjectDocument& document, const QString& folder) const {
    ProjectStatus status;
    if (!isWorkFolder(folder, status))
        return status;
    // The Name each note is written with: the name of its background copy.
    QStringList names;
    for (const NoteData& note : document.notes) {
        QString name = note.Name;
        if (note.Type == 2) {
            const QString plain = plainFileName(note.Name);
            if (!plain.isEmpty() && plain == note.Name)
                name = copyNameFor(note.Path, plain);
            copyIntoWorkFolder(note.Path, folder, name, "background", status);
        }
        names << name;
    }
    writeXml(
        joinPath(folder, kNotesFile), QStringLiteral("NoteList"), {},
        [&document, &names](QXmlStreamWriter& xml) {
            for (qsizetype i = 0; i < document.notes.size(); ++i) {
                const NoteData& note = document.notes[i];
                xml.writeEmptyElement(QStringLiteral("NoteInfo"));
                xml.writeAttribute(QStringLiteral("Type"), QString::number(note.Type));
                xml.writeAttribute(QStringLiteral("Name"), names[i]);
                xml.writeAttribute(QStringLiteral("Create"), note.Create);
                xml.writeAttribute(QStringLiteral("Path"), note.Path);
            }
        },
        status);
    return status;
}

ProjectStatus ProjectFile::SaveObjectData(const ProjectDocument& document, const QString& folder) const {
    ProjectStatus status;
    if (!isWorkFolder(folder, status))
        return status;
    const QString path = joinPath(folder, kImageListFile);
    // Each line names its copy by its file-name part; a second picture of a name already copied from
    // elsewhere gets a name of its own, and its line names that copy in the temp folder, where the open
    // restores it.
    QStringList lineEntries;
    QStringList copyNames;
    for (const QString& entry : document.images) {
        const QString plain = plainFileName(entry);
        if (plain.isEmpty()) {
            lineEntries << entry;
            copyNames << entry;
            continue;
        }
        const QString name = copyNameFor(entry, plain);
        lineEntries << (name == plain ? entry : joinPath(m_tempFolder, name));
        copyNames << name;
    }
    QByteArray lines;
    for (const QString& entry : lineEntries) {
        // A line break inside an entry would shift every later image index by one.
        if (entry.contains(QLatin1Char('\n')) || entry.contains(QLatin1Char('\r'))) {
            status.addProblem(
                QStringLiteral("%1 not written: the image path \"%2\" holds a line break").arg(path, entry));
            return status;
        }
        lines += entry.toLocal8Bit();
        lines += '\n';
    }
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Text) || file.write(lines) != lines.size() || !file.commit()) {
        status.addProblem(QStringLiteral("cannot write %1: %2").arg(path, file.errorString()));
        return status;
    }
    for (qsizetype i = 0; i < document.images.size(); ++i)
        copyIntoWorkFolder(document.images[i], folder, copyNames[i], "picture", status);
    return status;
}

// --- reading ---

ProjectStatus ProjectFile::LoadEDXml(ProjectDocument& document, const QString& folder) const {
    // Fills the detail lists and counts the objects for nextEventId. That count is provisional, as
    // LoadEMXml sets it again after pairing. It has to run before LoadEMXml, which would otherwise
    // find no details and cut its own lists to nothing.
    ProjectStatus status;
    for (int n = 0; n < kPointerCount; ++n) {
        QVector<EventDetail>& details = document.details[n];
        const QString path = joinPath(folder, detailFile(n));
        const ReadEnd end = readRecords(
            path, kDetailThreshold,
            [&](const QXmlStreamAttributes& attributes, AttributeReader& reader) {
                // Tested before the record is added, so a file with exactly the allowed number
                // loads without a complaint and only the next record stops the reading.
                if (details.size() >= kMaxObjectsPerPointer) {
                    reportLimit(status, path, "objects", kMaxObjectsPerPointer);
                    return false;
                }
                details.append(readDetail(attributes, reader));
                // Objects drawn after the open continue the numbering.
                ++document.nextEventId[n];
                return true;
            },
            status);
        // A damaged file keeps the records read before the damage but ends the loop, so the
        // pointers after it get none from here. A missing or unreadable file lets the loop go on.
        if (end == ReadEnd::Broken)
            break;
    }
    return status;
}

ProjectStatus ProjectFile::LoadEMXml(ProjectDocument& document, const QString& folder) const {
    ProjectStatus status;
    for (int n = 0; n < kPointerCount; ++n) {
        QVector<EventMaster>& masters = document.masters[n];
        const QString path = joinPath(folder, masterFile(n));
        const ReadEnd end = readRecords(
            path, kMasterThreshold,
            [&](const QXmlStreamAttributes& attributes, AttributeReader& reader) {
                if (masters.size() >= kMaxObjectsPerPointer) {
                    reportLimit(status, path, "objects", kMaxObjectsPerPointer);
                    return false;
                }
                // Records are added in file order and the position in the list becomes the
                // object's number, so none may be skipped or sorted here.
                masters.append(readMaster(attributes, reader));
                return true;
            },
            status);
        // Pointers after the damaged file have no master records then, and the pairing below cuts
        // their details to the same length, zero.
        if (end == ReadEnd::Broken)
            break;
    }

    // Everything that walks a pointer's objects indexes both lists by one position, and keys and
    // counters assume that an object's EventID is its position: a damaged file must not break either.
    for (int n = 0; n < kPointerCount; ++n) {
        QVector<EventMaster>& masters = document.masters[n];
        QVector<EventDetail>& details = document.details[n];
        if (masters.size() != details.size()) {
            // Records pair up by position, so the surplus lies at the end of the longer list: 5
            // masters and 3 details leave 3 of each.
            const qsizetype paired = qMin(masters.size(), details.size());
            status.addProblem(QStringLiteral("pointer %1 has %2 object records and %3 detail records; "
                                             "only the first %4 objects are kept")
                                  .arg(n)
                                  .arg(masters.size())
                                  .arg(details.size())
                                  .arg(paired));
            masters.resize(paired);
            details.resize(paired);
        }
        // Replaces the count made by LoadEDXml, which may include details just cut off; the next
        // object drawn gets the first free position.
        document.nextEventId[n] = int(masters.size());
        if (!KeyInvariantHolds(n, masters, details)) {
            status.addProblem(
                QStringLiteral("pointer %1: object numbers or pointer indices out of order; renumbered").arg(n));
            // Each object takes its position as its number in both lists, and the masters take the
            // pointer's index. The casts lose nothing only while kMaxObjectsPerPointer stays
            // within 65536.
            for (qsizetype k = 0; k < masters.size(); ++k) {
                masters[k].EventID = quint16(k);
                details[k].EventID = quint16(k);
                masters[k].TouchIndex = quint16(n);
            }
        }
    }
    return status;
}

ProjectStatus ProjectFile::LoadFPXml(ProjectDocument& document, const QString& folder) const {
    ProjectStatus status;
    const QString path = joinPath(folder, kFreePtsFile);
    std::array<qsizetype, kPointerCount> objectCounts{};
    for (int n = 0; n < kPointerCount; ++n)
        objectCounts[n] = document.masters[n].size();

    FileReport strokes(path);
    QVector<FreePenPoints> pending;
    int samples = 0;
    // Takes one sample read either way; false when the limit is reached.
    auto take = [&](const FreePenPoints& sample, const QString& key) {
        if (samples++ >= kMaxFreePenSamples) {
            reportLimit(status, path, "samples", kMaxFreePenSamples);
            return false;
        }
        pending.append(sample);
        if (sample.MouseAction != mobUp)
            return true;
        // Only the writer's own spelling of a key that names a loaded object is taken: "0-05" or a
        // key past the loaded objects would be saved again but never drawn.
        const std::optional<ObjectKey> object = ResolveObjectKey(key, objectCounts);
        if (object && MakeObjectKey(*object) == key)
            document.freePens.insert(key, pending);
        else
            strokes.droppedStroke(QStringLiteral("under the key \"%1\", which names no object").arg(key.left(40)));
        pending.clear();
        return true;
    };

    const FreePenMap before = document.freePens;
    if (!m_xmlClassesOnly) {
        switch (readPlainFreePens(path, take)) {
            case PlainRead::Read:
                if (!pending.isEmpty())
                    strokes.droppedStroke(
                        QStringLiteral("of %1 samples that no release sample ends").arg(pending.size()));
                strokes.flush(status);
                return status;
            case PlainRead::OtherForm:
                // Start again with the XML reader, from what the document held before.
                document.freePens = before;
                strokes = FileReport(path);
                pending.clear();
                samples = 0;
                status = ProjectStatus();
                break;
        }
    }
    const ReadEnd end = readRecords(
        path, kFreePenThreshold,
        [&](const QXmlStreamAttributes& attributes, AttributeReader& reader) {
            QString key;
            const FreePenPoints sample = readSample(attributes, reader, &key);
            return take(sample, key);
        },
        status);
    if (end == ReadEnd::Missing)
        status.addProblem(QStringLiteral("%1 is missing").arg(path));
    if (!pending.isEmpty())
        strokes.droppedStroke(QStringLiteral("of %1 samples that no release sample ends").arg(pending.size()));
    strokes.flush(status);
    return status;
}

ProjectStatus ProjectFile::LoadNoteXml(ProjectDocument& document, const QString& folder) const {
    ProjectStatus status;
    const QString path = joinPath(folder, kNotesFile);
    const ReadEnd end = readRecords(
        path, kNoteThreshold,
        [&](const QXmlStreamAttributes& attributes, AttributeReader& reader) {
            if (document.notes.size() >= kMaxNotes) {
                reportLimit(status, path, "notes", kMaxNotes);
                return false;
            }
            NoteData note = readNote(attributes, reader);
            if (note.Type == 2)
                note.Path = restoreCopy(document, folder, note.Name, note.Path, status);
            document.notes.append(note);
            return true;
        },
        status);
    if (end == ReadEnd::Missing)
        status.addProblem(QStringLiteral("%1 is missing").arg(path));
    return status;
}

ProjectStatus ProjectFile::LoadObjectData(ProjectDocument& document, const QString& folder) const {
    ProjectStatus status;
    const QString path = joinPath(folder, kImageListFile);
    const QFileInfo info(path);
    if (!info.exists() && !info.isSymLink()) {
        status.addProblem(QStringLiteral("%1 is missing").arg(path));
        return status;
    }
    if (info.isSymLink() || !info.isFile() || info.size() > kMaxImageListBytes) {
        status.addProblem(QStringLiteral("%1 is not a plain file of a usable size; not read").arg(path));
        return status;
    }
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text)) {
        status.addProblem(QStringLiteral("cannot read %1: %2").arg(path, file.errorString()));
        return status;
    }
    while (!file.atEnd()) {
        if (document.images.size() >= kMaxImages) {
            reportLimit(status, path, "images", kMaxImages);
            break;
        }
        QByteArray line = file.readLine();
        if (line.endsWith('\n'))
            line.chop(1);
        if (line.endsWith('\r'))
            line.chop(1);
        const QString entry = QString::fromLocal8Bit(line);
        document.images.append(entry);
        ++document.imageCount;
        document.images.last() = restoreCopy(document, folder, entry, entry, status);
    }
    return status;
}

QString ProjectFile::restoreCopy(ProjectDocument& document, const QString& folder, const QString& sourceName,
                                 const QString& storedPath, ProjectStatus& status) const {
    // Without a temp folder the targets below would be file names at the root of the file system.
    if (!QDir::isAbsolutePath(m_tempFolder) || m_tempFolder == QLatin1String("/")) {
        status.addProblem(QStringLiteral("no temp folder to restore picture \"%1\" into").arg(storedPath));
        return storedPath;
    }
    const QString stored = QDir::cleanPath(storedPath);
    QString target;
    if (QDir::isAbsolutePath(stored) && QFileInfo(stored).path() == m_tempFolder && !plainFileName(stored).isEmpty()) {
        target = stored;
    } else if (liesBelow(stored, m_clipArtFolder) && QFileInfo(stored).isFile()) {
        // An installed clip-art picture is used where it is and never written over. One this
        // installation lacks is restored into the temp folder like any other picture, since the
        // clip-art folder is no place to write into from a file.
        return stored;
    } else {
        const QString name = plainFileName(storedPath);
        if (name.isEmpty()) {
            status.addProblem(QStringLiteral("picture \"%1\" names no file; not restored").arg(storedPath));
            return storedPath;
        }
        target = joinPath(m_tempFolder, name);
    }

    const QString sourceFile = plainFileName(sourceName);
    const QString source = joinPath(folder, sourceFile);
    // The same picture named twice is one file; a different picture under a name this open has already
    // restored, or one the temp folder holds already, gets a name of its own rather than showing the other.
    const auto restored = document.restoredCopies.constFind(target);
    if (restored != document.restoredCopies.cend() && restored.value() == source)
        return target;
    auto taken = [&document](const QString& path) {
        const QFileInfo info(path);
        return info.exists() || info.isSymLink() || document.restoredCopies.contains(path);
    };
    if (taken(target)) {
        const QString base = QFileInfo(target).path();
        const QString name = distinctFileName(
            QFileInfo(target).fileName(), [&](const QString& candidate) { return taken(joinPath(base, candidate)); });
        target = joinPath(base, name);
    }
    const QFileInfo sourceInfo(source);
    if (sourceFile.isEmpty() || sourceInfo.isSymLink() || !sourceInfo.isFile()) {
        status.addProblem(
            QStringLiteral("picture %1 is missing from the project; %2 not restored").arg(source, target));
        return target;
    }
    if (!QFile::copy(source, target))
        status.addProblem(QStringLiteral("picture %1 not restored to %2").arg(source, target));
    else
        document.restoredCopies.insert(target, source);
    return target;
}
