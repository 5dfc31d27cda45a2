// Image objects and the two screen captures, through the started window: pictures written into real
// files in a temporary folder are inserted and land as PNG copies in the run's temp folder, in the image
// list and as ekImage records; the captures grab the (offscreen) screen, and the area capture is driven
// with a pen's press, move and release and answered through the real question box.

#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QPainter>
#include <QRegularExpression>
#include <QScreen>
#include <QTemporaryDir>

#include "tests/whiteboard/window/capturefixture.h"

namespace {

QString writePicture(const QTemporaryDir& dir, const QString& name, QSize size, QColor colour) {
    QImage picture(size, QImage::Format_RGB32);
    picture.fill(colour);
    const QString path = dir.filePath(name);
    EXPECT_TRUE(picture.save(path)) << "fixture picture not written: " << path.toStdString();
    return path;
}

// The centring rule: halves by whole-number division.
QPoint centredStart(QSize window, QSize picture) {
    return {window.width() / 2 - picture.width() / 2, window.height() / 2 - picture.height() / 2};
}
QPoint centredEnd(QSize window, QSize picture) {
    return {window.width() / 2 + picture.width() / 2, window.height() / 2 + picture.height() / 2};
}

class ImagesTest : public StartedWindow {
protected:
    BoardState& board() { return CaptureProbe::board(*window); }
    QSize windowSize() { return CaptureProbe::windowSize(*window); }

    QImage withoutCounter(QImage page) {
        QPainter painter(&page);
        painter.fillRect(CaptureProbe::counterBox(*window).adjusted(-10, -10, 10, 10), Qt::magenta);
        return page;
    }

    // Drags pointer `pointer` from a to b and answers the question of the release.
    void dragAndAnswer(int pointer, QPoint a, QPoint b, QMessageBox::StandardButton answer) {
        answerNextBox(answer);
        window->MousePressOpt(pointer, a);
        window->MouseMoveOpt(pointer, b);
        window->MouseReleaseOpt(pointer, b);
    }

    // Enters window mode and starts an area capture, as the tray menu does.
    void startAreaCapture() {
        window->OptWinBtn();
        window->OptRectCapture();
        ASSERT_EQ(board().currentTool, ekImage) << "the grab was not kept";
    }

    QTemporaryDir files;
};

TEST_F(ImagesTest, InsertedPictureBecomesCentredSelectedImageObject) {
    const QSize area = windowSize();
    ASSERT_GT(area.width(), 200);
    // Smaller than the window, odd sizes so that the halves truncate.
    const struct {
        QSize size;
        QColor colour;
    } cases[] = {{{101, 61}, Qt::red}, {{40, 33}, Qt::blue}};

    for (int i = 0; i < 2; ++i) {
        const QString source = writePicture(files, QStringLiteral("pic%1.bmp").arg(i), cases[i].size, cases[i].colour);
        window->InsertClipArtImage(source);

        const QVector<QString>& list = window->imageList();
        ASSERT_EQ(list.size(), i + 1);
        EXPECT_EQ(CaptureProbe::imageCount(*window), i + 1);
        const QFileInfo copy(list[i]);
        EXPECT_EQ(copy.absolutePath() + "/", CaptureProbe::tempPath(*window));
        EXPECT_TRUE(QRegularExpression(QStringLiteral("^Obj_image\\d{17}\\.png$")).match(copy.fileName()).hasMatch())
            << copy.fileName().toStdString();
        const QImage saved(list[i], "PNG");
        ASSERT_FALSE(saved.isNull()) << "no PNG copy in the temp folder";
        EXPECT_EQ(saved.size(), cases[i].size);

        const PointerTrack& mouse = board().pointers[0];
        ASSERT_EQ(mouse.masters.size(), i + 1);
        EXPECT_EQ(mouse.masters[i].TEventKind, ekImage);
        EXPECT_EQ(mouse.masters[i].StrData, i);
        EXPECT_EQ(mouse.details[i].osP, centredStart(area, cases[i].size));
        EXPECT_EQ(mouse.details[i].oeP, centredEnd(area, cases[i].size));
        EXPECT_TRUE(board().modified);

        // The new object alone is selected, with the selection tool.
        EXPECT_EQ(board().currentTool, ekSelect);
        EXPECT_EQ(board().selectKeys, QStringList{QStringLiteral("0-%1").arg(i)});
        const QPoint middle =
            centredStart(area, cases[i].size) + QPoint(cases[i].size.width() / 2, cases[i].size.height() / 2);
        EXPECT_EQ(board().canvas.canvas().pixelColor(middle), cases[i].colour);
    }
    EXPECT_NE(window->imageList()[0], window->imageList()[1]);
}

TEST_F(ImagesTest, PictureLargerThanWindowIsFittedInside) {
    const QSize area = windowSize();
    const QSize big(area.width() * 2, area.height() / 2);
    window->InsertClipArtImage(writePicture(files, QStringLiteral("wide.png"), big, Qt::darkGreen));

    ASSERT_EQ(window->imageList().size(), 1);
    const QSize saved = QImage(window->imageList()[0]).size();
    EXPECT_LE(saved.width(), area.width());
    EXPECT_LE(saved.height(), area.height());
    const EventDetail& detail = board().pointers[0].details.at(0);
    EXPECT_EQ(detail.osP, centredStart(area, saved));
    EXPECT_EQ(detail.oeP, centredEnd(area, saved));
}

TEST_F(ImagesTest, UnreadablePictureGivesNoObject) {
    const QString notAPicture = files.filePath(QStringLiteral("broken.png"));
    QFile file(notAPicture);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("not a picture");
    file.close();

    board().currentTool = ekRect;
    window->InsertClipArtImage(notAPicture);
    EXPECT_TRUE(window->imageList().isEmpty());
    EXPECT_EQ(CaptureProbe::imageCount(*window), 0);
    EXPECT_TRUE(board().pointers[0].masters.isEmpty());
    // Not ekImage: the next release on the page would otherwise ask about an area capture.
    EXPECT_EQ(board().currentTool, ekRect);
    EXPECT_TRUE(QDir(CaptureProbe::tempPath(*window)).entryList({QStringLiteral("Obj_image*")}).isEmpty());
}

TEST_F(ImagesTest, WholeScreenCaptureBecomesImageNoteAfterCurrent) {
    window->OptWinBtn();
    ASSERT_FALSE(window->isVisible());
    window->OptAllCapture();

    EXPECT_TRUE(window->isVisible());
    EXPECT_FALSE(CaptureProbe::trayIcon(*window)->isVisible());
    const QString temp = CaptureProbe::tempPath(*window);
    const QStringList grabs = QDir(temp).entryList({QStringLiteral("screen_*.png")});
    ASSERT_EQ(grabs.size(), 1);
    EXPECT_EQ(QImage(temp + grabs[0]).size(), QGuiApplication::primaryScreen()->size())
        << "with one screen the whole desktop is that screen";

    const NoteData& current = CaptureProbe::currentNote(*window);
    EXPECT_EQ(current.Type, 2);
    EXPECT_EQ(current.Path, temp + grabs[0]);
    EXPECT_EQ(current.Name + ".png", grabs[0]);
    EXPECT_EQ(CaptureProbe::noteCount(*window), 2);
    EXPECT_EQ(CaptureProbe::currentNoteIndex(*window), 1);
    // A screen grab is a note, not an object.
    EXPECT_TRUE(window->imageList().isEmpty());

    ASSERT_TRUE(driver.waitFor(3));
    EXPECT_EQ(statuses(), (std::vector<std::u16string>{u"Daroro", u"Window", u"Daroro"}));
}

TEST_F(ImagesTest, LoadedPictureBecomesNoteOrObject) {
    const QString source = writePicture(files, QStringLiteral("holiday.png"), {64, 48}, Qt::darkCyan);
    const QString copy = CaptureProbe::tempPath(*window) + QStringLiteral("holiday.png");

    // Yes: a new image note after the current one, its background a copy in the temp folder.
    answerNextFileDialog(source);
    answerNextBox(QMessageBox::Yes);
    CaptureProbe::OptLoadImage(*window);
    EXPECT_EQ(CaptureProbe::noteCount(*window), 2);
    EXPECT_EQ(CaptureProbe::currentNoteIndex(*window), 1);
    EXPECT_EQ(CaptureProbe::currentNote(*window).Name, QStringLiteral("holiday.png"));
    EXPECT_EQ(CaptureProbe::currentNote(*window).Type, 2);
    EXPECT_EQ(CaptureProbe::currentNote(*window).Path, copy);
    EXPECT_EQ(QImage(copy).size(), QSize(64, 48));
    EXPECT_TRUE(window->imageList().isEmpty());

    // No: an object on the current note, from the picture itself.
    answerNextFileDialog(source);
    answerNextBox(QMessageBox::No);
    CaptureProbe::OptLoadImage(*window);
    EXPECT_EQ(CaptureProbe::noteCount(*window), 2);
    ASSERT_EQ(window->imageList().size(), 1);
    ASSERT_EQ(board().pointers[0].masters.size(), 1);
    EXPECT_EQ(board().pointers[0].masters[0].NoteName, CaptureProbe::currentNote(*window).Create);
    EXPECT_EQ(board().currentTool, ekSelect);

    // Cancel: nothing.
    answerNextFileDialog(source);
    answerNextBox(QMessageBox::Cancel);
    CaptureProbe::OptLoadImage(*window);
    EXPECT_EQ(CaptureProbe::noteCount(*window), 2);
    EXPECT_EQ(window->imageList().size(), 1);
}

TEST_F(ImagesTest, GrabThatCannotBeSavedStillShowsWindowAndPostsDaroro) {
    // Without its temp folder the window cannot write the grab.
    ASSERT_TRUE(QDir(CaptureProbe::tempPath(*window)).removeRecursively());
    auto* mainbar = window->findChild<QWidget*>(QStringLiteral("mainbar"));
    ASSERT_NE(mainbar, nullptr);

    window->OptWinBtn();
    window->OptAllCapture();
    EXPECT_TRUE(window->isVisible());
    EXPECT_EQ(CaptureProbe::noteCount(*window), 1) << "no note without a grab";

    window->OptWinBtn();
    window->OptRectCapture();
    EXPECT_TRUE(window->isVisible());
    EXPECT_EQ(board().currentTool, ekFree) << "no area capture without a grab";
    EXPECT_TRUE(mainbar->isVisible());

    ASSERT_TRUE(driver.waitFor(5));
    EXPECT_EQ(statuses(), (std::vector<std::u16string>{u"Daroro", u"Window", u"Daroro", u"Window", u"Daroro"}));
}

// The answers given at each release, and the pieces expected.
struct AreaCase {
    const char* name;
    std::vector<std::pair<QRect, QMessageBox::StandardButton>> drags;  // from top-left to bottom-right
    std::vector<QSize> pieces;
};

void PrintTo(const AreaCase& c, std::ostream* os) {
    *os << c.name;
}

class AreaCaptureTest : public ImagesTest, public ::testing::WithParamInterface<AreaCase> {};

TEST_P(AreaCaptureTest, ReleasesChooseAreasAndTheLastAnswerDecides) {
    const AreaCase& c = GetParam();
    // Something on the page, to see that a finished or discarded capture shows the note again.
    window->MousePressOpt(0, {30, 30});
    window->MouseMoveOpt(0, {120, 90});
    window->MouseReleaseOpt(0, {120, 90});
    const QImage pageBefore = board().canvas.canvas();
    const qsizetype objectsBefore = board().pointers[0].masters.size();

    startAreaCapture();
    auto* mainbar = window->findChild<QWidget*>(QStringLiteral("mainbar"));
    ASSERT_NE(mainbar, nullptr);
    EXPECT_FALSE(mainbar->isVisible()) << "the toolbar stays while areas are chosen";
    const int pen = 2;
    for (const auto& [rect, answer] : c.drags)
        dragAndAnswer(pen, rect.topLeft(), rect.bottomRight(), answer);

    EXPECT_TRUE(mainbar->isVisible());
    const QVector<QString>& list = window->imageList();
    ASSERT_EQ(list.size(), qsizetype(c.pieces.size()));
    const PointerTrack& track = board().pointers[pen];
    ASSERT_EQ(track.masters.size(), qsizetype(c.pieces.size()));
    QString stamp;
    for (int n = 0; n < int(c.pieces.size()); ++n) {
        const QRegularExpressionMatch m = QRegularExpression(QStringLiteral("^Obj_image_%1(\\d{17})\\.png$").arg(n))
                                              .match(QFileInfo(list[n]).fileName());
        ASSERT_TRUE(m.hasMatch()) << list[n].toStdString();
        if (n == 0)
            stamp = m.captured(1);
        EXPECT_EQ(m.captured(1), stamp) << "one time stamp for all pieces";
        EXPECT_EQ(QImage(list[n]).size(), c.pieces[n]);
        EXPECT_EQ(track.masters[n].TEventKind, ekImage);
        EXPECT_EQ(track.masters[n].StrData, n);
        EXPECT_EQ(track.details[n].osP, centredStart(windowSize(), c.pieces[n]));
        EXPECT_EQ(track.details[n].oeP, centredEnd(windowSize(), c.pieces[n]));
    }
    EXPECT_EQ(board().pointers[0].masters.size(), objectsBefore);

    if (c.pieces.empty()) {
        EXPECT_EQ(board().currentTool, ekFree);
        // Every release writes the page counter again, over itself; the rest must be the page as it was.
        EXPECT_EQ(withoutCounter(board().canvas.canvas()), withoutCounter(pageBefore))
            << "a discarded capture shows the note as it was";
    } else {
        EXPECT_EQ(board().currentTool, ekSelect);
        EXPECT_EQ(board().selectKeys, QStringList{QStringLiteral("%1-%2").arg(pen).arg(c.pieces.size() - 1)});
    }
    // The note itself never changed its background.
    EXPECT_EQ(CaptureProbe::currentNote(*window).Type, 1);
    EXPECT_EQ(CaptureProbe::noteCount(*window), 1);
}

INSTANTIATE_TEST_SUITE_P(
    Answers, AreaCaptureTest,
    ::testing::Values(AreaCase{"YesThenNo",
                               {{QRect(QPoint(10, 10), QPoint(59, 39)), QMessageBox::Yes},
                                {QRect(QPoint(100, 50), QPoint(130, 150)), QMessageBox::No}},
                               {{50, 30}, {31, 101}}},
                      AreaCase{"ClickIsOnePixel", {{QRect(QPoint(70, 70), QPoint(70, 70)), QMessageBox::No}}, {{1, 1}}},
                      // A drag up and to the left chooses the same area as the drag the other way.
                      AreaCase{"UpwardsDrag", {{QRect(QPoint(80, 90), QPoint(61, 71)), QMessageBox::No}}, {{20, 20}}},
                      AreaCase{"CancelAfterYes",
                               {{QRect(QPoint(10, 10), QPoint(59, 39)), QMessageBox::Yes},
                                {QRect(QPoint(20, 20), QPoint(40, 40)), QMessageBox::Yes},
                                {QRect(QPoint(5, 5), QPoint(9, 9)), QMessageBox::Cancel}},
                               {}}),
    [](const ::testing::TestParamInfo<AreaCase>& info) { return std::string(info.param.name); });

}  // namespace
