// The work folder written and read with real files: a round trip of a full document, the hand-written
// lesson fixture read field by field and written back byte for byte, and numbers under a French locale.

#include "whiteboard/project/projectfile.h"

#include <clocale>

#include <QDate>
#include <QLocale>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include "tests/whiteboard/project/projecttestutil.h"

using namespace projecttest;

namespace {

// Each test builds or loads a ProjectDocument, passes it through ProjectFile inside a
// QTemporaryDir of its own, and compares the files on disk or the document read back. The helpers
// below make objects and strokes with distinct values, so a swapped or dropped field shows up as a
// mismatch. The save date is fixed because it is written into the root of the EM files as
// makedate="2024-03-03". Without it the byte comparison with the lesson fixture would depend on
// the day the test runs.
const QDate kSaveDate(2024, 3, 3);

// Loads a work folder the way the open does.
ProjectStatus loadAll(const ProjectFile& project, ProjectDocument& document, const QString& folder) {
    // All five loaders run even when one reports a problem. The merged status therefore lists
    // every problem of the folder, and a failed assertion can print them together.
    ProjectStatus status;
    status.merge(project.LoadEDXml(document, folder));
    status.merge(project.LoadEMXml(document, folder));
    status.merge(project.LoadFPXml(document, folder));
    status.merge(project.LoadNoteXml(document, folder));
    status.merge(project.LoadObjectData(document, folder));
    return status;
}

// The note argument is the Create stamp of a NoteData, not its Name: that stamp is how an object
// says which note it lies on. Fields not set here keep their defaults, and a test overrides them
// afterwards where it needs other values.
EventMaster master(int id, ToolKind kind, int pointer, const QString& note, quint16 strData = kNoImage) {
    EventMaster m;
    m.EventID = quint16(id);
    m.TEventKind = kind;
    m.StrData = strData;
    m.TouchIndex = quint16(pointer);
    m.NoteName = note;
    return m;
}

EventDetail detail(int id, QPoint from, QPoint to, QColor colour, int width) {
    EventDetail d;
    d.EventID = quint16(id);
    d.osP = from;
    d.oeP = to;
    // The two point pairs must differ, or a mix-up of osP with msP in the file would go unseen.
    // From (7, 8) to (70, 80) gives msP (4, 4) and meP (67, 76).
    d.msP = from - QPoint(3, 4);  // as after a move: only osP and oeP follow it
    d.meP = to - QPoint(3, 4);
    d.PenColor = colour;
    d.PenWidth = quint16(width);
    // The alpha is stored a second time here because the colour attribute has no room for it. A
    // pen of alpha 127 gives Transparent 127, an opaque one 255.
    d.Transparent = quint16(colour.alpha());
    d.NoteWidth = 1920;
    d.NoteHeight = 1080;
    return d;
}

// Builds one press, the given number of diagonal moves, a repeated move at the end point and a
// release, so the result has moves + 3 samples. With from (20, -2) and 3 moves that is six
// samples, the last three all at (23, -5).
QVector<FreePenPoints> stroke(int id, QPoint from, int moves) {
    QVector<FreePenPoints> samples;
    auto sample = [&](QPoint p, MouseAction action) {
        FreePenPoints s;
        s.EventID = quint16(id);
        s.oP = p;
        s.MouseAction = action;
        samples.append(s);
    };
    sample(from, mobDown);
    for (int k = 1; k <= moves; ++k)
        sample(from + QPoint(k, -k), mobMove);
    // The end point is repeated on purpose: equal neighbouring samples must survive the round
    // trip, and the size check in the test fails if they are merged.
    sample(from + QPoint(moves, -moves), mobMove);
    sample(from + QPoint(moves, -moves), mobUp);
    return samples;
}

// Uses EXPECT throughout, so one run reports every differing field of an object, with where naming
// the object. Doubles are compared exactly, which holds only for values that the six significant
// digits in the file can carry, such as 0.125 or 2.5.
void expectSameMaster(const EventMaster& a, const EventMaster& b, const std::string& where) {
    EXPECT_EQ(a.EventID, b.EventID) << where;
    EXPECT_EQ(a.MediaPos, b.MediaPos) << where;
    EXPECT_EQ(a.TEventKind, b.TEventKind) << where;
    EXPECT_EQ(a.StrData, b.StrData) << where;
    EXPECT_EQ(a.Scale, b.Scale) << where;
    EXPECT_EQ(a.VScroll, b.VScroll) << where;
    EXPECT_EQ(a.HScroll, b.HScroll) << where;
    EXPECT_EQ(a.TouchIndex, b.TouchIndex) << where;
    EXPECT_EQ(a.NoteName, b.NoteName) << where;
}

// The arguments are not interchangeable: a is the saved object and b the loaded one. The alpha and
// selection checks look at b alone, because those two are not expected to match what was saved.
void expectSameDetail(const EventDetail& a, const EventDetail& b, const std::string& where) {
    EXPECT_EQ(a.EventID, b.EventID) << where;
    EXPECT_EQ(a.osP, b.osP) << where;
    EXPECT_EQ(a.oeP, b.oeP) << where;
    EXPECT_EQ(a.msP, b.msP) << where;
    EXPECT_EQ(a.meP, b.meP) << where;
    EXPECT_EQ(a.OriginRT, b.OriginRT) << where;
    EXPECT_EQ(a.BoundRT, b.BoundRT) << where;
    // The file keeps no alpha: the colour comes back opaque and Transparent carries the alpha.
    EXPECT_EQ(a.PenColor.rgb() & 0xffffff, b.PenColor.rgb() & 0xffffff) << where;
    EXPECT_EQ(b.PenColor.alpha(), 255) << where;
    EXPECT_EQ(a.PenWidth, b.PenWidth) << where;
    EXPECT_EQ(a.Angle, b.Angle) << where;
    EXPECT_EQ(a.Deleted, b.Deleted) << where;
    // Selection is not stored, so a loaded object is unselected even where the saved one was
    // selected, as object 0-8 is in the round trip.
    EXPECT_FALSE(b.Selected) << where;
    EXPECT_EQ(a.Transparent, b.Transparent) << where;
    EXPECT_EQ(a.NoteWidth, b.NoteWidth) << where;
    EXPECT_EQ(a.NoteHeight, b.NoteHeight) << where;
}

void expectSameSample(const FreePenPoints& a, const FreePenPoints& b, const std::string& where) {
    EXPECT_EQ(a.EventID, b.EventID) << where;
    EXPECT_EQ(a.MediaPos, b.MediaPos) << where;
    EXPECT_EQ(a.Press, b.Press) << where;
    EXPECT_EQ(a.oP, b.oP) << where;
    EXPECT_EQ(a.mP, b.mP) << where;
    EXPECT_EQ(a.MouseAction, b.MouseAction) << where;
}

}  // namespace

// Saving on one installation and opening on another: every saved field comes back, erased objects stay
// erased, strokes keep their keys, and pictures land in the second installation's temp folder.
TEST(ProjectFileTest, RoundTripKeepsEverySavedField) {
    QTemporaryDir root;
    ASSERT_TRUE(root.isValid());
    // Two separate temp folders stand for two installations. A path that still points into a/temp
    // after loading can then be told from one moved to b/temp.
    const QString savingTemp = root.filePath(QStringLiteral("a/temp"));
    const QString openingTemp = root.filePath(QStringLiteral("b/temp"));
    const QString clipArt = root.filePath(QStringLiteral("Clipart"));
    QDir().mkpath(savingTemp);
    QDir().mkpath(openingTemp);
    QDir().mkpath(clipArt);

    // Holds all five characters that XML reserves. The name must be escaped in the attributes of
    // Notes.xml and still come back unchanged, both as text and as the name of the copied file.
    const QString imageNoteName = QStringLiteral("a&b <c> \"d\" 'e'.png");
    // Each picture gets its own text as content, so the checks at the end can tell that the right
    // file arrived under the right name. These are not real images, so nothing on this path may
    // need to decode them.
    writeFile(savingTemp + "/" + imageNoteName, "background picture");
    writeFile(savingTemp + "/Obj_image20240303090000001.png", "first picture");
    writeFile(savingTemp + "/Obj_image_020240303090100002.png", "second picture");

    ProjectDocument saved;
    NoteData paper;
    paper.Type = 1;
    paper.Name = QStringLiteral("WhiteBoard");
    paper.Create = QStringLiteral("20240303085959000");
    paper.Path = QStringLiteral("/opt/scrivan/Paper/WhiteBoard.png");
    NoteData image;
    image.Type = 2;
    image.Name = imageNoteName;
    image.Create = QStringLiteral("20240303090002345");
    image.Path = savingTemp + "/" + imageNoteName;
    saved.notes = {paper, image};
    // The order matters: objects refer to a picture by number through StrData, so loading must
    // give the list back in the same order.
    saved.images = {savingTemp + "/Obj_image20240303090000001.png", savingTemp + "/Obj_image_020240303090100002.png"};
    saved.imageCount = 2;

    // Pointer 0: eleven objects, so that the stroke keys 0-2 and 0-10 both name one.
    const QColor blue(0, 0, 255);
    // Object k runs from (10k, -k) to (10k + 50, 40) with pen width k + 1. Object 3, for example,
    // goes from (30, -3) to (80, 40) with width 4, so no two objects look alike and negative
    // coordinates are covered too.
    for (int k = 0; k < 11; ++k) {
        ToolKind kind = ekRect;
        quint16 strData = kNoImage;
        // These two ids are the ones that get a stroke in freePens below; the key is the pointer
        // number, a dash and the event id.
        if (k == 2 || k == 10)
            kind = ekFree;
        if (k == 5) {
            kind = ekImage;
            strData = 1;
        }
        // Objects 0 to 5 lie on the paper note and 6 to 10 on the image note, so both Create
        // stamps are written and read.
        saved.masters[0].append(master(k, kind, 0, k < 6 ? paper.Create : image.Create, strData));
        saved.details[0].append(detail(k, QPoint(10 * k, -k), QPoint(10 * k + 50, 40), blue, 1 + k));
    }
    // The fractions set here and for Angle are exact in binary and short in decimal, so the exact
    // comparison after loading is fair.
    saved.masters[0][7].MediaPos = 0.125;
    saved.masters[0][7].Scale = 2.5;
    saved.details[0][3].Deleted = true;
    saved.details[0][4].Angle = 12.75f;
    saved.details[0][8].Selected = true;  // run time only
    saved.freePens.insert(QStringLiteral("0-2"), stroke(2, QPoint(20, -2), 3));
    saved.freePens.insert(QStringLiteral("0-10"), stroke(10, QPoint(100, -10), 5));

    // Pointer 2: one highlighter stroke, erased.
    saved.masters[2].append(master(0, ekFree, 2, paper.Create));
    saved.details[2].append(detail(0, QPoint(7, 8), QPoint(70, 80), QColor(255, 215, 0, 127), 24));
    saved.details[2][0].Deleted = true;
    saved.freePens.insert(QStringLiteral("2-0"), stroke(0, QPoint(7, 8), 1));
    // One past the highest id per pointer: eleven objects on pointer 0 give 11, one on pointer 2
    // gives 1. Loading must arrive at the same numbers from the objects it reads.
    saved.nextEventId = {11, 0, 1, 0};

    ProjectFile saver(savingTemp, clipArt);
    saver.setDateSource([] { return kSaveDate; });
    // The proj folder does not exist yet, so the save has to create it. The work folder sits
    // beside the project file and takes its name without the suffix: proj/lesson for
    // proj/lesson.wbd.
    const QString projectPath = root.filePath(QStringLiteral("proj/lesson.wbd"));
    const ProjectStatus written = saver.SaveXmlFile(saved, projectPath);
    ASSERT_TRUE(written.ok()) << qPrintable(problemsText(written));

    const QString work = root.filePath(QStringLiteral("proj/lesson"));
    // Pointers 1 and 3 drew nothing and so have no ED or EM file. The pictures and the note
    // background are copied in, which makes the folder complete without the temp folder.
    QStringList expectedFiles = {QStringLiteral("ED_0.xml"),
                                 QStringLiteral("ED_2.xml"),
                                 QStringLiteral("EM_0.xml"),
                                 QStringLiteral("EM_2.xml"),
                                 QStringLiteral("FreePts.xml"),
                                 QStringLiteral("Notes.xml"),
                                 QStringLiteral("Obj_image20240303090000001.png"),
                                 QStringLiteral("Obj_image_020240303090100002.png"),
                                 QStringLiteral("StrData.dat"),
                                 imageNoteName};
    expectedFiles.sort();
    EXPECT_EQ(entriesOf(work), expectedFiles);
    // The root carries the project's file name with its suffix, not the full path, and the date
    // from the date source.
    for (const char* em : {"EM_0.xml", "EM_2.xml"}) {
        EXPECT_TRUE(
            readFile(work + "/" + em).contains("<EventMaster ClassName=\"lesson.wbd\" makedate=\"2024-03-03\">"))
            << em;
    }
    const QByteArray freePts = readFile(work + "/FreePts.xml");
    // The keys are ordered as strings: at the third character '1' comes before '2', so 0-10
    // precedes 0-2 although 10 is the larger id.
    EXPECT_LT(freePts.indexOf("TouchIdx=\"0-10\""), freePts.indexOf("TouchIdx=\"0-2\"")) << "keys in text order";
    // 255, 215, 0 is ffd700 in hex. The alpha of 127 must not appear in the colour and is found in
    // Transparent instead.
    EXPECT_TRUE(readFile(work + "/ED_2.xml").contains("PenColor=\"#ffd700\"")) << "colour without alpha";
    EXPECT_TRUE(readFile(work + "/ED_2.xml").contains("Transparent=\"127\""));

    // Opening on another installation, with the saver's temp folder gone.
    QDir(savingTemp).removeRecursively();
    ProjectDocument opened;
    const ProjectStatus read = loadAll(ProjectFile(openingTemp, clipArt), opened, work);
    ASSERT_TRUE(read.ok()) << qPrintable(problemsText(read));

    // The sizes are asserted before the inner loop indexes both lists. The unused pointers 1 and 3
    // are checked here as well: their lists must stay empty and their next id 0.
    for (int n = 0; n < kPointerCount; ++n) {
        ASSERT_EQ(opened.masters[n].size(), saved.masters[n].size()) << "pointer " << n;
        ASSERT_EQ(opened.details[n].size(), saved.details[n].size()) << "pointer " << n;
        EXPECT_EQ(opened.nextEventId[n], saved.masters[n].size()) << "pointer " << n;
        for (qsizetype k = 0; k < saved.masters[n].size(); ++k) {
            const std::string where = "object " + std::to_string(n) + "-" + std::to_string(k);
            expectSameMaster(saved.masters[n][k], opened.masters[n][k], where);
            expectSameDetail(saved.details[n][k], opened.details[n][k], where);
        }
    }
    // The field comparison shows only that both sides agree. These two lines also pin that the
    // flag is really set, and that erased objects are loaded rather than dropped.
    EXPECT_TRUE(opened.details[0][3].Deleted);
    EXPECT_TRUE(opened.details[2][0].Deleted);

    // Keys are asserted first, so the loop can look up each saved stroke and no additional stroke
    // can slip in.
    ASSERT_EQ(opened.freePens.keys(), saved.freePens.keys());
    for (auto it = saved.freePens.cbegin(); it != saved.freePens.cend(); ++it) {
        const QVector<FreePenPoints>& back = opened.freePens.value(it.key());
        ASSERT_EQ(back.size(), it.value().size()) << qPrintable(it.key());
        for (qsizetype k = 0; k < back.size(); ++k)
            expectSameSample(it.value()[k], back[k], it.key().toStdString() + " sample " + std::to_string(k));
    }

    ASSERT_EQ(opened.notes.size(), 2);
    for (int k = 0; k < 2; ++k) {
        EXPECT_EQ(opened.notes[k].Type, saved.notes[k].Type);
        EXPECT_EQ(opened.notes[k].Name, saved.notes[k].Name);
        EXPECT_EQ(opened.notes[k].Create, saved.notes[k].Create);
        // Title and PageImage are not restored by loading, so they are checked for being empty
        // instead of being compared with the saved notes.
        EXPECT_TRUE(opened.notes[k].Title.isEmpty());
        EXPECT_TRUE(opened.notes[k].PageImage.isNull());
    }
    // The Type 1 path lies outside both installations' temp folders and is kept as written. The
    // Type 2 path below is rewritten to the opening side's temp folder, and the picture is copied
    // there.
    EXPECT_EQ(opened.notes[0].Path, paper.Path) << "paper notes keep their paper file";
    EXPECT_EQ(opened.notes[1].Path, openingTemp + "/" + imageNoteName);
    EXPECT_EQ(readFile(opened.notes[1].Path), "background picture");

    ASSERT_EQ(opened.images.size(), 2);
    EXPECT_EQ(opened.imageCount, 2);
    EXPECT_EQ(opened.images[0], openingTemp + "/Obj_image20240303090000001.png");
    EXPECT_EQ(opened.images[1], openingTemp + "/Obj_image_020240303090100002.png");
    EXPECT_EQ(readFile(opened.images[0]), "first picture");
    EXPECT_EQ(readFile(opened.images[1]), "second picture");
}

// A fresh document writes only the files that are always there; pointer files left by an earlier save
// into the same folder go, so the archive cannot pick them up.
TEST(ProjectFileTest, FreshDocumentWritesTheAlwaysPresentFilesOnly) {
    QTemporaryDir root;
    ASSERT_TRUE(root.isValid());
    const QString work = root.filePath(QStringLiteral("fresh"));
    // Pointer 3 has no objects in the document saved below, so these files would not be
    // overwritten; the save has to delete them. The folder is named fresh so that it is the work
    // folder of fresh.wbd.
    writeFile(work + "/ED_3.xml", "stale");
    writeFile(work + "/EM_3.xml", "stale");

    ProjectDocument document;
    NoteData note;
    note.Type = 1;
    note.Name = QStringLiteral("WhiteBoard");
    note.Create = QStringLiteral("20240303101500123");
    note.Path = QStringLiteral("/opt/scrivan/Paper/WhiteBoard.png");
    document.notes = {note};

    // No date source is set because no EM file, the one that carries a date, is written for a
    // document without objects.
    const ProjectStatus status = ProjectFile(root.filePath("temp"), root.filePath("Clipart"))
                                     .SaveXmlFile(document, root.filePath(QStringLiteral("fresh.wbd")));
    ASSERT_TRUE(status.ok()) << qPrintable(problemsText(status));
    EXPECT_EQ(entriesOf(work), (QStringList{"FreePts.xml", "Notes.xml", "StrData.dat"}));
    // With no strokes the root is still written, as a self-closing element, so a reader always
    // finds a well-formed file.
    EXPECT_EQ(readFile(work + "/FreePts.xml"), "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<FreePenPoints/>\n");
    EXPECT_EQ(readFile(work + "/Notes.xml"),
              "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<NoteList>\n    <NoteInfo Type=\"1\" Name=\"WhiteBoard\" "
              "Create=\"20240303101500123\" Path=\"/opt/scrivan/Paper/WhiteBoard.png\"/>\n</NoteList>\n");
    // The file exists but holds no bytes when the document has no pictures; the folder listing
    // above proves that it is there.
    EXPECT_EQ(readFile(work + "/StrData.dat"), "");
}

// The lesson fixture is written by hand from the format: pointer 1 drew a stroke, an erased highlighter
// line and an image object on the image note. Reading it pins the meaning of every attribute.
TEST(ProjectFileTest, LessonFixtureReadsFieldByField) {
    QTemporaryDir root;
    ASSERT_TRUE(root.isValid());
    const QString temp = root.filePath(QStringLiteral("temp"));
    QDir().mkpath(temp);
    const QString fixture = fixtureFolder(QStringLiteral("lesson"));

    ProjectDocument document;
    const ProjectStatus status = loadAll(ProjectFile(temp, root.filePath("Clipart")), document, fixture);
    ASSERT_TRUE(status.ok()) << qPrintable(problemsText(status));

    // Pointer 1 has events 0, 1 and 2, so its next id is 3. Pointers without files start at 0.
    EXPECT_EQ(document.nextEventId, (std::array<int, kPointerCount>{0, 3, 0, 0}));
    for (int n : {0, 2, 3})
        EXPECT_TRUE(document.masters[n].isEmpty() && document.details[n].isEmpty()) << "pointer " << n;
    ASSERT_EQ(document.masters[1].size(), 3);
    ASSERT_EQ(document.details[1].size(), 3);

    const EventMaster& line = document.masters[1][1];
    EXPECT_EQ(document.masters[1][0].TEventKind, ekFree);
    EXPECT_EQ(line.TEventKind, ekLine);
    // Exact equality works because the parsed text and the literal give the same nearest double.
    // The same goes for the exponent form 1e-07 below.
    EXPECT_EQ(line.MediaPos, 0.333333);
    EXPECT_EQ(line.StrData, kNoImage);
    EXPECT_EQ(line.EventID, 1);
    EXPECT_EQ(line.Scale, 1e-07);
    EXPECT_EQ(line.TouchIndex, 1);
    EXPECT_EQ(line.NoteName, QStringLiteral("20240303101500123"));
    const EventMaster& picture = document.masters[1][2];
    EXPECT_EQ(picture.TEventKind, ekImage);
    EXPECT_EQ(picture.StrData, 0);
    EXPECT_EQ(picture.Scale, 1.25);
    EXPECT_EQ(picture.VScroll, 7);
    // 65534 lies above the signed 16-bit range, so reading it through a signed short would give -2
    // here.
    EXPECT_EQ(picture.HScroll, 65534);
    EXPECT_EQ(picture.NoteName, QStringLiteral("20240303101612007"));

    const EventDetail& marker = document.details[1][1];
    EXPECT_EQ(marker.EventID, 1);
    EXPECT_EQ(marker.osP, QPoint(-5, 300));
    EXPECT_EQ(marker.oeP, QPoint(400, 300));
    EXPECT_EQ(marker.msP, QPoint(-15, 290));
    EXPECT_EQ(marker.meP, QPoint(390, 290));
    // Reading the four numbers as two corners would give a rectangle ending at (30, 40). As corner
    // and size it ends at (39, 59), since QRect counts its last pixel as x + width - 1.
    EXPECT_EQ(marker.OriginRT, QRect(10, 20, 30, 40)) << "X/Y are the corner, Width/Height the size";
    EXPECT_TRUE(marker.BoundRT.isNull());
    // QColor equality includes the alpha, so this also requires the loaded colour to be opaque
    // while Transparent holds 127.
    EXPECT_EQ(marker.PenColor, QColor(255, 215, 0));
    EXPECT_EQ(marker.PenWidth, 24);
    EXPECT_EQ(marker.Angle, -2.5f);
    EXPECT_TRUE(marker.Deleted);
    EXPECT_FALSE(marker.Selected);
    EXPECT_EQ(marker.Transparent, 127);
    EXPECT_EQ(marker.NoteWidth, 1920);
    EXPECT_EQ(marker.NoteHeight, 1080);
    EXPECT_FALSE(document.details[1][0].Deleted);
    EXPECT_TRUE(document.details[1][0].OriginRT.isNull());
    EXPECT_EQ(document.details[1][2].NoteWidth, 65535);

    ASSERT_EQ(document.freePens.keys(), QStringList{QStringLiteral("1-0")});
    const QVector<FreePenPoints>& samples = document.freePens.value(QStringLiteral("1-0"));
    ASSERT_EQ(samples.size(), 4);
    EXPECT_EQ(samples[0].MouseAction, mobDown);
    EXPECT_EQ(samples[1].MouseAction, mobMove);
    EXPECT_EQ(samples[1].oP, QPoint(12, 21));
    EXPECT_EQ(samples[3].MouseAction, mobUp);
    EXPECT_EQ(samples[3].oP, QPoint(13, 22));
    EXPECT_EQ(samples[3].mP, QPoint(0, 0));

    ASSERT_EQ(document.notes.size(), 2);
    EXPECT_EQ(document.notes[0].Type, 1);
    EXPECT_EQ(document.notes[0].Name, QStringLiteral("WhiteBoard"));
    EXPECT_EQ(document.notes[0].Create, QStringLiteral("20240303101500123"));
    EXPECT_EQ(document.notes[0].Path, QStringLiteral("/opt/scrivan/Paper/WhiteBoard.png"));
    EXPECT_EQ(document.notes[1].Type, 2);
    // The fixture's note names a temp folder of another machine. Only the file name is kept and
    // joined to this test's temp folder, where the picture is then copied from the work folder.
    EXPECT_EQ(document.notes[1].Path, temp + "/board.png") << "another installation's temp path is moved here";
    EXPECT_EQ(readFile(temp + "/board.png"), readFile(fixture + "/board.png"));

    EXPECT_EQ(document.images, QVector<QString>{temp + "/Obj_image20240303101700001.png"});
    EXPECT_EQ(document.imageCount, 1);
    EXPECT_EQ(readFile(document.images[0]), readFile(fixture + "/Obj_image20240303101700001.png"));
}

// Writing the loaded lesson back gives the fixture's bytes: attribute order, indentation, number forms
// (0.333333, 1e-07, 1.25, -2.5, 65535), colour names and the EventMaster root.
TEST(ProjectFileTest, LessonFixtureWritesBackByteForByte) {
    QTemporaryDir root;
    ASSERT_TRUE(root.isValid());
    const QString temp = root.filePath(QStringLiteral("temp"));
    QDir().mkpath(temp);
    const QString fixture = fixtureFolder(QStringLiteral("lesson"));
    ProjectFile project(temp, root.filePath("Clipart"));
    // Must match the makedate in the fixture, or the EM file would differ in its root line.
    project.setDateSource([] { return kSaveDate; });

    ProjectDocument document;
    const ProjectStatus read = loadAll(project, document, fixture);
    ASSERT_TRUE(read.ok()) << qPrintable(problemsText(read));
    // The project has to be called lesson.wbd, since this name is written as ClassName into the EM
    // root and also decides the work folder's name.
    const ProjectStatus written = project.SaveXmlFile(document, root.filePath(QStringLiteral("lesson.wbd")));
    ASSERT_TRUE(written.ok()) << qPrintable(problemsText(written));

    const QString work = root.filePath(QStringLiteral("lesson"));
    // With equal name lists, walking the fixture's entries covers everything the save wrote,
    // pictures included.
    ASSERT_EQ(entriesOf(work), entriesOf(fixture));
    for (const QString& name : entriesOf(fixture)) {
        QByteArray expected = readFile(fixture + "/" + name);
        // These two files contain absolute paths into the temp folder, which changes with each
        // run. The fixture's folder is swapped for the current one in the expected bytes; all
        // other files must match as they are.
        if (name == QLatin1String("Notes.xml") || name == QLatin1String("StrData.dat"))
            expected.replace("/home/t/cache/temp", temp.toUtf8());
        EXPECT_EQ(readFile(work + "/" + name).toStdString(), expected.toStdString()) << qPrintable(name);
    }
}

// A decimal-comma locale must not reach the files: doubles keep the dot both ways.
TEST(ProjectFileTest, NumbersKeepTheDotUnderAFrenchLocale) {
    // The name is copied into a std::string because the pointer returned by setlocale may be
    // overwritten by the next call.
    const std::string previousC = std::setlocale(LC_ALL, nullptr);
    const QLocale previousQt;
    // A failed call returns null and leaves the locale as it was, so skipping before the restoring
    // object exists changes nothing for later tests.
    if (!std::setlocale(LC_ALL, "fr_FR.UTF-8"))
        GTEST_SKIP() << "fr_FR.UTF-8 is not installed";
    // The C locale steers functions such as strtod and printf, the Qt default steers QLocale. Both
    // are switched so that neither route can bring in a comma.
    QLocale::setDefault(QLocale(QLocale::French, QLocale::France));
    // Puts both locales back in its destructor, because a failing ASSERT returns early from the
    // test and the locale is shared by the whole process.
    struct Restore {
        std::string c;
        QLocale qt;
        ~Restore() {
            std::setlocale(LC_ALL, c.c_str());
            QLocale::setDefault(qt);
        }
    } restore{previousC, previousQt};

    QTemporaryDir root;
    ASSERT_TRUE(root.isValid());
    ProjectDocument document;
    document.masters[0].append(master(0, ekLine, 0, QStringLiteral("N")));
    document.masters[0][0].MediaPos = 0.5;
    document.masters[0][0].Scale = 1234.5678;  // six significant digits: 1234.57
    document.details[0].append(detail(0, QPoint(1, 2), QPoint(3, 4), Qt::red, 2));
    document.details[0][0].Angle = -0.25f;
    FreePenPoints sample;
    sample.MediaPos = 0.75;
    sample.MouseAction = mobUp;
    document.freePens.insert(QStringLiteral("0-0"), {sample});

    const ProjectFile project(root.filePath("temp"), root.filePath("Clipart"));
    const QString work = root.filePath(QStringLiteral("fr"));
    const ProjectStatus written = project.SaveXmlFile(document, work + ".wbd");
    ASSERT_TRUE(written.ok()) << qPrintable(problemsText(written));
    // A comma would show here as 0,5 or as 1234,57. The string also pins the attribute order and
    // 65535 as the written form of kNoImage.
    EXPECT_TRUE(
        readFile(work + "/EM_0.xml").contains("MediaPos=\"0.5\" StrData=\"65535\" EventID=\"0\" Scale=\"1234.57\""));
    EXPECT_TRUE(readFile(work + "/ED_0.xml").contains("Angle=\"-0.25\""));
    EXPECT_TRUE(readFile(work + "/FreePts.xml").contains("MediaPos=\"0.75\""));

    ProjectDocument back;
    EXPECT_TRUE(project.LoadEDXml(back, work).ok());
    EXPECT_TRUE(project.LoadEMXml(back, work).ok());
    EXPECT_TRUE(project.LoadFPXml(back, work).ok());
    ASSERT_EQ(back.masters[0].size(), 1);
    EXPECT_EQ(back.masters[0][0].MediaPos, 0.5);
    // The expected value is the rounded one: the digits beyond 1234.57 are lost when saving and
    // cannot come back.
    EXPECT_EQ(back.masters[0][0].Scale, 1234.57);
    EXPECT_EQ(back.details[0][0].Angle, -0.25f);
    // Both value() calls give a default element when the stroke or the sample is missing, so a
    // failed load shows as a wrong number instead of an access out of range.
    EXPECT_EQ(back.freePens.value(QStringLiteral("0-0")).value(0).MediaPos, 0.75);
}
