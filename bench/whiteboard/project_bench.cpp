// Saving, opening and replaying whiteboard lessons, with the figures that tell whether the board stays
// usable: the longest stall of the event loop while a lesson saves, the save's time against a plain
// write of the same bytes, the time until an opened lesson shows its first note, the replay of a
// crowded note, and the peak memory of a save and open and of a crafted file of long jumps.
//
// The full sizes (notes of 200 strokes of 500 points, a crafted stroke of 1.6 million jumps) take minutes
// and gigabytes; they run with SCRIVAN_BENCH_FULL=1. Without it every stroke has 50 points and the crafted
// stroke 100,000, so one short run stays within seconds. The sizes used are printed as counters.

#include <chrono>
#include <cstdio>
#include <fcntl.h>
#include <memory>
#include <random>
#include <unistd.h>

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QImage>
#include <QTemporaryDir>
#include <QTimer>

#include <benchmark/benchmark.h>

#include "platform/notify/localcenter.h"
#include "whiteboard/project/projectarchive.h"
#include "whiteboard/project/projectfile.h"
#include "whiteboard/view/boardstate.h"
#include "whiteboard/view/objecteditor.h"
#include "whiteboard/view/viewhost.h"
#include "whiteboard/window/dialog.h"
#include "whiteboard/window/projectstore.h"

// The window's private state, as the tests reach it.
class NotesProbe {
public:
    static BoardState& board(Dialog& w) { return w.Board; }
    static NoteBook& notes(Dialog& w) { return w.Notes; }
    static QVector<QString>& images(Dialog& w) { return w.ImageList; }
    static int& imageCount(Dialog& w) { return w.ImageCount; }
    static QString tempPath(Dialog& w) { return w.Config.folders().TempPath; }
    static ProjectStore& store(Dialog& w) { return w.projectStore(); }
    static ProjectDocument document(Dialog& w) { return w.currentDocument(); }
};

namespace {

constexpr int kStrokesPerNote = 200;
constexpr int kPictures = 5;
constexpr QSize kCanvas(1920, 1080);

bool fullSize() {
    return qEnvironmentVariableIntValue("SCRIVAN_BENCH_FULL") != 0;
}
int pointsPerStroke() {
    return fullSize() ? 500 : 50;
}

qint64 statusKb(const char* field) {
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith(field))
            return line.mid(int(qstrlen(field))).trimmed().split(' ').first().toLongLong();
    }
    return 0;
}
// Sets the peak resident size back to the current one, so that the next peak is this run's own.
void resetPeak() {
    QFile clear(QStringLiteral("/proc/self/clear_refs"));
    if (clear.open(QIODevice::WriteOnly))
        clear.write("5");
}

QString stamp(int note) {
    return QStringLiteral("20240303101500%1").arg(note, 3, 10, QLatin1Char('0'));
}

// One stroke of `points` samples, a random walk of small steps inside the canvas.
QVector<FreePenPoints> walk(std::mt19937& random, int eventId, int points) {
    std::uniform_int_distribution<int> step(-6, 6);
    QVector<FreePenPoints> samples;
    samples.reserve(points);
    QPoint at(100 + int(random() % 1700), 100 + int(random() % 900));
    for (int i = 0; i < points; ++i) {
        at += QPoint(step(random), step(random));
        at.setX(qBound(0, at.x(), kCanvas.width() - 1));
        at.setY(qBound(0, at.y(), kCanvas.height() - 1));
        FreePenPoints s;
        s.EventID = quint16(eventId);
        s.oP = at;
        s.MouseAction = i == 0 ? mobDown : (i + 1 == points ? mobUp : mobMove);
        samples.append(s);
    }
    return samples;
}

void addObject(ProjectDocument& d, int pointer, ToolKind kind, const QString& note, QPoint from, QPoint to,
               quint16 strData = kNoImage) {
    const int id = int(d.masters[pointer].size());
    EventMaster m;
    m.EventID = quint16(id);
    m.TEventKind = kind;
    m.StrData = strData;
    m.TouchIndex = quint16(pointer);
    m.NoteName = note;
    d.masters[pointer].append(m);
    EventDetail e;
    e.EventID = quint16(id);
    e.osP = e.msP = from;
    e.oeP = e.meP = to;
    e.PenColor = QColor(20, 40, 200);
    e.PenWidth = 2;
    e.Transparent = 255;
    e.NoteWidth = quint16(kCanvas.width());
    e.NoteHeight = quint16(kCanvas.height());
    d.details[pointer].append(e);
    d.nextEventId[pointer] = id + 1;
}

// A lesson of `notes` white-board notes of 200 strokes each, and five pictures on the first note.
ProjectDocument lesson(int notes, const QString& tempFolder, const QString& paperFolder) {
    std::mt19937 random(17);
    ProjectDocument d;
    for (int n = 0; n < notes; ++n) {
        NoteData note;
        note.Type = 1;
        note.Name = QStringLiteral("WhiteBoard");
        note.Create = stamp(n);
        note.Path = paperFolder + QStringLiteral("WhiteBoard.png");
        d.notes.append(note);
        for (int s = 0; s < kStrokesPerNote; ++s) {
            // Spread over the four pointers, as a class with three pens draws.
            const int pointer = s % kPointerCount;
            const int id = int(d.masters[pointer].size());
            addObject(d, pointer, ekFree, note.Create, {}, {});
            d.freePens.insert(MakeObjectKey(pointer, id), walk(random, id, pointsPerStroke()));
        }
    }
    for (int p = 0; p < kPictures; ++p) {
        QImage picture(400, 300, QImage::Format_RGB32);
        picture.fill(QColor::fromHsv(p * 60, 200, 220));
        const QString path = tempFolder + QStringLiteral("Obj_image_bench%1.png").arg(p);
        picture.save(path);
        d.images.append(path);
        addObject(d, 0, ekImage, stamp(0), {100 + 50 * p, 100}, {500 + 50 * p, 400}, quint16(p));
    }
    d.imageCount = kPictures;
    return d;
}

// The bytes a save writes before packing: what a plain write is compared with.
qint64 workFolderBytes(const ProjectDocument& d, const QString& tempFolder) {
    QTemporaryDir staging(tempFolder + QStringLiteral("bench-XXXXXX"));
    ProjectFile(tempFolder, QString()).SaveXmlFile(d, staging.filePath(QStringLiteral("size.wbd")));
    qint64 total = 0;
    for (const QFileInfo& f : QDir(staging.filePath(QStringLiteral("size"))).entryInfoList(QDir::Files))
        total += f.size();
    return total;
}

double rawWriteSeconds(const QString& path, qint64 bytes) {
    const QByteArray chunk(1 << 20, 'x');
    QElapsedTimer clock;
    clock.start();
    const int fd = ::open(QFile::encodeName(path).constData(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    for (qint64 left = bytes; left > 0; left -= chunk.size())
        if (::write(fd, chunk.constData(), size_t(qMin<qint64>(left, chunk.size()))) < 0)
            break;
    ::fsync(fd);
    ::close(fd);
    const double seconds = clock.nsecsElapsed() / 1e9;
    QFile::remove(path);
    return seconds;
}

// The whiteboard window, started once: the open and the memory figures use it. Closed by main before
// the application object goes.
std::unique_ptr<notify::LocalCenter> g_center;
std::unique_ptr<Dialog> g_window;

Dialog& window() {
    if (!g_window) {
        g_center = std::make_unique<notify::LocalCenter>();
        g_window = std::make_unique<Dialog>(*g_center);
        g_window->InitDialog();
        g_window->show();
        QCoreApplication::processEvents();
    }
    return *g_window;
}

QString paperFolder() {
    return QCoreApplication::applicationDirPath() + QStringLiteral("/Paper/");
}

// Save of 1, 10 and 50 notes on the worker: the longest gap between ticks of the GUI thread's 1 ms timer
// while it runs, and its time against a plain write of the work folder's bytes.
void BM_SaveStall(benchmark::State& state) {
    const int notes = int(state.range(0));
    QTemporaryDir dir;
    const QString temp = dir.filePath(QStringLiteral("temp/"));
    QDir().mkpath(temp);
    const ProjectDocument document = lesson(notes, temp, paperFolder());
    const qint64 bytes = workFolderBytes(document, temp);
    ProjectStore store(temp, QString());
    double worstStallMs = 0;
    double saveSeconds = 0;
    for (auto _ : state) {
        QElapsedTimer sinceTick;
        double stall = 0;
        QTimer tick;
        tick.setInterval(1);
        QObject::connect(&tick, &QTimer::timeout, [&] {
            stall = qMax(stall, sinceTick.nsecsElapsed() / 1e6);
            sinceTick.restart();
        });
        QEventLoop loop;
        bool ok = false;
        QObject::connect(&store, &ProjectStore::saveFinished, &loop, [&](const QString&, bool saved, const QString&) {
            ok = saved;
            loop.quit();
        });
        QElapsedTimer clock;
        clock.start();
        sinceTick.start();
        tick.start();
        // What the window does on the GUI thread: take the copy, start the worker.
        store.startSave(ProjectDocument(document), dir.filePath(QStringLiteral("lesson.wbd")));
        stall = qMax(stall, sinceTick.nsecsElapsed() / 1e6);
        loop.exec();
        saveSeconds = clock.nsecsElapsed() / 1e9;
        tick.stop();
        if (!ok)
            state.SkipWithError("the save failed");
        worstStallMs = qMax(worstStallMs, stall);
    }
    const double raw = rawWriteSeconds(dir.filePath(QStringLiteral("raw.bin")), bytes);
    state.counters["points_per_stroke"] = pointsPerStroke();
    state.counters["work_MB"] = double(bytes) / 1e6;
    state.counters["archive_MB"] = double(QFileInfo(dir.filePath(QStringLiteral("lesson.wbd"))).size()) / 1e6;
    state.counters["longest_stall_ms"] = worstStallMs;
    state.counters["save_s"] = saveSeconds;
    state.counters["raw_write_s"] = raw;
    state.counters["save_vs_raw_x"] = raw > 0 ? saveSeconds / raw : 0;
}
BENCHMARK(BM_SaveStall)->Arg(1)->Arg(10)->Arg(50)->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);

// Open of 10 notes in the window: the time until the first note is shown (the others are drawn when they
// are first shown), and then what drawing all the others takes.
void BM_OpenFirstNote(benchmark::State& state) {
    Dialog& w = window();
    QTemporaryDir dir;
    const QString temp = NotesProbe::tempPath(w);
    const QString path = dir.filePath(QStringLiteral("ten.wbd"));
    {
        const ProjectDocument document = lesson(int(state.range(0)), temp, paperFolder());
        const ProjectStatus saved = ProjectStore::saveProject(document, path, temp, QString());
        if (!saved.ok())
            state.SkipWithError("the lesson could not be saved");
    }
    double firstNote = 0;
    double others = 0;
    for (auto _ : state) {
        NotesProbe::board(w).modified = false;
        QElapsedTimer clock;
        clock.start();
        w.OpenWBDFile(path);
        firstNote = clock.nsecsElapsed() / 1e6;
        clock.restart();
        NotesProbe::notes(w).renderPendingPages();
        others = clock.nsecsElapsed() / 1e6;
        if (NotesProbe::notes(w).notes().size() != state.range(0))
            state.SkipWithError("the lesson did not open whole");
    }
    state.counters["points_per_stroke"] = pointsPerStroke();
    state.counters["first_note_ms"] = firstNote;
    state.counters["other_notes_ms"] = others;
}
BENCHMARK(BM_OpenFirstNote)->Arg(10)->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);

// A host for the editor alone: one white-board note.
class BenchHost : public ViewHost {
public:
    explicit BenchHost(QImage background) : m_background(std::move(background)) {}
    QString currentNoteCreate() const override { return stamp(0); }
    void setCurrentPageImage(const QImage&) override {}
    QImage backgroundImage() const override { return m_background; }
    const QVector<QString>& imageList() const override { return m_images; }
    bool subBtnShown() const override { return false; }
    QRect subBtnArea() const override { return {}; }
    void ClearSubButton() override {}
    void focusMainBar() override {}
    void setWindowCursor(Qt::CursorShape) override {}
    void DrawNoteCountText(bool) override {}
    void CreateAreaCaptureImage(int) override {}

private:
    QImage m_background;
    QVector<QString> m_images;
};

// The replay of one note of 1,000 or 10,000 strokes of 500 points.
void BM_Replay(benchmark::State& state) {
    const int strokes = int(state.range(0));
    const int points = fullSize() ? 500 : 50;
    QImage background(kCanvas, QImage::Format_RGB32);
    background.fill(Qt::white);
    BenchHost host(background);
    BoardState board;
    board.canvas.canvas() = background;
    board.pointers[0].smoother = std::make_unique<USpline>();
    board.pointers[0].smoother->InitInput();
    std::mt19937 random(5);
    for (int s = 0; s < strokes; ++s) {
        EventMaster m;
        m.EventID = quint16(s);
        m.TEventKind = ekFree;
        m.NoteName = stamp(0);
        board.pointers[0].masters.append(m);
        EventDetail e;
        e.EventID = quint16(s);
        e.PenColor = Qt::black;
        e.PenWidth = 2;
        board.pointers[0].details.append(e);
        board.freePenMap.insert(MakeObjectKey(0, s), walk(random, s, points));
    }
    int repaints = 0;
    QObject::connect(&board.canvas, &DrawingCanvas::repaintRequested, [&repaints](const QRect&) { ++repaints; });
    ObjectEditor editor(board, host);
    for (auto _ : state) {
        repaints = 0;
        editor.RedrawFromEventData(true);
    }
    state.counters["points_per_stroke"] = points;
    state.counters["repaint_requests"] = repaints;
}
BENCHMARK(BM_Replay)->Arg(1000)->Arg(10000)->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);

// A save and an open of 50 notes in the window: the peak resident size as a multiple of the window's
// with an empty lesson.
void BM_RoundTripPeakMemory(benchmark::State& state) {
    Dialog& w = window();
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("fifty.wbd"));
    NotesProbe::board(w).modified = false;
    w.OptNewLecture();
    QCoreApplication::processEvents();
    const double emptyKb = double(statusKb("VmRSS:"));
    double peakKb = 0;
    for (auto _ : state) {
        resetPeak();
        {
            ProjectDocument d = lesson(int(state.range(0)), NotesProbe::tempPath(w), paperFolder());
            BoardState& board = NotesProbe::board(w);
            for (int p = 0; p < kPointerCount; ++p) {
                board.pointers[p].masters = d.masters[p];
                board.pointers[p].details = d.details[p];
                board.pointers[p].nextEventId = d.nextEventId[p];
            }
            board.freePenMap = d.freePens;
            NotesProbe::notes(w).notes() = d.notes;
            NotesProbe::images(w) = d.images;
            NotesProbe::imageCount(w) = d.imageCount;
        }
        if (!NotesProbe::store(w).startSave(NotesProbe::document(w), path) || !NotesProbe::store(w).waitForSave())
            state.SkipWithError("the save failed");
        NotesProbe::board(w).modified = false;
        w.OpenWBDFile(path);
        if (NotesProbe::notes(w).notes().size() != state.range(0))
            state.SkipWithError("the lesson did not open whole");
        peakKb = double(statusKb("VmHWM:"));
    }
    NotesProbe::board(w).modified = false;
    w.OptNewLecture();
    state.counters["points_per_stroke"] = pointsPerStroke();
    state.counters["empty_window_MB"] = emptyKb / 1024;
    state.counters["peak_MB"] = peakKb / 1024;
    state.counters["peak_vs_empty_x"] = emptyKb > 0 ? peakKb / emptyKb : 0;
}
BENCHMARK(BM_RoundTripPeakMemory)->Arg(50)->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);

// A small file holding one stroke of long jumps across the board, opened in the window: its peak memory.
// The argument is the stroke's alpha: a translucent stroke (the highlighter's) is drawn another way.
void BM_CraftedLongJumps(benchmark::State& state) {
    Dialog& w = window();
    const int samples = fullSize() ? 1'600'000 : 100'000;
    const int alpha = int(state.range(0));
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("jumps.wbd"));
    {
        ProjectDocument d;
        NoteData note;
        note.Type = 1;
        note.Name = QStringLiteral("WhiteBoard");
        note.Create = stamp(0);
        note.Path = paperFolder() + QStringLiteral("WhiteBoard.png");
        d.notes.append(note);
        addObject(d, 0, ekFree, note.Create, {}, {});
        d.details[0][0].PenColor.setAlpha(alpha);
        d.details[0][0].Transparent = quint16(alpha);
        QVector<FreePenPoints> jumps(samples);
        for (int i = 0; i < samples; ++i) {
            jumps[i].oP = i % 2 ? QPoint(kCanvas.width() - 1, kCanvas.height() - 1) : QPoint(0, 0);
            jumps[i].MouseAction = i == 0 ? mobDown : (i + 1 == samples ? mobUp : mobMove);
        }
        d.freePens.insert(MakeObjectKey(0, 0), jumps);
        if (!ProjectStore::saveProject(d, path, NotesProbe::tempPath(w), QString()).ok())
            state.SkipWithError("the crafted file could not be made");
    }
    double peakKb = 0;
    double baseKb = 0;
    for (auto _ : state) {
        NotesProbe::board(w).modified = false;
        w.OptNewLecture();
        QCoreApplication::processEvents();
        baseKb = double(statusKb("VmRSS:"));
        resetPeak();
        w.OpenWBDFile(path);
        peakKb = double(statusKb("VmHWM:"));
    }
    state.counters["samples"] = samples;
    state.counters["alpha"] = alpha;
    state.counters["file_MB"] = double(QFileInfo(path).size()) / 1e6;
    state.counters["before_open_MB"] = baseKb / 1024;
    state.counters["peak_MB"] = peakKb / 1024;
}
BENCHMARK(BM_CraftedLongJumps)->Arg(255)->Arg(127)->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    if (qgetenv("QT_QPA_PLATFORM").isEmpty())
        qputenv("QT_QPA_PLATFORM", "offscreen");
    if (qgetenv("QT_LOGGING_RULES").isEmpty())
        qputenv("QT_LOGGING_RULES", "*.debug=false;scrivan.*.info=false;scrivan.link.info=false");
    // A home, config and cache folder of this run's own: the window writes its settings and temp files.
    QTemporaryDir home;
    for (const char* variable : {"HOME", "XDG_CONFIG_HOME", "XDG_CACHE_HOME", "XDG_DATA_HOME"})
        qputenv(variable, home.path().toUtf8());
    QApplication app(argc, argv);
    QApplication::setQuitOnLastWindowClosed(false);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    if (g_window) {
        NotesProbe::board(*g_window).modified = false;
        g_window->close();
        g_window.reset();
    }
    return 0;
}
