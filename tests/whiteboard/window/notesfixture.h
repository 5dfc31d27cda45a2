#pragma once

// A started whiteboard window for the notes and project tests: the real window through its whole start
// sequence, on an in-process notification center, with the on-screen keyboard recorded instead of
// started. NotesProbe reaches the window's private state; BoxAnswerer and answerNextFileDialog()
// answer the next modal box or file dialog as a user would.

#include <memory>

#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QPointer>
#include <QStringList>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include "platform/launch/recordinglauncher.h"
#include "platform/notify/localcenter.h"
#include "tests/support/filedialogchoice.h"
#include "ui_dialog.h"
#include "whiteboard/window/dialog.h"

// Readable failure messages for texts.
inline void PrintTo(const QString& text, std::ostream* os) {
    *os << '"' << text.toStdString() << '"';
}

class NotesProbe {
public:
    static BoardState& board(Dialog& w) { return w.Board; }
    static NoteBook& notes(Dialog& w) { return w.Notes; }
    static LiveDrawing& drawing(Dialog& w) { return w.Drawing; }
    static ObjectEditor& editor(Dialog& w) { return w.Editor; }
    static QVector<QString>& images(Dialog& w) { return w.ImageList; }
    static int& imageCount(Dialog& w) { return w.ImageCount; }
    static QString& projectPath(Dialog& w) { return w.ProjectPath; }
    static ProjectStore& store(Dialog& w) { return w.projectStore(); }
    static const FolderLayout& folders(Dialog& w) { return w.Config.folders(); }
    static ConfigInfomation& config(Dialog& w) { return w.Config.config(); }
    static Ui::Dialog* ui(Dialog& w) { return w.ui; }
    static void setToolBar(Dialog& w, int edge, int thickness) {
        w.ToolPos = edge;
        w.BarThickness = thickness;
    }
    static void useKeyboard(Dialog& w, launch::Launcher& launcher) {
        w.Keyboard = std::make_unique<VirtualKeyboard>(launcher, QStringLiteral("onboard"));
    }
    static void InitProject(Dialog& w, bool full) { w.InitProject(full); }
    static void CreateNote(Dialog& w, int type, const QString& name, const QString& path) {
        w.CreateNote(type, name, path);
    }
    static void RedrawWhiteBoardNote(Dialog& w) { w.RedrawWhiteBoardNote(); }
    static bool DeleteDirectory(Dialog& w, const QString& path) { return w.DeleteDirectory(path); }
    static void SaveCurrentNote(Dialog& w) { w.SaveCurrentNote(); }
};

// Polls for the next modal widget of type T while the event loop runs (a nested loop of a modal box or
// dialog included) and hands it to `act` once.
template <typename T, typename Act>
void onNextModal(Act act) {
    auto* timer = new QTimer(qApp);
    QObject::connect(timer, &QTimer::timeout, timer, [timer, act] {
        auto* widget = qobject_cast<T*>(QApplication::activeModalWidget());
        if (!widget)
            return;
        timer->stop();
        timer->deleteLater();
        act(widget);
    });
    timer->start(10);
}

// While alive, clicks `button` of every message box that shows (any other box is rejected) and
// counts them.
class BoxAnswerer {
public:
    explicit BoxAnswerer(QMessageBox::StandardButton button) {
        QObject::connect(&m_timer, &QTimer::timeout, [this, button] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            if (!box || box == m_last)
                return;
            m_last = box;
            ++m_shown;
            m_titles << box->windowTitle();
            m_texts << box->text();
            if (QAbstractButton* b = box->button(button))
                b->click();
            else
                box->reject();
        });
        m_timer.start(10);
    }
    int shown() const { return m_shown; }
    // The window titles of the boxes shown, in order.
    const QStringList& titles() const { return m_titles; }
    // Their texts, in order.
    const QStringList& texts() const { return m_texts; }

private:
    QTimer m_timer;
    QPointer<QMessageBox> m_last;
    int m_shown = 0;
    QStringList m_titles;
    QStringList m_texts;
};

// Chooses `path` in the next file dialog, or cancels it when `path` is empty; `suggested`, when given,
// receives the name the dialog offered.
inline void answerNextFileDialog(const QString& path, QString* suggested = nullptr) {
    onNextModal<QFileDialog>([path, suggested](QFileDialog* dialog) {
        auto* name = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
        if (suggested)
            *suggested = QDir(dialog->directory()).filePath(name ? name->text() : QString());
        if (path.isEmpty()) {
            dialog->reject();
            return;
        }
        chooseInFileDialog(dialog, path);
    });
}

class NotesWindow : public ::testing::Test {
protected:
    void SetUp() override {
        window = std::make_unique<Dialog>(center);
        window->InitDialog();
        NotesProbe::useKeyboard(*window, keyboard);
        window->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    }

    void TearDown() override {
        // What a test drew is thrown away: closing must not stop at the save question.
        if (window) {
            NotesProbe::board(*window).modified = false;
            window->close();
        }
        window.reset();
    }

    // One mouse stroke through the window's own event handlers.
    void stroke(QPoint from, QPoint to) {
        QTest::mousePress(window.get(), Qt::LeftButton, Qt::NoModifier, from);
        const int steps = 8;
        for (int i = 1; i <= steps; ++i) {
            const QPoint at = from + (to - from) * i / steps;
            QMouseEvent move(QEvent::MouseMove, at, window->mapToGlobal(at), Qt::NoButton, Qt::LeftButton,
                             Qt::NoModifier);
            QApplication::sendEvent(window.get(), &move);
        }
        QTest::mouseRelease(window.get(), Qt::LeftButton, Qt::NoModifier, to);
    }

    BoardState& board() { return NotesProbe::board(*window); }
    NoteBook& notes() { return NotesProbe::notes(*window); }

    notify::LocalCenter center;
    launch::RecordingLauncher keyboard;
    std::unique_ptr<Dialog> window;
};
