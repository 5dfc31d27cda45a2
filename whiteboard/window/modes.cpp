// The popup menu behind the logo button, the tray icon that stands in for the hidden window, and the
// two modes: annotation (window shown, tray icon hidden) and window mode (the other way round). Both
// mode changes are announced to the driver, which draws without smoothing in annotation mode. Many
// desktops have no system tray (a plain GNOME has none); there window mode leaves a button on top in
// place of the tray icon, or the hidden board could never be brought back.

#include <QAction>
#include <QCursor>
#include <QGroupBox>
#include <QGuiApplication>
#include <QIcon>
#include <QMenu>
#include <QPushButton>
#include <QScreen>
#include <QToolButton>

#include "ui_dialog.h"
#include "whiteboard/window/dialog.h"
#include "whiteboard/window/menuplacement.h"
#include "whiteboard/window/windowlog.h"

// The pictures live in this static library; register them once (the macro must stay outside namespaces).
static void initModesResources() {
    static const bool registered = [] {
        Q_INIT_RESOURCE(modes);
        return true;
    }();
    Q_UNUSED(registered);
}

void Dialog::OptMenuBtn() {
    if (!MainMenu)
        return;
    // A menu never shown still has a new window's default size; lay it out first so that the placement
    // uses the size it will open with.
    MainMenu->ensurePolished();
    MainMenu->adjustSize();
    const QPoint at =
        MenuPlacement::topLeft(ToolPos, QCursor::pos(), MainMenu->size(), WinHeight, ui->logbtn->height());
    MainMenu->popup(at);
}

void Dialog::OptWinBtn() {
    ClearSubButton();
    const bool tray = TrayAvailable && TrayAvailable();
    if (!tray && WayBackButton)
        ShowWayBackButton();
    hide();
    if (tray && TrayIcon) {
        TrayIcon->show();
        TrayIcon->showMessage(QStringLiteral("Scrivan Window Mode"), Language.text(LanguageLists::Hint, 951),
                              QSystemTrayIcon::Information, 10000);
    } else if (!tray) {
        qCInfo(lcScrivanWindow) << "no system tray: the button on top brings the board back";
    }
    if (Link)
        Link->SendArdelStatus(QStringLiteral("Window"));
}

void Dialog::ShowWayBackButton() {
    WayBackButton->adjustSize();
    const QSize size = WayBackButton->size();
    // Where the window button was, so that the board comes back under the same touch.
    const QPoint at = ui->windowbtn->mapToGlobal(QPoint(0, 0));
    const QScreen* screen = QGuiApplication::screenAt(at);
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    const QRect area = screen ? screen->availableGeometry() : QRect(at, size);
    WayBackButton->move(qBound(area.left(), at.x(), area.right() + 1 - size.width()),
                        qBound(area.top(), at.y(), area.bottom() + 1 - size.height()));
    WayBackButton->show();
    WayBackButton->raise();
}

void Dialog::OptDaroroMode() {
    if (TrayIcon)
        TrayIcon->hide();
    if (WayBackButton)
        WayBackButton->hide();
    show();
    SetFreePenMode();
    if (Link)
        Link->SendArdelStatus(QStringLiteral("Daroro"));
}

void Dialog::slotTrayActivated(QSystemTrayIcon::ActivationReason reason) {
    if ((reason == QSystemTrayIcon::Trigger || reason == QSystemTrayIcon::DoubleClick) && TrayMenu)
        TrayMenu->activateWindow();
}

void Dialog::CreateMainMenu() {
    initModesResources();
    const auto menuText = [this](int key) { return Language.text(LanguageLists::Menu, key); };
    // Entries of the menu proper show their icons; the submenus' entries have none.
    const auto entry = [this, &menuText](const char* icon, int key, auto slot) {
        auto* action = new QAction(QIcon(QString::fromLatin1(icon)), menuText(key), this);
        action->setIconVisibleInMenu(true);
        connect(action, &QAction::triggered, this, slot);
        MainMenu->addAction(action);
        return action;
    };
    const auto plain = [this, &menuText](QMenu* menu, int key, void (Dialog::*slot)()) {
        auto* action = new QAction(menuText(key), this);
        connect(action, &QAction::triggered, this, slot);
        menu->addAction(action);
        return action;
    };

    MainMenu = new QMenu(this);
    entry(":/Menu/new", 800, &Dialog::OptNewLecture);
    entry(":/Menu/open", 801, qOverload<>(&Dialog::OptProjectOpen));
    entry(":/Menu/save", 802, &Dialog::OptProjectSave);
    entry(":/Menu/saveas", 803, &Dialog::OptProjectSaveAs);
    MainMenu->addSeparator();
    entry(":/Menu/notesave", 804, &Dialog::OptNoteSave);
    entry(":/Menu/print", 805, &Dialog::OptNotePrint);
    MainMenu->addSeparator();

    QMenu* tool = MainMenu->addMenu(QIcon(QStringLiteral(":/Menu/tool")), menuText(806));
    plain(tool, 8062, &Dialog::OptVirtureKeyboard);
    QMenu* toolPos = MainMenu->addMenu(QIcon(QStringLiteral(":/Menu/toolpos")), menuText(807));
    ToolPosLeftAction = plain(toolPos, 8071, &Dialog::OptToolPosLeft);
    ToolPosRightAction = plain(toolPos, 8072, &Dialog::OptToolPosRight);
    ToolPosTopAction = plain(toolPos, 8073, &Dialog::OptToolPosTop);
    ToolPosBottomAction = plain(toolPos, 8074, &Dialog::OptToolPosBottom);
    MainMenu->addSeparator();
    entry(":/Menu/config", 810, &Dialog::OptConfiguration);
    MainMenu->addSeparator();
    entry(":/Menu/exit", 811, &Dialog::OptCloseArdel);

    SetToolPosEnable();
}

void Dialog::SetToolPosEnable() {
    if (!ToolPosLeftAction)
        return;
    for (QAction* action : {ToolPosLeftAction, ToolPosRightAction, ToolPosTopAction, ToolPosBottomAction})
        action->setEnabled(true);
    switch (ToolPos) {
        case 0:
            ToolPosBottomAction->setEnabled(false);
            break;
        case 1:
            ToolPosTopAction->setEnabled(false);
            break;
        case 2:
            ToolPosLeftAction->setEnabled(false);
            break;
        default:
            ToolPosRightAction->setEnabled(false);
            break;
    }
}

void Dialog::MenubarHideShow(bool show) {
    ui->mainbar->setVisible(show);
    for (QWidget* widget : std::as_const(MainBtnList))
        widget->setVisible(show);
}

void Dialog::CreateTrayIcon() {
    initModesResources();
    const auto hint = [this](int key) { return Language.text(LanguageLists::Hint, key); };
    DaroroAction = new QAction(QIcon(QStringLiteral(":/Window/daroro1")), hint(958), this);
    connect(DaroroAction, &QAction::triggered, this, &Dialog::OptDaroroMode);
    AllCaptureAction = new QAction(QIcon(QStringLiteral(":/Window/allcap1")), hint(902), this);
    connect(AllCaptureAction, &QAction::triggered, this, &Dialog::OptAllCapture);
    RectCaptureAction = new QAction(QIcon(QStringLiteral(":/Window/rectcap1")), hint(954), this);
    connect(RectCaptureAction, &QAction::triggered, this, &Dialog::OptRectCapture);

    TrayMenu = new QMenu(this);
    TrayMenu->addAction(DaroroAction);
    TrayMenu->addSeparator();
    TrayMenu->addAction(AllCaptureAction);
    TrayMenu->addSeparator();
    TrayMenu->addAction(RectCaptureAction);

    TrayIcon = new QSystemTrayIcon(this);
    TrayIcon->setContextMenu(TrayMenu);
    TrayIcon->setIcon(QIcon(QStringLiteral(":/Etc/ardel")));
    TrayIcon->setToolTip(hint(951));
    // Shown once and at once hidden again: the icon is registered with the tray from the start and
    // stays out of sight until window mode.
    TrayIcon->setVisible(true);
    TrayIcon->setVisible(false);
    connect(TrayIcon, &QSystemTrayIcon::activated, this, &Dialog::slotTrayActivated);

    // Says what it does in its own words (the annotation entry's icon and text); its arrow opens the tray
    // menu, so the two captures stay at hand. It never takes the focus from the window the user works in.
    WayBackButton = std::make_unique<QToolButton>();
    WayBackButton->setWindowFlags(Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint |
                                  Qt::WindowDoesNotAcceptFocus);
    WayBackButton->setObjectName(QStringLiteral("waybackbtn"));
    WayBackButton->setWindowTitle(QStringLiteral("Scrivan Window Mode"));
    WayBackButton->setFocusPolicy(Qt::NoFocus);
    WayBackButton->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    WayBackButton->setIconSize(QSize(32, 32));
    WayBackButton->setDefaultAction(DaroroAction);
    WayBackButton->setMenu(TrayMenu);
    WayBackButton->setPopupMode(QToolButton::MenuButtonPopup);
}

void Dialog::DeleteMenus() {
    WayBackButton.reset();
    if (MainMenu) {
        delete ToolPosLeftAction;
        delete ToolPosRightAction;
        delete ToolPosTopAction;
        delete ToolPosBottomAction;
        ToolPosLeftAction = ToolPosRightAction = ToolPosTopAction = ToolPosBottomAction = nullptr;
        MainMenu->clear();
        MainMenu->close();
    }
    if (TrayIcon) {
        TrayMenu->clear();
        TrayMenu->close();
        delete TrayIcon;
        TrayIcon = nullptr;
    }
}
