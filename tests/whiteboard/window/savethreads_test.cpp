// The save on its worker thread while the board goes on changing on the GUI thread: run under the thread
// sanitizer too (it starts no other process, which that sanitizer cannot follow).

#include <QMessageBox>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include "tests/whiteboard/window/notesfixture.h"

class SaveThreads : public NotesWindow {
protected:
    QTemporaryDir dir;
};

// The board stays usable while a save runs on its worker: what changes meanwhile is not in the file and
// keeps the lesson modified, and the file holds the lesson as it was when the save began.
TEST_F(SaveThreads, ChangesWhileASaveRunsStayUnsavedAndOutOfTheFile) {
    Dialog& w = *window;
    // Enough samples that the save is still writing when the changes below are made.
    for (int s = 0; s < 40; ++s) {
        QTest::mousePress(window.get(), Qt::LeftButton, Qt::NoModifier, {50, 50 + s * 10});
        for (int i = 1; i <= 2000; ++i)
            w.MouseMoveOpt(0, {50 + (i % 700), 50 + s * 10 + (i % 7)});
        QTest::mouseRelease(window.get(), Qt::LeftButton, Qt::NoModifier, {750, 50 + s * 10});
    }
    const qsizetype savedStrokes = board().freePenMap.size();
    const QString project = dir.filePath("busy.wbd");
    answerNextFileDialog(project);
    ASSERT_EQ(window->OptProjectSave(), 1);
    // Drawing, erasing, moving and a new note while the worker reads its copy.
    stroke({100, 600}, {400, 650});
    NotesProbe::editor(w).FindObjectFromPoint({60, 50}, {60, 50}, ObjectEditor::kEraseMode);
    board().freePenMap.first()[0].oP += QPoint(1, 1);
    NotesProbe::CreateNote(w, 1, "BlackBoard", QString());
    ASSERT_TRUE(NotesProbe::store(w).waitForSave());
    EXPECT_TRUE(board().modified) << "changes made during the save are not in the file";

    BoxAnswerer none(QMessageBox::Ok);
    board().modified = false;
    window->OpenWBDFile(project);
    EXPECT_EQ(none.shown(), 0) << qPrintable(none.texts().join('\n'));
    EXPECT_EQ(notes().notes().size(), 1);
    EXPECT_EQ(board().freePenMap.size(), savedStrokes);
    EXPECT_FALSE(board().pointers[0].details[0].Deleted) << "the erasing after the save began is not in the file";
}
