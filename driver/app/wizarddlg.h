#pragma once

// The setup wizard: three pages (lens, mountings and language; the live camera view; calibration)
// in a fixed 560 x 450 window. It does no camera or file work itself: every action leaves as a
// signal to the tray controller, which hands the choices on to the engine and the settings files.
//
// Ownership: a top-level window without a Qt parent; the tray controller creates it, owns it and
// releases it with deleteLater. A hot-plug reaction inside the event loop of a question box that one of
// the wizard's handlers opened can delete it before that handler returns, so such a handler checks a
// guarded pointer to the wizard once the box is gone and does nothing more when it went.
// The language texts it shows belong to the controller and must outlive the wizard.
//
// Threading: GUI thread only. The controller's slots are connected directly: each has finished
// before the wizard takes its next step.

#include <array>
#include <memory>

#include <QDialog>
#include <QString>
#include <QTextCursor>

#include "driver/app/languagefiles.h"
#include "driver/app/wizardchoices.h"

class QKeyEvent;
class Ui_WizardDlg;
struct LanguageTexts;

class WizardDlg : public QDialog {
    Q_OBJECT

public:
    explicit WizardDlg(QWidget* parent = nullptr);
    ~WizardDlg() override;

    // Hand-over from the controller, before loadConfig. Lens values are 0 TB, 1 TA, 2 TU.
    void setTexts(const LanguageTexts* texts) { m_texts = texts; }
    void setAutoStart(bool autoStart) { m_autoStart = autoStart; }
    void setServerChoice(int choice) { m_serverChoice = choice; }
    void setSavedSetup(int lens, bool ceiling, bool rear);
    void setFirstRun(bool firstRun) { m_firstRun = firstRun; }
    // 0-23, the row of the language table in use; a value outside is taken as 0.
    void setLanguageIndex(int index);
    void setCameraCount(int count) { m_cameraCount = count; }
    void setChangeDeviceFlag(bool swapped) { m_changeDevice = swapped; }

    // The lens and mountings last applied (what updateConfigFirm takes), and the user's edits.
    int savedLens() const { return m_savedLens; }
    bool savedCeiling() const { return m_savedCeiling; }
    bool savedRear() const { return m_savedRear; }
    int editedLens() const { return m_editedLens; }
    bool editedCeiling() const { return m_editedCeiling; }
    bool editedRear() const { return m_editedRear; }
    bool firstRun() const { return m_firstRun; }
    bool changeDeviceFlag() const { return m_changeDevice; }
    // The combo's entry + 1 (1-24).
    int chosenLanguageId() const { return m_chosenLanguageId; }
    int pageIndex() const { return m_pageIndex; }
    const std::array<QString, languages::kCount>& languageNames() const { return m_languageNames; }
    // What Finish hands to the controller's updateConfigFile.
    WizardChoices choices() const;

signals:
    void workingDoneFirm();
    void workingDoneFile();
    void reStartDisplay();
    void reStartMCalibration();
    void reStartACalibration();
    void reStartAnalysis(int devNum);
    void changeDevice(bool ret);
    // Never emitted: the update server is not offered.
    void doUpdate(QString filename);
    void callClose();

public slots:
    // Fills the form from the handed-over values and the texts and shows page 0.
    void loadConfig();

protected:
    void keyPressEvent(QKeyEvent* event) override;

private slots:
    void clickCancel();
    void clickPre();
    void clickNext();
    void clickUpdate();
    void clickView();
    void clickAutoCalib();
    void clickManualCalib();
    void clickTBLens();
    void clickTALens();
    void clickTULens();
    void clickRT70();
    void clickRT70U();
    void clickDefaultServer();
    void clickOtherServer();
    void clickAutoStart();
    void clickCelling();
    void clickRear();
    void clickConvert();
    void changeLanguage(int index);
    void changeServerList(int index);

private:
    // The 24 names of the language list from language/LangIndex.lng beside the executable.
    void loadLanguageIndex();
    // Writes `text` into the text box that owns `cursor`: 20-pixel fixed line height, justified.
    void setTextBoxLineheight(QTextCursor cursor, const QString& text);
    // Next on page 0. Applied: the edits became the saved values and workingDoneFirm went out.
    // Unchanged: nothing to apply. Kept: the user kept the old values. Gone: the wizard was closed
    // (and perhaps deleted) while it asked; the caller must not touch it.
    enum class PageZeroOutcome { Applied, Unchanged, Kept, Gone };
    PageZeroOutcome applyPageZero();
    void showPage(int index);
    QString c(int key) const;
    QString m(int key) const;
    QString t(int key) const;

    std::unique_ptr<Ui_WizardDlg> ui;
    const LanguageTexts* m_texts = nullptr;  // the controller's; not owned

    int m_pageIndex = 0;
    int m_savedLens = 0;
    bool m_savedCeiling = false;
    bool m_savedRear = false;
    int m_editedLens = 0;
    bool m_editedCeiling = false;
    bool m_editedRear = false;
    bool m_autoStart = false;
    int m_serverChoice = 0;
    bool m_firstRun = false;
    int m_languageIndex = 0;
    int m_chosenLanguageId = 0;
    bool m_changeDevice = false;
    int m_cameraCount = 0;
    std::array<QString, languages::kCount> m_languageNames;
};
