// Damaged and hostile work folders, and writes that cannot be done: what is kept, what is refused, and
// that every such case is reported rather than passed over; a picture that is gone or no picture is
// logged and left out without failing the save, one whose copy fails fails it.

#include <csignal>
#include <functional>
#include <map>

#include <QStringList>
#include <QTemporaryDir>
#include <QtGlobal>

#include <gtest/gtest.h>

#include "tests/whiteboard/project/projecttestutil.h"
#include "whiteboard/project/projectfile.h"
#include <sys/resource.h>

using namespace projecttest;

namespace {

// Joins line(0) to line(count - 1) in order. The index is handed in so that records can number
// themselves, and a count of 0 gives an empty array.
QByteArray repeat(const std::function<QByteArray(int)>& line, int count) {
    QByteArray lines;
    for (int k = 0; k < count; ++k)
        lines += line(k);
    return lines;
}

// Holds edInfo(0) to edInfo(count - 1). Object k of a pointer is described by record k here and
// record k of the matching EM file, so a case that should read cleanly needs the same count in
// both.
QByteArray eds(int count) {
    return edFile(repeat(&edInfo, count));
}

// The pointer given here has to match the digit in the file name the bytes are stored under:
// ems(2, 2) belongs in EM_2.xml. A record that carries another pointer is renumbered on loading
// and reported, which would spoil a case that expects a clean folder.
QByteArray ems(int count, int pointer) {
    return emFile(repeat([pointer](int k) { return emInfo(k, 8, pointer); }, count));
}

// A document of one white-board note.
ProjectDocument whiteBoardDocument() {
    // Type 1 with no Path leaves this note without a picture to copy, so saving the document as it
    // stands logs no warning. The tests that count warnings rely on that. Create tells notes
    // apart, so notes added by a case take another value, such as N2.
    ProjectDocument document;
    NoteData note;
    note.Type = 1;
    note.Name = QStringLiteral("WhiteBoard");
    note.Create = QStringLiteral("N1");
    document.notes = {note};
    return document;
}

// Stands in wherever the damage lies in some other file: it yields one note and no problem of its
// own.
QByteArray goodNotes() {
    return notesFile(noteInfo(QStringLiteral("N1")));
}

// The third argument pattern 1, 2, 3 is one whole stroke: the sample with action 3 is the release
// that ends it. Without it the samples would be dropped and reported.
QByteArray oneStroke(const QString& key) {
    return fpFile(fpInfo(key, 1) + fpInfo(key, 2) + fpInfo(key, 3));
}

// One work folder and what reading it must yield. The four numbers in objects are checked three
// times over, against the masters, the details and the next EventID, because after pairing all
// three must agree for a pointer.
struct DamageCase {
    const char* name;
    std::map<QString, QByteArray> files;     // the work folder; StrData.dat is added empty when absent
    std::array<int, kPointerCount> objects;  // per pointer, after pairing
    int strokes;
    int notes;
    const char* problem;  // a part of the expected problem; empty: the folder must read cleanly
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// DamageCase. The suite is instantiated without a name generator, so its tests are only numbered;
// the name printed here is what tells which row failed.
void PrintTo(const DamageCase& c, std::ostream* os) {
    *os << c.name;
}

// Carries nothing but the row. Folders and documents are made inside the test body, so no row sees
// what another one left behind.
class ProjectDamageTest : public ::testing::TestWithParam<DamageCase> {};

// Elements cut off, counts that disagree, values that do not read, files that are no XML: the readers keep
// what came before the damage, keep each pointer's two lists paired and say what went wrong.
TEST_P(ProjectDamageTest, KeepsWhatCameBeforeTheDamageAndReportsIt) {
    // The test builds the folder from the row, runs the five readers into one document and then
    // compares counts and problems. The temporary folder is deleted when root goes out of scope.
    const DamageCase& c = GetParam();
    QTemporaryDir root;
    ASSERT_TRUE(root.isValid());
    const QString work = root.filePath(QStringLiteral("work"));
    QDir().mkpath(work);
    for (const auto& [name, bytes] : c.files)
        writeFile(work + "/" + name, bytes);
    // Lets a row that is not about pictures leave the image list out: LoadObjectData then reads a
    // list with no entries.
    if (!c.files.count(QStringLiteral("StrData.dat")))
        writeFile(work + "/StrData.dat", "");

    // Neither of these two folders is created. No row here lists a picture, so nothing has to be
    // restored into them.
    const ProjectFile project(root.filePath("temp"), root.filePath("Clipart"));
    ProjectDocument document;
    ProjectStatus status;
    // All problems are gathered in one status, so a row need not say which reader reports. The
    // object files come before FreePts.xml because a stroke is kept only if its key names a loaded
    // object; read the other way round, the strokes would have nothing to be matched with.
    status.merge(project.LoadEDXml(document, work));
    status.merge(project.LoadEMXml(document, work));
    status.merge(project.LoadFPXml(document, work));
    status.merge(project.LoadNoteXml(document, work));
    status.merge(project.LoadObjectData(document, work));

    // Objects of a pointer are numbered from 0 without gaps, so with n objects loaded the next
    // EventID is n. ED_0 with five records gives 5; a pointer without files gives 0. The invariant
    // check then covers the numbers inside the records, which the sizes alone cannot show.
    for (int n = 0; n < kPointerCount; ++n) {
        EXPECT_EQ(document.masters[n].size(), c.objects[n]) << "masters of pointer " << n;
        EXPECT_EQ(document.details[n].size(), c.objects[n]) << "details of pointer " << n;
        EXPECT_EQ(document.nextEventId[n], c.objects[n]) << "next EventID of pointer " << n;
        EXPECT_TRUE(KeyInvariantHolds(n, document.masters[n], document.details[n])) << "pointer " << n;
    }
    EXPECT_EQ(document.freePens.size(), c.strokes);
    EXPECT_EQ(document.notes.size(), c.notes);
    // An empty text demands a clean status. Otherwise one matching problem is enough and further
    // ones are allowed: a cut-off ED_0.xml, for instance, also costs pointer 1 its masters.
    if (*c.problem == 0) {
        EXPECT_TRUE(status.ok()) << qPrintable(problemsText(status));
    } else {
        EXPECT_TRUE(hasProblem(status, QString::fromUtf8(c.problem))) << qPrintable(problemsText(status));
    }
}

// Builds a small file whose text grows on expansion: each entity from e1 to e9 is ten references
// to the one before, so e9 stands for 10 * 10 * ... = 1,000,000,000 copies of e0. The first arg()
// fills %1, the second fills all ten places of %2 at once.
QByteArray entityBomb() {
    QByteArray dtd = "<!DOCTYPE NoteList [\n  <!ENTITY e0 \"aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa\">\n";
    for (int k = 1; k < 10; ++k)
        dtd += QStringLiteral("  <!ENTITY e%1 \"&e%2;&e%2;&e%2;&e%2;&e%2;&e%2;&e%2;&e%2;&e%2;&e%2;\">\n")
                   .arg(k)
                   .arg(k - 1)
                   .toUtf8();
    dtd += "]>\n";
    // The reference to e9 sits in an attribute of the note itself, so the limit is hit while that
    // record is still being parsed. That is why the row expects no note at all, and not one with a
    // shortened name.
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n" + dtd +
           "<NoteList>\n    <NoteInfo Type=\"1\" Name=\"&e9;\" Create=\"N1\" Path=\"/p\"/>\n</NoteList>\n";
}

const QByteArray kEntityBomb = entityBomb();

// Cuts the file 40 bytes after the start of its third record, in the middle of the attributes. Two
// records are complete, so the row expects 2 objects although EM_0.xml still holds 3.
const QByteArray kTruncatedEd = eds(3).left(eds(3).lastIndexOf("<EDInfo") + 40);

INSTANTIATE_TEST_SUITE_P(
    DamagedFolders, ProjectDamageTest,
    ::testing::Values(
        DamageCase{"CleanFolder",
                   {{"ED_0.xml", eds(2)},
                    {"EM_0.xml", ems(2, 0)},
                    {"FreePts.xml", oneStroke("0-1")},
                    {"Notes.xml", goodNotes()}},
                   {2, 0, 0, 0},
                   1,
                   1,
                   ""},
        // A missing pointer file neither ends the reading nor counts: 5, none, 2, none.
        DamageCase{"CountersFollowTheLoadedRecords",
                   {{"ED_0.xml", eds(5)},
                    {"EM_0.xml", ems(5, 0)},
                    {"ED_2.xml", eds(2)},
                    {"EM_2.xml", ems(2, 2)},
                    {"FreePts.xml", fpFile("")},
                    {"Notes.xml", goodNotes()}},
                   {5, 0, 2, 0},
                   0,
                   1,
                   ""},
        // A cut-off ED_0 ends the detail reading there: ED_1 is not read, and pointer 1's masters, now
        // without details, are dropped to keep the lists paired.
        DamageCase{"TruncatedDetailFileEndsTheDetailReader",
                   {{"ED_0.xml", kTruncatedEd},
                    {"EM_0.xml", ems(3, 0)},
                    {"ED_1.xml", eds(1)},
                    {"EM_1.xml", ems(1, 1)},
                    {"FreePts.xml", fpFile("")},
                    {"Notes.xml", goodNotes()}},
                   {2, 0, 0, 0},
                   0,
                   1,
                   "ED_0.xml is damaged"},
        DamageCase{
            "MoreDetailsThanMastersArePaired",
            {{"ED_0.xml", eds(4)}, {"EM_0.xml", ems(3, 0)}, {"FreePts.xml", fpFile("")}, {"Notes.xml", goodNotes()}},
            {3, 0, 0, 0},
            0,
            1,
            "only the first 3 objects are kept"},
        DamageCase{
            "RecordsBelowTheirAttributeThresholdAreIgnored",
            {{"ED_0.xml",
              edFile(edInfo(0) +
                     QByteArray(edInfo(1)).replace("NoteHeight=\"600\"", "").replace("NoteWidth=\"800\"", ""))},
             {"EM_0.xml",
              emFile(emInfo(0) + QByteArray(emInfo(1)).replace("Scale=\"1\"", "").replace("VScroll=\"0\"", ""))},
             {"FreePts.xml", fpFile(QByteArray(fpInfo("0-0", 3)).replace("mP.X=\"0\"", "").replace("mP.Y=\"0\"", ""))},
             {"Notes.xml", notesFile("    <NoteInfo Type=\"1\" Name=\"WhiteBoard\"/>\n" + noteInfo("N2"))}},
            {1, 0, 0, 0},
            0,
            1,
            "records with too few attributes ignored"},
        DamageCase{"ExactlyTheThresholdIsEnough",
                   {{"ED_0.xml", edFile(QByteArray(edInfo(0)).replace("NoteHeight=\"600\"", ""))},
                    {"EM_0.xml", emFile(QByteArray(emInfo(0)).replace("Scale=\"1\"", ""))},
                    {"FreePts.xml", fpFile(QByteArray(fpInfo("0-0", 3)).replace("mP.X=\"0\"", ""))},
                    {"Notes.xml", notesFile("    <NoteInfo Type=\"1\" Name=\"WhiteBoard\" Create=\"N1\"/>\n")}},
                   {1, 0, 0, 0},
                   1,
                   1,
                   ""},
        DamageCase{"NotesFileThatIsNoXml",
                   {{"FreePts.xml", fpFile("")}, {"Notes.xml", "PK\x03\x04 not xml"}},
                   {0, 0, 0, 0},
                   0,
                   0,
                   "Notes.xml is damaged"},
        // Entities that expand to gigabytes are refused by the reader's expansion limit.
        DamageCase{"EntityExpansionBomb",
                   {{"FreePts.xml", fpFile("")}, {"Notes.xml", kEntityBomb}},
                   {0, 0, 0, 0},
                   0,
                   0,
                   "Notes.xml is damaged"},
        DamageCase{"EmptyNotesFile",
                   {{"FreePts.xml", fpFile("")}, {"Notes.xml", ""}},
                   {0, 0, 0, 0},
                   0,
                   0,
                   "Notes.xml is damaged"},
        DamageCase{"NotesCutOffKeepTheNotesBefore",
                   {{"FreePts.xml", fpFile("")}, {"Notes.xml", notesFile(noteInfo("N1") + noteInfo("N2")).left(200)}},
                   {0, 0, 0, 0},
                   0,
                   1,
                   "Notes.xml is damaged"},
        DamageCase{"AlwaysPresentFilesMissing", {}, {0, 0, 0, 0}, 0, 0, "Notes.xml is missing"},
        DamageCase{"EmptyImageListIsFine",
                   {{"FreePts.xml", fpFile("")}, {"Notes.xml", goodNotes()}, {"StrData.dat", {}}},
                   {0, 0, 0, 0},
                   0,
                   1,
                   ""},
        // Samples after the last release sample belong to no finished stroke.
        DamageCase{"SamplesWithoutReleaseAreDropped",
                   {{"ED_0.xml", eds(2)},
                    {"EM_0.xml", ems(2, 0)},
                    {"FreePts.xml", fpFile(fpInfo("0-0", 1) + fpInfo("0-0", 3) + fpInfo("0-1", 1) + fpInfo("0-1", 2))},
                    {"Notes.xml", goodNotes()}},
                   {2, 0, 0, 0},
                   1,
                   1,
                   "no release sample ends"},
        // Keys that name no loaded object: wrong form, pointer out of range, position past the objects,
        // and a second spelling of a real key.
        DamageCase{"StrokeKeysThatNameNoObjectAreDropped",
                   {{"ED_0.xml", eds(9)},
                    {"EM_0.xml", ems(9, 0)},
                    {"FreePts.xml", fpFile(
                                        repeat(
                                            [](int k) {
                                                // Nine objects are loaded, at positions 0 to 8 of
                                                // pointer 0. Of these keys only 0-8 names one: 5-0
                                                // and -1-0 have no such pointer, 1 and 1-2-3 have
                                                // the wrong form, 0-9 is one past the end, and 0-05
                                                // would be a second way to write 0-5. That leaves 1
                                                // stroke and 6 dropped. The array and the count
                                                // passed to repeat must change together, or keys[k]
                                                // runs past its end.
                                                const char* keys[] = {"5-0",  "1",    "1-2-3", "0-9",
                                                                      "0-05", "-1-0", "0-8"};
                                                // A lone release sample already makes a finished
                                                // stroke, so the seven keys are seven strokes and
                                                // the dropped count is exactly the number of refused
                                                // keys.
                                                return fpInfo(QString::fromLatin1(keys[k]), 3);
                                            },
                                            7))},
                    {"Notes.xml", goodNotes()}},
                   {9, 0, 0, 0},
                   1,
                   1,
                   "6 strokes dropped"},
        // A value that does not read leaves its field at the record's default and is reported.
        DamageCase{"UnreadableValues",
                   {{"ED_0.xml", edFile(QByteArray(edInfo(0)).replace("PenWidth=\"2\"", "PenWidth=\"70000\""))},
                    {"EM_0.xml", emFile(QByteArray(emInfo(0)).replace("Scale=\"1\"", "Scale=\"1,5\""))},
                    {"FreePts.xml", fpFile("")},
                    {"Notes.xml", goodNotes()}},
                   {1, 0, 0, 0},
                   0,
                   1,
                   "unreadable values"},
        // Numbers and pointer indices that break the key invariant are set right.
        DamageCase{"ObjectNumbersOutOfOrderAreRenumbered",
                   {{"ED_1.xml", edFile(edInfo(4) + edInfo(4))},
                    {"EM_1.xml", emFile(emInfo(0, 8, 3) + emInfo(9, 8, 1))},
                    {"FreePts.xml", fpFile("")},
                    {"Notes.xml", goodNotes()}},
                   {0, 2, 0, 0},
                   0,
                   1,
                   "renumbered"}));

// Numbers that parse but lie outside an enum are a different matter from values that do not parse:
// they are mapped to a fallback, and the readers still return ok().
TEST(ProjectDamage, OutOfRangeNumbersPassThroughTheConversions) {
    QTemporaryDir root;
    ASSERT_TRUE(root.isValid());
    const QString work = root.filePath(QStringLiteral("work"));
    writeFile(work + "/ED_0.xml", eds(3));
    // The second argument is the stored event kind. 34 and -1 lie outside the known kinds and come
    // back as ekFree, while 0 is a valid value and stays ekNone. The fourth argument of the last
    // record is its image index.
    writeFile(work + "/EM_0.xml", emFile(emInfo(0, 34) + emInfo(1, -1) + emInfo(2, 0, 0, 4000)));
    // The unknown action 4 is placed between press and release, to show that such a sample neither
    // ends the stroke nor is thrown away.
    writeFile(work + "/FreePts.xml", fpFile(fpInfo("0-0", 1) + fpInfo("0-0", 4) + fpInfo("0-0", 3)));

    const ProjectFile project(root.filePath("temp"), root.filePath("Clipart"));
    ProjectDocument document;
    EXPECT_TRUE(project.LoadEDXml(document, work).ok());
    EXPECT_TRUE(project.LoadEMXml(document, work).ok());
    EXPECT_TRUE(project.LoadFPXml(document, work).ok());
    // An assertion, not an expectation, since the lines below index the list and must not run on a
    // shorter one.
    ASSERT_EQ(document.masters[0].size(), 3);
    EXPECT_EQ(document.masters[0][0].TEventKind, ekFree);
    EXPECT_EQ(document.masters[0][1].TEventKind, ekFree);
    EXPECT_EQ(document.masters[0][2].TEventKind, ekNone);
    // An image index past the image list is kept as read: whoever draws skips it.
    EXPECT_EQ(document.masters[0][2].StrData, 4000);
    // value() gives an empty list if the key is absent, so a lost stroke fails the size check
    // below instead of being indexed.
    const QVector<FreePenPoints> samples = document.freePens.value(QStringLiteral("0-0"));
    ASSERT_EQ(samples.size(), 3);
    // The sample keeps its place in the stroke, and only its action falls back to mobNone.
    EXPECT_EQ(samples[1].MouseAction, mobNone);
}

// One stored path and the place it must end up at. The placeholders are needed because the real
// folders have random names that are known only once the test runs.
struct RestoreCase {
    const char* name;
    QString stored;    // the line of StrData.dat; @T is the temp folder, @C the clip-art folder, @O outside
    QString expected;  // the image-list entry after reading; the same placeholders
    bool copied;       // the work folder's picture is found at the expected place
};

void PrintTo(const RestoreCase& c, std::ostream* os) {
    *os << c.name;
}

class ProjectRestoreTest : public ::testing::TestWithParam<RestoreCase> {};

// Stored picture paths come from the file: whatever they say, a picture is written into the temp folder
// or not at all, and installed clip art is never written over.
TEST_P(ProjectRestoreTest, PicturesAreRestoredIntoTheTempFolderOnly) {
    // The test lays out a temp folder, installed clip art and a folder outside both, reads a
    // one-line image list and then checks the entry, the copied bytes and that the other folders
    // are unchanged.
    const RestoreCase& c = GetParam();
    QTemporaryDir root;
    ASSERT_TRUE(root.isValid());
    // temp and Clipart both lie two levels below root, so "../../outside" from either one leads
    // exactly to the outside folder below. A reader that followed such a path literally would
    // write there and be caught.
    const QString temp = root.filePath(QStringLiteral("run/temp"));
    const QString clipArt = root.filePath(QStringLiteral("app/Clipart"));
    const QString outside = root.filePath(QStringLiteral("outside"));
    const QString work = root.filePath(QStringLiteral("work"));
    QDir().mkpath(temp);
    // Has to exist beforehand: a stray write into a missing folder would simply fail, and the
    // check for an empty folder would prove nothing.
    QDir().mkpath(outside);
    writeFile(clipArt + "/Animals/cat.png", "installed cat");
    // Takes the text by value because replace() changes it in place; the row itself stays
    // untouched.
    auto place = [&](QString text) {
        return text.replace(QLatin1String("@T"), temp)
            .replace(QLatin1String("@C"), clipArt)
            .replace(QLatin1String("@O"), outside);
    };
    const QString stored = place(c.stored);
    // The image list holds one path per line in the local 8-bit encoding, so the test writes it in
    // the same form.
    writeFile(work + "/StrData.dat", stored.toLocal8Bit() + "\n");
    // In the work folder a picture lies flat under the last part of its stored path:
    // @T/sub/pic.png is looked for as work/pic.png.
    const QString fileName = stored.section(QLatin1Char('/'), -1);
    // Skips rows whose path ends in a slash or in "..", where there is no file name to write to.
    if (!fileName.isEmpty() && fileName != QLatin1String(".."))
        writeFile(work + "/" + fileName, "from the project");

    ProjectDocument document;
    const ProjectStatus status = ProjectFile(temp, clipArt).LoadObjectData(document, work);
    ASSERT_EQ(document.images.size(), 1);
    // imageCount is kept beside the list and has to agree with its size after loading.
    EXPECT_EQ(document.imageCount, 1);
    const QString expected = place(c.expected);
    EXPECT_EQ(document.images[0], expected);
    // For clip art used in place there is no copy to compare. The checks below cover that row: the
    // work folder holds a cat.png with other content, so an overwrite would show.
    if (c.copied) {
        EXPECT_EQ(readFile(expected), "from the project") << qPrintable(problemsText(status));
    }
    // These four checks run for all rows, whatever the expected place. Comparing whole folder
    // listings also catches a file written under an unforeseen name.
    EXPECT_EQ(readFile(clipArt + "/Animals/cat.png"), "installed cat");
    EXPECT_EQ(entriesOf(outside), QStringList{}) << "nothing written outside the temp folder";
    EXPECT_EQ(entriesOf(clipArt), QStringList{"Animals"});
    EXPECT_EQ(entriesOf(clipArt + "/Animals"), QStringList{"cat.png"});
}

// One rule covers the rows: the entry becomes the temp folder plus the file name, unless it names
// clip art present in this installation. So @T/sub/pic.png is flattened to @T/pic.png, and
// @C/Animals/dog.png turns into @T/dog.png because only cat.png is installed.
INSTANTIATE_TEST_SUITE_P(
    StoredPaths, ProjectRestoreTest,
    ::testing::Values(RestoreCase{"InTheTempFolder", "@T/Obj_image1.png", "@T/Obj_image1.png", true},
                      RestoreCase{"AnotherInstallation", "/home/other/temp/Obj_image1.png", "@T/Obj_image1.png", true},
                      RestoreCase{"OutsideBothFolders", "@O/pic.png", "@T/pic.png", true},
                      RestoreCase{"ClimbingOutOfTheTempFolder", "@T/../../outside/pic.png", "@T/pic.png", true},
                      RestoreCase{"ASubfolderOfTheTempFolder", "@T/sub/pic.png", "@T/pic.png", true},
                      RestoreCase{"RelativePath", "../../outside/pic.png", "@T/pic.png", true},
                      RestoreCase{"InstalledClipArtIsUsedInPlace", "@C/Animals/cat.png", "@C/Animals/cat.png", false},
                      RestoreCase{"ClipArtThisInstallationLacks", "@C/Animals/dog.png", "@T/dog.png", true},
                      RestoreCase{"ClimbingOutOfTheClipArtFolder", "@C/../../outside/pic.png", "@T/pic.png", true}));

// The background copy is taken by the file-name part of the note's Name, so a Name that climbs out of
// the work folder reads nothing outside it; empty names and links in the folder are refused.
TEST(ProjectDamage, BackgroundCopiesComeFromTheWorkFolderOnly) {
    QTemporaryDir root;
    ASSERT_TRUE(root.isValid());
    const QString temp = root.filePath(QStringLiteral("temp"));
    const QString work = root.filePath(QStringLiteral("work"));
    QDir().mkpath(temp);
    // Two files share a name but not their content, so the bytes that arrive in the temp folder
    // tell which of them was read.
    writeFile(root.filePath("secret.png"), "outside the work folder");
    writeFile(work + "/secret.png", "inside the work folder");
    writeFile(root.filePath("linked.png"), "target of a link");
    // The target exists and is readable. If the link were followed, b.png would appear in the temp
    // folder, so its absence means that the link was refused.
    ASSERT_TRUE(QFile::link(root.filePath("linked.png"), work + "/link.png"));
    // Name says which file to read in the work folder, Path under which name to restore it. The
    // first note therefore reads secret.png and writes a.png. In the third, neither the empty Name
    // nor a Path ending in ".." yields a file name.
    writeFile(work + "/Notes.xml",
              notesFile("    <NoteInfo Type=\"2\" Name=\"../secret.png\" Create=\"A\" Path=\"/x/a.png\"/>\n"
                        "    <NoteInfo Type=\"2\" Name=\"link.png\" Create=\"B\" Path=\"/x/b.png\"/>\n"
                        "    <NoteInfo Type=\"2\" Name=\"\" Create=\"C\" Path=\"/x/..\"/>\n"));

    ProjectDocument document;
    const ProjectStatus status = ProjectFile(temp, root.filePath("Clipart")).LoadNoteXml(document, work);
    // Refusing a picture does not cost the note: all three records are kept.
    ASSERT_EQ(document.notes.size(), 3);
    EXPECT_EQ(document.notes[0].Path, temp + "/a.png");
    EXPECT_EQ(readFile(temp + "/a.png"), "inside the work folder");
    // The path is pointed at the temp folder even though no picture arrived there. A note whose
    // Path has no file name, like the third, keeps what was stored.
    EXPECT_EQ(document.notes[1].Path, temp + "/b.png");
    EXPECT_FALSE(QFileInfo::exists(temp + "/b.png")) << "a link is not followed";
    EXPECT_EQ(document.notes[2].Path, QStringLiteral("/x/.."));
    EXPECT_EQ(entriesOf(temp), QStringList{"a.png"});
    EXPECT_TRUE(hasProblem(status, "missing from the project")) << qPrintable(problemsText(status));
    EXPECT_TRUE(hasProblem(status, "names no file")) << qPrintable(problemsText(status));
}

// A window that has no temp folder yet must not turn picture names into files at the file system's root.
TEST(ProjectDamage, NoTempFolderRestoresNothing) {
    QTemporaryDir root;
    ASSERT_TRUE(root.isValid());
    const QString work = root.filePath(QStringLiteral("work"));
    // Borrows the random name of the temporary folder. The test looks at, and deletes from, the
    // real root directory, so the name must not match a file that was there before.
    const QString name = QFileInfo(root.path()).fileName() + QStringLiteral(".png");
    writeFile(work + "/StrData.dat", "/elsewhere/" + name.toUtf8() + "\n");
    writeFile(work + "/" + name, "picture");

    // Three ways of having no usable temp folder: unset, relative to the current directory, and
    // the root itself. In each case the entry must stay as it was stored.
    for (const QString& temp : {QString(), QStringLiteral("relative/temp"), QStringLiteral("/")}) {
        ProjectDocument document;
        const ProjectStatus status = ProjectFile(temp, root.filePath("Clipart")).LoadObjectData(document, work);
        EXPECT_EQ(document.images, QVector<QString>{"/elsewhere/" + name}) << qPrintable(temp);
        EXPECT_TRUE(hasProblem(status, "no temp folder")) << qPrintable(temp);
        // With an empty temp folder, joining folder, slash and name gives "/" + name, hence the
        // look at the root. The result is taken before the file is removed, so the clean-up cannot
        // hide a leak, and the next round starts without leftovers.
        const bool leaked = QFile::exists("/" + name) || QFile::exists("relative/temp/" + name);
        QFile::remove("/" + name);
        EXPECT_FALSE(leaked) << qPrintable(temp);
    }
}

TEST(ProjectDamage, WritersRefuseAFolderThatIsNone) {
    ProjectDocument document;
    // Gives pointer 0 one object so that the ED and EM writers have something to write; for a
    // pointer without objects a save leaves no such files.
    document.masters[0].append(EventMaster{});
    document.details[0].append(EventDetail{});
    const ProjectFile project(QStringLiteral("/nonexistent/temp"), QStringLiteral("/nonexistent/Clipart"));
    for (const QString& folder : {QString(), QStringLiteral("/"), QStringLiteral(".")}) {
        // The five writers are called one by one because each has to refuse the folder by itself,
        // not just the save that runs them together.
        const ProjectStatus statuses[] = {project.SaveEDXml(document, folder),
                                          project.SaveEMXml(document, folder, QStringLiteral("x.wbd")),
                                          project.SaveFPXml(document, folder), project.SaveNoteXml(document, folder),
                                          project.SaveObjectData(document, folder)};
        for (const ProjectStatus& status : statuses)
            EXPECT_TRUE(hasProblem(status, "is no work folder")) << qPrintable(folder);
    }
    // The empty folder name is the telling one: folder + "/FreePts.xml" would then be a file at
    // the root.
    EXPECT_FALSE(QFile::exists(QStringLiteral("/FreePts.xml")));
}

// A link in place of one of the format's files is not followed.
TEST(ProjectDamage, LinkedXmlFilesAreNotRead) {
    QTemporaryDir root;
    ASSERT_TRUE(root.isValid());
    const QString work = root.filePath(QStringLiteral("work"));
    // The link leads to a well-formed notes file with one note, so an empty result can only come
    // from refusing the link, not from bad content.
    writeFile(root.filePath("elsewhere.xml"), goodNotes());
    QDir().mkpath(work);
    ASSERT_TRUE(QFile::link(root.filePath("elsewhere.xml"), work + "/Notes.xml"));
    ProjectDocument document;
    const ProjectStatus status =
        ProjectFile(root.filePath("temp"), root.filePath("Clipart")).LoadNoteXml(document, work);
    EXPECT_TRUE(document.notes.isEmpty());
    EXPECT_TRUE(hasProblem(status, "not a plain file")) << qPrintable(problemsText(status));
}

// A row may put an obstacle into the work folder's place through prepare, change the document
// through fill, or do neither and rely on the project name alone. Either function may be null.
struct WriteFailureCase {
    const char* name;
    QString projectName;                                         // inside the test folder
    std::function<void(const QString&)> prepare;                 // given the work folder
    std::function<void(ProjectDocument&, const QString&)> fill;  // given the test folder
    const char* problem;
    QStringList written;  // files that are still written beside the failure
};

void PrintTo(const WriteFailureCase& c, std::ostream* os) {
    *os << c.name;
}

class ProjectWriteFailureTest : public ::testing::TestWithParam<WriteFailureCase> {};

// A write that cannot be done is returned as a problem, and the other files of the save still go out.
TEST_P(ProjectWriteFailureTest, IsReportedNotDropped) {
    // prepare has to run before the save, which creates the work folder and writes the files.
    // Afterwards the status must name the problem, and the files listed in the row must still be
    // there.
    const WriteFailureCase& c = GetParam();
    QTemporaryDir root;
    ASSERT_TRUE(root.isValid());
    const QString projectPath = root.filePath(c.projectName);
    // Asks the same function for the folder that the save uses, so the obstacle and the later
    // checks meet the right place.
    const QString work = ProjectFile::workFolderOf(projectPath);
    // Calling an empty std::function throws std::bad_function_call, hence the test here and for
    // fill.
    if (c.prepare)
        c.prepare(work);
    ProjectDocument document = whiteBoardDocument();
    if (c.fill)
        c.fill(document, root.path());

    const ProjectStatus status =
        ProjectFile(root.filePath("temp"), root.filePath("Clipart")).SaveXmlFile(document, projectPath);
    EXPECT_FALSE(status.ok());
    EXPECT_TRUE(hasProblem(status, QString::fromUtf8(c.problem))) << qPrintable(problemsText(status));
    for (const QString& name : c.written)
        EXPECT_TRUE(QFileInfo(work + "/" + name).isFile()) << qPrintable(name);
}

// The obstacles need no file permissions: a plain file keeps a folder of the same name from being
// made, and a folder called Notes.xml cannot be opened for writing. In the first two rows there is
// no work folder at all, so nothing can be listed as written.
INSTANTIATE_TEST_SUITE_P(
    Failures, ProjectWriteFailureTest,
    ::testing::Values(WriteFailureCase{"AFileWhereTheWorkFolderGoes",
                                       "blocked.wbd",
                                       [](const QString& work) { writeFile(work, "a file"); },
                                       nullptr,
                                       "cannot create the work folder",
                                       {}},
                      WriteFailureCase{
                          "NoWorkFolderName", "proj/.wbd", nullptr, nullptr, "no usable work folder name", {}},
                      WriteFailureCase{"AFolderWhereNotesGo",
                                       "lesson.wbd",
                                       [](const QString& work) { QDir().mkpath(work + "/Notes.xml"); },
                                       nullptr,
                                       "cannot write",
                                       {"FreePts.xml", "StrData.dat"}},
                      // A line break would shift every later image index.
                      WriteFailureCase{"ImagePathWithALineBreak",
                                       "lesson.wbd",
                                       nullptr,
                                       [](ProjectDocument& d, const QString& root) {
                                           // The list stores one path per line, so this single
                                           // entry would read back as two, one ending in "a" and
                                           // one being "b.png". StrData.dat is therefore missing
                                           // from the files expected below.
                                           d.images = {root + "/a\nb.png"};
                                           d.imageCount = 1;
                                       },
                                       "holds a line break",
                                       {"Notes.xml", "FreePts.xml"}}));

// Collects the warnings logged under scrivan.io while it lives (GUI thread only, as the writers run).
class IoWarnings {
public:
    // The handler is installed while m_messages is not yet constructed. That works because
    // s_current is set last, and until then handle() touches no member. There is a single
    // s_current, so two of these objects must not live at the same time.
    IoWarnings() : m_previous(qInstallMessageHandler(&IoWarnings::handle)) { s_current = this; }
    // Puts the old handler back first and clears the pointer afterwards, so as long as Qt can
    // still call handle() there is an object to collect into.
    ~IoWarnings() {
        qInstallMessageHandler(m_previous);
        s_current = nullptr;
    }
    // A copy would restore the handler a second time and clear s_current while the first object
    // still lives.
    IoWarnings(const IoWarnings&) = delete;
    IoWarnings& operator=(const IoWarnings&) = delete;

    const QStringList& messages() const { return m_messages; }

private:
    // Static because Qt takes a plain function pointer without user data; s_current is the way
    // back to the object.
    static void handle(QtMsgType type, const QMessageLogContext& context, const QString& message) {
        // The category is a C string, and comparing it with QLatin1String compares the text, not
        // the address. Other categories and other severities are not collected.
        if (s_current && type == QtWarningMsg && context.category == QLatin1String("scrivan.io"))
            s_current->m_messages << message;
        // Messages are passed on whether they were collected or not, so the test log still shows
        // them.
        if (s_current && s_current->m_previous)
            s_current->m_previous(type, context, message);
    }

    static inline IoWarnings* s_current = nullptr;
    QtMessageHandler m_previous;
    QStringList m_messages;
};

// A picture that cannot be copied into the work folder is logged and left out; it is no failed save, since
// such a picture would otherwise block every later save of the document.
struct PictureCopyCase {
    const char* name;
    // Must be set in every row, since the test calls it without checking, unlike the one in
    // WriteFailureCase.
    std::function<void(ProjectDocument&, const QString&)> fill;  // given the test folder
    QStringList copied;                                          // pictures that are still copied along
};

void PrintTo(const PictureCopyCase& c, std::ostream* os) {
    *os << c.name;
}

class ProjectPictureCopyTest : public ::testing::TestWithParam<PictureCopyCase> {};

// Whatever the row adds, the save must return ok, log exactly one warning, copy the good picture
// and record the document in full.
TEST_P(ProjectPictureCopyTest, IsPassedOverAndTheSaveSucceeds) {
    const PictureCopyCase& c = GetParam();
    // Installed before the save, so that its warnings are caught; the single expected one stands
    // for the single bad picture of the row.
    IoWarnings warnings;
    QTemporaryDir root;
    ASSERT_TRUE(root.isValid());
    const QString projectPath = root.filePath("lesson.wbd");
    const QString work = ProjectFile::workFolderOf(projectPath);
    ProjectDocument document = whiteBoardDocument();
    // One good picture beside the failing one: it must still travel.
    writeFile(root.filePath("temp/good.png"), "picture");
    document.images = {root.filePath("temp/good.png")};
    document.imageCount = 1;
    // Runs after the good picture is in place, so a row can append its bad one behind it.
    c.fill(document, root.path());

    const ProjectStatus status =
        ProjectFile(root.filePath("temp"), root.filePath("Clipart")).SaveXmlFile(document, projectPath);
    EXPECT_TRUE(status.ok()) << qPrintable(problemsText(status));
    EXPECT_EQ(warnings.messages().size(), 1) << qPrintable(warnings.messages().join(QStringLiteral(" | ")));
    // The document has no objects, so no ED or EM file belongs here. As the whole listing is
    // compared, a half-written or misnamed picture fails the test too.
    QStringList expected = {"FreePts.xml", "Notes.xml", "StrData.dat"};
    expected += c.copied;
    // The lists are compared element by element, so the order in which a row names its pictures
    // must not matter.
    expected.sort();
    EXPECT_EQ(entriesOf(work), expected);
    // Matters for the background named FreePts.xml: had it been copied, the file would hold the
    // picture's bytes and not the stroke list, while the folder listing would look the same.
    EXPECT_TRUE(readFile(work + "/FreePts.xml").contains("<FreePenPoints")) << "a format file was overwritten";
    // Every note and every image entry is still recorded, the failing ones included.
    const QByteArray notesXml = readFile(work + "/Notes.xml");
    for (const NoteData& n : std::as_const(document.notes))
        EXPECT_TRUE(notesXml.contains("Create=\"" + n.Create.toUtf8() + "\"")) << qPrintable(n.Create);
    // Rebuilds the expected file from the document, entries in order and the missing picture
    // included. Objects refer to images by position, so leaving one out would make later indices
    // point to the wrong picture.
    QByteArray lines;
    for (const QString& entry : std::as_const(document.images))
        lines += entry.toLocal8Bit() + '\n';
    EXPECT_EQ(readFile(work + "/StrData.dat"), lines);
}

INSTANTIATE_TEST_SUITE_P(Cases, ProjectPictureCopyTest,
                         ::testing::Values(PictureCopyCase{"MissingPicture",
                                                           [](ProjectDocument& d, const QString& root) {
                                                               // The file is never created. The count is raised
                                                               // along with the list, since the two are kept in
                                                               // step by hand.
                                                               d.images.append(root + "/temp/gone.png");
                                                               d.imageCount = 2;
                                                           },
                                                           {"good.png"}},
                                           PictureCopyCase{"MissingBackground",
                                                           [](ProjectDocument& d, const QString& root) {
                                                               NoteData image;
                                                               image.Type = 2;
                                                               image.Name = QStringLiteral("shot.png");
                                                               image.Create = QStringLiteral("N2");
                                                               // Nothing is written at this path, so the copy has
                                                               // no source.
                                                               image.Path = root + "/temp/shot.png";
                                                               d.notes.append(image);
                                                           },
                                                           {"good.png"}},
                                           // The clip-art dialog's background button pressed before a picture was
                                           // chosen leaves the note naming the category folder.
                                           PictureCopyCase{"BackgroundIsAFolder",
                                                           [](ProjectDocument& d, const QString& root) {
                                                               // The folder really exists, so the row is about a
                                                               // path that leads to something that is no file, not
                                                               // about a missing one.
                                                               QDir().mkpath(root + "/Clipart/Nature");
                                                               // Changes the existing note instead of adding one,
                                                               // so the saved notes still hold just N1.
                                                               d.notes[0].Type = 2;
                                                               d.notes[0].Path = root + "/Clipart/Nature/";
                                                           },
                                                           {"good.png"}},
                                           // A picture named like one of the format's files would take its place.
                                           PictureCopyCase{"BackgroundNamedLikeAFormatFile",
                                                           [](ProjectDocument& d, const QString& root) {
                                                               // The source exists and can be read, which leaves
                                                               // the target name as the only reason to pass the
                                                               // picture over.
                                                               writeFile(root + "/pic.png", "picture");
                                                               NoteData image;
                                                               image.Type = 2;
                                                               image.Name = QStringLiteral("FreePts.xml");
                                                               image.Create = QStringLiteral("N2");
                                                               image.Path = root + "/pic.png";
                                                               d.notes.append(image);
                                                           },
                                                           {"good.png"}}),
                         [](const ::testing::TestParamInfo<PictureCopyCase>& info) {
                             // Puts the row's name into the test name. GoogleTest accepts only
                             // letters, digits and underscores there, and the names must differ
                             // within the suite.
                             return std::string(info.param.name);
                         });

// Writes past `bytes` fail while it lives (EFBIG), as on a disk that has filled up.
class FileSizeLimit {
public:
    explicit FileSizeLimit(rlim_t bytes) : m_signal(std::signal(SIGXFSZ, SIG_IGN)) {
        ::getrlimit(RLIMIT_FSIZE, &m_previous);
        rlimit limit = m_previous;
        limit.rlim_cur = bytes;
        m_set = ::setrlimit(RLIMIT_FSIZE, &limit) == 0;
    }
    ~FileSizeLimit() {
        ::setrlimit(RLIMIT_FSIZE, &m_previous);
        std::signal(SIGXFSZ, m_signal);
    }
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;
    bool isSet() const { return m_set; }

private:
    void (*m_signal)(int);
    rlimit m_previous{};
    bool m_set = false;
};

// A picture that is there but cannot be copied along (the disk filled up) fails the save: the project
// would open without it, and the save would have said nothing.
TEST(ProjectDamage, APictureWhoseCopyFailsFailsTheSave) {
    constexpr rlim_t kLimit = 64 * 1024;
    const QByteArray picture(4 * kLimit, 'p');
    const struct {
        const char* what;
        std::function<void(ProjectDocument&, const QString&)> fill;
    } cases[] = {
        {"a picture of the image list",
         [](ProjectDocument& d, const QString& picturePath) {
             d.images = {picturePath};
             d.imageCount = 1;
         }},
        {"a note's background",
         [](ProjectDocument& d, const QString& picturePath) {
             NoteData image;
             image.Type = 2;
             image.Name = QStringLiteral("big.png");
             image.Create = QStringLiteral("N2");
             image.Path = picturePath;
             d.notes.append(image);
         }},
    };
    for (const auto& c : cases) {
        QTemporaryDir root;
        ASSERT_TRUE(root.isValid());
        const QString picturePath = root.filePath("temp/big.png");
        writeFile(picturePath, picture);
        ProjectDocument document = whiteBoardDocument();
        c.fill(document, picturePath);
        ProjectStatus status;
        {
            FileSizeLimit full(kLimit);
            ASSERT_TRUE(full.isSet());
            status = ProjectFile(root.filePath("temp"), root.filePath("Clipart"))
                         .SaveXmlFile(document, root.filePath("lesson.wbd"));
        }
        EXPECT_FALSE(status.ok()) << c.what;
        EXPECT_TRUE(hasProblem(status, "big.png")) << c.what << ": " << qPrintable(problemsText(status));
    }
}

}  // namespace
