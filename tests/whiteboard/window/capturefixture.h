#pragma once

// A started whiteboard window for the image, capture, menu and mode tests: the real window through its
// whole start sequence (the 2000 ms splash wait included), talking to an in-process notification
// center on which a recorder stands in for the driver. CaptureProbe reads the window's private state;
// answerNextBox() answers the next modal question box by its button, as a user would.

#include <memory>
#include <vector>

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QFileDialog>
#include <QMenu>
#include <QMessageBox>
#include <QTimer>
#include <QToolButton>

#include <gtest/gtest.h>

#include "platform/notify/localcenter.h"
#include "tests/platform/notify/recorder.h"
#include "tests/support/filedialogchoice.h"
#include "whiteboard/window/dialog.h"

class CaptureProbe {
public:
    static BoardState& board(Dialog& w) { return w.Board; }
    static const QVector<QString>& images(Dialog& w) { return w.ImageList; }
    static int imageCount(Dialog& w) { return w.ImageCount; }
    static QString tempPath(Dialog& w) { return w.Config.folders().TempPath; }
    static QSize windowSize(Dialog& w) { return {w.WinWidth, w.WinHeight}; }
    // The dual setting as the start-up kept it.
    static void setDualMonitor(Dialog& w, bool dual) { w.DualMonitor = dual; }
    static QMenu* mainMenu(Dialog& w) { return w.MainMenu; }
    static QMenu* trayMenu(Dialog& w) { return w.TrayMenu; }
    static QSystemTrayIcon* trayIcon(Dialog& w) { return w.TrayIcon; }
    static QToolButton* wayBackButton(Dialog& w) { return w.WayBackButton.get(); }
    // Answers for the desktop whether it has a system tray.
    static void setTrayAvailable(Dialog& w, bool available) {
        w.TrayAvailable = [available] { return available; };
    }
    static std::array<QAction*, 4> edgeEntries(Dialog& w) {
        return {w.ToolPosLeftAction, w.ToolPosRightAction, w.ToolPosTopAction, w.ToolPosBottomAction};
    }
    static int toolPos(Dialog& w) { return w.ToolPos; }
    static const NoteData& currentNote(Dialog& w) { return w.Notes.currentNote(); }
    static int noteCount(Dialog& w) { return int(w.Notes.notes().size()); }
    static int currentNoteIndex(Dialog& w) { return w.Notes.currentNoteIndex(); }
    static QRect counterBox(Dialog& w) { return w.Notes.counterBox(); }
    static const LanguageLists& language(Dialog& w) { return w.Language; }
    static void OptLoadImage(Dialog& w) { w.OptLoadImage(); }
};

// Clicks `button` of the next message box that shows while the event loop runs (a nested loop of a
// modal box included). Polls, so it works whenever the box opens.
inline void answerNextBox(QMessageBox::StandardButton button) {
    auto* timer = new QTimer(qApp);
    QObject::connect(timer, &QTimer::timeout, timer, [timer, button] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (!box)
            return;
        timer->stop();
        timer->deleteLater();
        if (QAbstractButton* b = box->button(button))
            b->click();
        else
            box->reject();
    });
    timer->start(10);
}

// Chooses `path` in the next file dialog that shows, as a user would.
inline void answerNextFileDialog(const QString& path) {
    auto* timer = new QTimer(qApp);
    QObject::connect(timer, &QTimer::timeout, timer, [timer, path] {
        auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
        if (!dialog)
            return;
        timer->stop();
        timer->deleteLater();
        chooseInFileDialog(dialog, path);
    });
    timer->start(10);
}

class StartedWindow : public ::testing::Test {
protected:
    void SetUp() override {
        center.addObserver(&driver, notifytest::Recorder::callback, notifytest::kName, notifytest::kObject);
        window = std::make_unique<Dialog>(center);
        window->InitDialog();
        window->show();
        // The start-up announcement, so that later posts are counted from here.
        ASSERT_TRUE(driver.waitFor(1)) << "start-up posted nothing";
        ASSERT_EQ(statuses(), std::vector<std::u16string>{u"Daroro"});
    }

    void TearDown() override {
        // What a test drew is thrown away: closing must not stop at the save question.
        if (window) {
            CaptureProbe::board(*window).modified = false;
            window->close();
        }
        window.reset();
        center.removeObserver(&driver, notifytest::kName);
    }

    // The status values posted so far, in order.
    std::vector<std::u16string> statuses() const {
        std::vector<std::u16string> values;
        for (const auto& r : driver.received())
            if (r.info.size() == 1 && r.info[0].first == u"Status")
                values.push_back(r.info[0].second);
        return values;
    }

    notify::LocalCenter center;
    notifytest::Recorder driver;
    std::unique_ptr<Dialog> window;
};
