// FreePts.xml is written, and read when in the writer's form, without Qt's XML classes, for speed. The
// file must be byte for byte what QXmlStreamWriter writes, and whatever a file holds, the samples read
// must be exactly what QXmlStreamReader makes of it, problems included.

#include <climits>

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include "tests/whiteboard/project/projecttestutil.h"
#include "whiteboard/project/projectfile.h"

using namespace projecttest;

namespace {

// EventID is a quint16, so 65535 is the largest id that survives the cast. MediaPos has no
// parameter and keeps the record's default; a test that needs another value sets it afterwards.
FreePenPoints sample(int id, QPoint at, MouseAction action, quint16 press = 0, QPoint m = {}) {
    FreePenPoints s;
    s.EventID = quint16(id);
    s.oP = at;
    s.mP = m;
    s.Press = press;
    s.MouseAction = action;
    return s;
}

// A document whose pointers hold `objects` objects each, so that keys up to that position resolve.
ProjectDocument withObjects(int objects) {
    ProjectDocument d;
    // Masters and details get the same length because the two lists of a pointer are paired by
    // position. With 3 objects the positions are 0 to 2, so the key 0-1 resolves and 3-9 does not.
    for (int p = 0; p < kPointerCount; ++p) {
        d.masters[p].resize(objects);
        d.details[p].resize(objects);
    }
    return d;
}

void expectSameSamples(const FreePenMap& a, const FreePenMap& b) {
    // A failed ASSERT returns from this helper only, and the calling test goes on. Comparing the
    // keys first means that the lookup in b below cannot hand back an empty default for a missing
    // stroke.
    ASSERT_EQ(a.keys(), b.keys());
    for (auto it = a.cbegin(); it != a.cend(); ++it) {
        const QVector<FreePenPoints>& x = it.value();
        // value() returns a temporary here; binding it to a const reference keeps it alive for the
        // whole loop body.
        const QVector<FreePenPoints>& y = b.value(it.key());
        // The sizes must agree before the loop, since y is indexed with positions taken from x.
        ASSERT_EQ(x.size(), y.size()) << qPrintable(it.key());
        for (qsizetype i = 0; i < x.size(); ++i) {
            EXPECT_EQ(x[i].EventID, y[i].EventID);
            EXPECT_EQ(x[i].MediaPos, y[i].MediaPos);
            EXPECT_EQ(x[i].Press, y[i].Press);
            EXPECT_EQ(x[i].oP, y[i].oP);
            EXPECT_EQ(x[i].mP, y[i].mP);
            EXPECT_EQ(x[i].MouseAction, y[i].MouseAction);
        }
    }
}

}  // namespace

// Each stroke map is saved twice, once by each writer, and the two files are compared as raw
// bytes, so spacing, attribute order and escaping count as much as the values.
TEST(FreePens, AreWrittenAsTheXmlWriterWritesThem) {
    // The cases aim at where hand-written output could drift: number limits, escaping and order.
    // 0-2 is listed before 0-10, yet in text order 0-10 comes first, because '1' sorts before '2'.
    const struct {
        const char* what;
        FreePenMap strokes;
    } cases[] = {
        {"no stroke", {}},
        {"one stroke",
         {{"0-0", {sample(0, {10, 20}, mobDown), sample(0, {12, 21}, mobMove), sample(0, {13, 22}, mobUp)}}}},
        {"keys in text order, extreme values",
         {{"0-2", {sample(2, {INT_MIN, INT_MAX}, mobDown, 65535, {-1, 7}), sample(2, {0, -0}, mobUp)}},
          {"0-10", {sample(10, {-5, 5}, mobUp)}},
          {"3-65535", {sample(65535, {1920, 1080}, MouseAction(7)), sample(65535, {1, 1}, mobUp)}}}},
        {"a sample off the release order", {{"1-4", {sample(4, {3, 3}, mobMove), sample(4, {4, 4}, mobNone)}}}},
        {"a MediaPos other than zero", {{"2-1", {[] {
                                             // 0.125 is an exact binary fraction, so no rounding
                                             // blurs the comparison of its text form.
                                             FreePenPoints s = sample(1, {8, 9}, mobUp);
                                             s.MediaPos = 0.125;
                                             return s;
                                         }()}}}},
        {"a key the writer escapes", {{"0-1&\"<", {sample(1, {1, 2}, mobUp)}}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        QTemporaryDir dir;
        // Both writers use the name FreePts.xml, so each needs its own folder; in a shared one the
        // second save would replace the first and the file would be compared with itself.
        ASSERT_TRUE(QDir().mkpath(dir.filePath("plain")) && QDir().mkpath(dir.filePath("xml")));
        ProjectDocument document;
        document.freePens = c.strokes;
        ProjectFile plain(dir.filePath("temp"), QString());
        ProjectFile xml(dir.filePath("temp"), QString());
        xml.setXmlClassesOnly(true);
        ASSERT_TRUE(plain.SaveFPXml(document, dir.filePath("plain")).ok());
        ASSERT_TRUE(xml.SaveFPXml(document, dir.filePath("xml")).ok());
        const QByteArray expected = readFile(dir.filePath("xml/FreePts.xml"));
        EXPECT_EQ(readFile(dir.filePath("plain/FreePts.xml")), expected);
        // Equality alone would also hold for two empty results, so the expected file must at least
        // begin with the XML declaration.
        EXPECT_TRUE(expected.startsWith("<?xml version=\"1.0\" encoding=\"UTF-8\"?>")) << expected.left(60).data();
    }
}

// Qt's reader sets the standard here: damaged input need not load cleanly, but both ways must
// yield the same samples and the same list of problems.
TEST(FreePens, ReadTheSameWhicheverWayTheFileIsRead) {
    // The second argument becomes MouseAction: 1 is an ordinary sample, 3 the release that
    // finishes a stroke.
    const QByteArray line = fpInfo("0-1", 1);
    const QByteArray release = fpInfo("0-1", 3);
    const QByteArray header = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<FreePenPoints>\n";
    const QByteArray footer = "</FreePenPoints>\n";
    // Most cases change the writer's form in one spot. &#53; is the character 5, so that number
    // still means 5, while 70000 does not fit the 16 bits of Press. The cut case keeps the header,
    // the whole first record and 40 bytes of the release record.
    const struct {
        const char* what;
        QByteArray file;
    } cases[] = {
        {"the writer's form", header + line + release + footer},
        {"the writer's form, a stroke left open", header + line + release + line + footer},
        {"the writer's form, a key that names no object", header + fpInfo("3-9", 3) + footer},
        {"no line end at the end", header + line + release + "</FreePenPoints>"},
        {"Windows line ends", QByteArray(header + line + release + footer).replace("\n", "\r\n")},
        {"single quotes", header + QByteArray(line).replace('"', '\'') + release + footer},
        {"an entity in a number", header + QByteArray(release).replace("oP.X=\"5\"", "oP.X=\"&#53;\"") + footer},
        {"a number with a leading zero", header + QByteArray(release).replace("oP.X=\"5\"", "oP.X=\"05\"") + footer},
        {"a number out of range", header + QByteArray(release).replace("Press=\"0\"", "Press=\"70000\"") + footer},
        {"a comment", header + "<!-- hi -->\n" + line + release + footer},
        {"attributes in another order",
         header +
             "    <FreePenInfo EventID=\"1\" TouchIdx=\"0-1\" MediaPos=\"0\" MouseAction=\"3\" Press=\"0\" oP.X=\"5\" "
             "oP.Y=\"5\" mP.X=\"0\" mP.Y=\"0\"/>\n" +
             footer},
        {"cut inside a record", QByteArray(header + line + release + footer).left(header.size() + line.size() + 40)},
        {"content after the root", header + release + footer + "<FreePenPoints>\n"},
        {"an empty root", "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<FreePenPoints/>\n"},
        {"another root name", QByteArray(header + release + footer).replace("FreePenPoints", "Points")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        QTemporaryDir dir;
        writeFile(dir.filePath("FreePts.xml"), c.file);
        // Loading fills the document it is given, so each reader gets its own, with equal object
        // counts; otherwise different strokes could be dropped for keys that name no object.
        ProjectDocument plainDocument = withObjects(3);
        ProjectDocument xmlDocument = withObjects(3);
        ProjectFile plain(dir.filePath("temp"), QString());
        ProjectFile xml(dir.filePath("temp"), QString());
        xml.setXmlClassesOnly(true);
        const ProjectStatus plainStatus = plain.LoadFPXml(plainDocument, dir.path());
        const ProjectStatus xmlStatus = xml.LoadFPXml(xmlDocument, dir.path());
        expectSameSamples(plainDocument.freePens, xmlDocument.freePens);
        // The statuses are compared with each other and not tested for ok(), as several of these
        // files are meant to raise problems.
        EXPECT_EQ(plainStatus.problems(), xmlStatus.problems());
    }
}

// What the writer writes, the fast reader reads back whole.
TEST(FreePens, RoundTripWithoutTheXmlClasses) {
    QTemporaryDir dir;
    ProjectDocument document = withObjects(20);
    for (int k = 0; k < 20; ++k) {
        QVector<FreePenPoints> stroke;
        // The last sample, i = 49, has to be the release, since samples that no release ends are
        // dropped on reading. The coordinates start below zero too: for k = 0, x runs from 0 to
        // -49 and y from -40 to 107.
        for (int i = 0; i < 50; ++i)
            stroke.append(sample(k, {k * 7 - i, i * 3 - 40}, i == 0 ? mobDown : (i == 49 ? mobUp : mobMove)));
        document.freePens.insert(MakeObjectKey(k % kPointerCount, k), stroke);
    }
    // Keys of objects that exist: k % 4 pointer, position k < 20.
    ProjectFile file(dir.filePath("temp"), QString());
    ASSERT_TRUE(file.SaveFPXml(document, dir.path()).ok());
    // A fresh document holds the objects but no strokes, so whatever is compared below can only
    // have come from the file.
    ProjectDocument read = withObjects(20);
    const ProjectStatus status = file.LoadFPXml(read, dir.path());
    EXPECT_TRUE(status.ok()) << qPrintable(problemsText(status));
    expectSameSamples(read.freePens, document.freePens);
}
