#pragma once

// The tray controller: a dialog that is never shown, the owner of the camera engine, the tray icon and
// its menu, the language texts and the settings read from config.ini. The engine is its Qt child and
// reaches the set-up record, the calibration texts and the folders through it (EngineHost).
//
// Threading: GUI thread only. The engine's signals come from camera reader threads and reach the
// slots queued; emitted on the GUI thread they run the slot at once.
//
// Folders: the bundle folder is the per-user settings folder (QStandardPaths::AppConfigLocation,
// ~/.config/VexaPointer/) holding config.ini and param.ini; the executable folder holds language/
// and the whiteboard program.

#include <array>
#include <functional>
#include <memory>

#include <QDialog>
#include <QPointer>
#include <QString>
#include <QSystemTrayIcon>
#include <QTranslator>

#include "driver/app/languagetexts.h"
#include "driver/app/wizardchoices.h"
#include "driver/engine/enginehost.h"
#include "driver/engine/engineservices.h"
#include "driver/engine/setup/driversetup.h"

class QAction;
class QCloseEvent;
class QMenu;
class Ui_VexaPointer;
class WizardDlg;
class vexamaincontrol;

namespace ftdi {
class Bus;
}
namespace launch {
class Launcher;
}

class VexaPointer : public QDialog, public DriverSetup, public EngineHost {
    Q_OBJECT

public:
    // `services` are the platform services the engine works with (the bridge bus it opens cameras on,
    // the system cursor's event poster, the notification center); they must outlive the controller.
    explicit VexaPointer(const EngineServices& services, QWidget* parent = nullptr, Qt::WindowFlags flags = {});
    ~VexaPointer() override;

    // Start-up, in the order the driver's start calls them (GUI thread, before the event loop).
    // loadLanguage reads LanguageID (loadLanguageInfo), chooses the row of the language table and
    // reads that row's file from language/ beside the executable, or ENU.lng when it has none; Qt's own
    // translation of the language read (standard buttons, Qt's dialogs) is installed on the application
    // with it, none for English or where Qt ships none.
    void loadLanguage();
    void loadINIFile();
    void initialStart();
    // The stored set-up of the cameras now counted (one: camera 0's EEPROM; two: param.ini) into the
    // set-up, the records and the models, and the background analysis of camera 0 that leads on to
    // tracking; when the set-up is missing, FirstRun is set instead and nothing starts. Readers stopped.
    // True when a set-up was restored.
    bool restoreStoredSetup();

    // The same language loading from another language folder.
    void loadLanguageFrom(const QString& languageFolder);
    void loadLanguageInfo();

    // config.ini writers, each of its own keys only; false, and logged, when the file could not be
    // written. saveMode: Pen_Touch_Mode. saveINIFile: Start_Program, Radio_Server, Select_Server,
    // LanguageID and Server_URL.
    bool saveMode();
    bool saveINIFile();
    // The auto-start hook: writes (autoStart) or removes the user's autostart entry `name`.desktop
    // naming this executable. False, and logged, when that failed.
    bool CreateShortcut(bool autoStart, const QString& name);

    // param.ini, the two-camera set-up. The writer stores the set-up, both records' point counts and
    // serial numbers and the points of each camera's solved model; false, and logged, when the file
    // could not be written. The reader brings the set-up into DriverSetup and the counts and points
    // into the records (swapping the records first when ChangeDevice is set); a point count other
    // than 9 or 16 reads as 0. A missing file changes nothing. The reader runs while no camera reader
    // runs (start-up, hot-plug), as it rewrites the records.
    bool saveParamINIFile();
    void loadParamINIFile();
    // The serial number param.ini holds for camera 0 or 1 (at most 15 characters), for information
    // only: the records keep the bridges' own serial numbers.
    QString paramSerialNumber(int camera) const;

    // The tray: ten new actions, then a new menu and icon from them. The actions, menu and icon of
    // the previous build are hidden and released once the event loop is back (a slot of an old action
    // may be running).
    void createTrayActions();
    void setupTray();

    // The tray items T7 and T8 start their programs through `launcher` (not owned; it must outlive
    // the controller). Without one they start nothing and say so in the log.
    void setLauncher(launch::Launcher* launcher) { m_launcher = launcher; }
    // What keeps camera bridges from the driver (no permission to open one, libusb that does not
    // start), for the user; empty when nothing does. Asked whenever the tray is built without a ready
    // camera: a text then goes to standard error and into the balloon in place of the "no camera" one.
    void setBridgeNotice(std::function<QString()> notice) { m_bridgeNotice = std::move(notice); }
    // The text of the balloon the tray showed last.
    QString trayBalloonText() const { return m_balloonText; }
    // Where the whiteboard program and language/ are looked for: the application's folder unless a
    // test sets another (before loadLanguage and the tray are built).
    void setExecutableFolder(const QString& folder) { m_executableFolder = folder; }

    // EngineHost.
    DriverSetup& driverSetup() override { return *this; }
    QString calibrationText(int index) const override;
    int languageIndex() const override { return LanguageIndex; }
    QString bundleFolder() const override { return m_bundleFolder; }
    void saveSensorParameters(int devNum) override;
    // The hot-plug reaction's requests: the tray rebuilt, param.ini, the wizard closed or opened, and
    // the controller window shown and hidden again.
    void rebuildTray() override;
    void loadTwoCameraSetup() override;
    void closeSetupWizard() override;
    void startSetupWizard() override;
    void flashControllerWindow() override;

    vexamaincontrol* engine() const { return m_engine; }
    const LanguageTexts& texts() const { return m_texts; }
    QString executableFolder() const { return m_executableFolder; }
    QString configFilePath() const { return m_bundleFolder + QStringLiteral("/config.ini"); }
    QString paramFilePath() const { return m_bundleFolder + QStringLiteral("/param.ini"); }
    // The language file's name ("<code>.lng") and the path of the file that was read.
    QString languageFileName() const { return m_languageFileName; }
    QString languagePath() const { return m_languagePath; }
    QString whiteboardPath() const { return m_executableFolder + QStringLiteral("/Scrivan"); }
    QSystemTrayIcon* trayIcon() const { return m_trayIcon; }
    QMenu* trayMenu() const { return m_trayMenu; }
    // The action labelled T<key>, key 1 to 10; null before the first createTrayActions.
    QAction* trayAction(int key) const;
    // The setup wizard held (shown or hidden); null when there is none.
    WizardDlg* wizard() const;
    // For the hot-plug handling: hides the wizard held, ends its connections, releases it once the
    // handler running now has returned, and empties the reference.
    void closeWizard();

    // 0 follows the system language, 1-24 a row of the language table; the row chosen, 0-23.
    int LanguageID = 0;
    int LanguageIndex = 0;
    // Read from config.ini and written back unchanged; no effect in this system.
    int Radio_Server = 0;
    int Select_Server = 0;
    int Auto_Sensing = 0;
    // Start the driver at log-in: the wizard's choice, turned into the autostart entry at Finish.
    bool Start_Program = false;

public slots:
    // The wizard's Finish: takes its choices (FirstRun among them) and writes config.ini.
    void updateConfigFile(const WizardChoices& choices);
    // The same from the wizard's Finish (its workingDoneFile), with the choices of the wizard held.
    void updateConfigFile();
    // Opens the setup wizard, or raises the one already shown. A hidden one (after Cancel or Finish)
    // is released and a new one built, filled from the current values.
    void StartWizardMenu();
    void callClose();
    void slotTrayActivated(QSystemTrayIcon::ActivationReason reason);

    // The tray's mode items: switch Pen_Touch_Mode (0 pen, 1 laser), restart the background analysis
    // of camera 0 that leads on to tracking in the new mode, rebuild the tray and write the mode to
    // config.ini. The item of the mode already in force changes nothing.
    void StartPenMode();
    void StartLaserMode();
    // The About window, modal; returns when it is dismissed.
    void StartAbout();
    // The on-screen keyboard (`onboard` found on PATH) and the whiteboard program beside the driver,
    // started detached; a failed start is logged only.
    void StartSIPF();
    void StartArdel();

    // Reached from the tray and the setup wizard: the live view, automatic and manual calibration,
    // each of camera 0. A manual calibration starts with the screen detection for lens TU and with a
    // background analysis (workflow stage 4) for the other lenses.
    void StartDisplay();
    void StartACalibration();
    void StartMCalibration();
    // The wizard's applied lens and mountings into the set-up; with one camera also into its EEPROM.
    void updateConfigFirm();
    // The wizard's change-device box: keeps the choice and swaps the two cameras' records, every time.
    void changeDevice(bool ret);

    // Reached from the engine's signals.
    void doSaveINI();
    void StartTracking();
    void StopCalibration(int devNum);
    void StartAnalysis(int devNum);
    void StartMCalibration1(int devNum);
    void StartPreMCalibration(int devNum);
    void StartACalibration1(int devNum);
    void StartWritePixelThreshold(int devNum);

signals:
    void workingStart();

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void connectEngine();
    void disconnectEngine();
    void connectWizard(WizardDlg* wizard);
    void disconnectWizard(WizardDlg* wizard);
    // Whether the set-up head may go into camera 0's user area now: only when the area can be read
    // and holds either no set-up or the one this controller took over. A first run that began because
    // the start-up read failed must not overwrite a calibration stored there.
    bool setupHeadWritable();

    // Calibration sequencing. startManualCalibration is StartMCalibration without the fresh count of
    // failures, for the retries. The give-up box shows the message with the single button C14;
    // continueAfterGiveUp goes on to the manual calibration of devNum, also when the box was
    // dismissed otherwise, as long as that camera is still there.
    void startManualCalibration();
    bool cameraUsable(int devNum) const;
    bool stillUsable(int devNum, const char* step) const;
    void showGiveUpBox(int messageKey);
    void continueAfterGiveUp(int devNum, bool leaveLaserMode);

    std::unique_ptr<Ui_VexaPointer> ui;
    vexamaincontrol* m_engine = nullptr;  // Qt child

    QString m_executableFolder;
    QString m_bundleFolder;
    QString m_languageFileName;
    QString m_languagePath;
    LanguageTexts m_texts;
    // Qt's own texts in the language read; installed on the application while the controller lives.
    std::unique_ptr<QTranslator> m_qtTranslation;
    std::array<QString, 2> m_paramSerialNumbers;
    std::array<QString, 255> m_updateServers;  // nothing fills it: the update server is not used

    QSystemTrayIcon* m_trayIcon = nullptr;     // Qt child
    QMenu* m_trayMenu = nullptr;               // Qt child
    std::array<QAction*, 10> m_trayActions{};  // T1 at [0]; Qt children
    launch::Launcher* m_launcher = nullptr;    // not owned
    std::function<QString()> m_bridgeNotice;
    QString m_balloonText;
    // The one wizard held; owned, released with deleteLater. A top-level window, no Qt parent.
    QPointer<WizardDlg> m_wizard;
    // Failures of the manual calibration run that the tray or the wizard started (its screen
    // detections and analyses, over both cameras).
    int m_manualRunFailures = 0;
};
