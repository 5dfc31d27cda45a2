// The controller's side of the setup wizard: opening it, its connections, and the slots that take
// its choices. GUI thread only; the wizard's signals reach these slots directly.

#include <algorithm>
#include <optional>

#include <QFont>

#include "driver/app/applog.h"
#include "driver/app/vexapointer.h"
#include "driver/app/wizarddlg.h"
#include "driver/engine/link/cameralink.h"
#include "driver/engine/link/userarea.h"
#include "driver/engine/vexamaincontrol.h"

namespace {

// The language row whose script the wizard shows in its own font family.
constexpr int kKoreanIndex = 14;

}  // namespace

void VexaPointer::StartWizardMenu() {
    if (m_wizard != nullptr && m_wizard->isVisible()) {
        m_wizard->activateWindow();
        m_wizard->raise();
        return;
    }

    // A wizard hidden by Cancel or Finish is never shown again. It may be the sender of the signal
    // that brought us here, so it goes once that handler has returned.
    if (m_wizard != nullptr) {
        disconnectWizard(m_wizard);
        m_wizard->deleteLater();
        m_wizard = nullptr;
    }
    m_wizard = new WizardDlg(nullptr);
    connectWizard(m_wizard);

    m_wizard->setTexts(&m_texts);
    m_wizard->setAutoStart(Start_Program);
    m_wizard->setServerChoice(Radio_Server);
    m_wizard->setSavedSetup(LensSelect, CheckCeiling, CheckRear);
    m_wizard->setFirstRun(FirstRun);
    m_wizard->setLanguageIndex(LanguageIndex);
    const int cameras = m_engine->cameraCount();
    m_wizard->setCameraCount(cameras);
    if (cameras == 2)
        m_wizard->setChangeDeviceFlag(ChangeDevice);

    m_wizard->setFont(QFont(QString::fromUtf8(LanguageIndex == kKoreanIndex ? "Malgun Gothic" : "Tahoma")));

    emit workingStart();
    m_wizard->show();
    m_wizard->activateWindow();
    m_wizard->raise();
}

WizardDlg* VexaPointer::wizard() const {
    return m_wizard.data();
}

void VexaPointer::closeWizard() {
    if (m_wizard == nullptr)
        return;
    WizardDlg* wizard = m_wizard;
    m_wizard = nullptr;
    disconnectWizard(wizard);
    wizard->hide();
    // Perhaps called while one of the wizard's own handlers waits in its question box: the deletion
    // waits for the event being handled to end, and the handler notices through its guarded pointer
    // that the wizard went.
    wizard->deleteLater();
}

void VexaPointer::connectWizard(WizardDlg* wizard) {
    connect(wizard, &WizardDlg::workingDoneFirm, this, &VexaPointer::updateConfigFirm);
    connect(wizard, &WizardDlg::workingDoneFile, this, qOverload<>(&VexaPointer::updateConfigFile));
    connect(wizard, &WizardDlg::reStartDisplay, this, &VexaPointer::StartDisplay);
    connect(wizard, &WizardDlg::reStartACalibration, this, &VexaPointer::StartACalibration);
    connect(wizard, &WizardDlg::reStartMCalibration, this, &VexaPointer::StartMCalibration);
    connect(wizard, &WizardDlg::reStartAnalysis, this, &VexaPointer::StartAnalysis);
    connect(wizard, &WizardDlg::changeDevice, this, &VexaPointer::changeDevice);
    connect(this, &VexaPointer::workingStart, wizard, &WizardDlg::loadConfig);
    connect(wizard, &WizardDlg::callClose, this, &VexaPointer::callClose);
}

void VexaPointer::disconnectWizard(WizardDlg* wizard) {
    disconnect(wizard, nullptr, this, nullptr);
    disconnect(this, nullptr, wizard, nullptr);
}

void VexaPointer::updateConfigFile() {
    if (m_wizard != nullptr)
        updateConfigFile(m_wizard->choices());
}

void VexaPointer::updateConfigFirm() {
    if (m_wizard == nullptr)
        return;
    LensSelect = m_wizard->savedLens();
    CheckCeiling = m_wizard->savedCeiling();
    CheckRear = m_wizard->savedRear();
    // Two cameras keep their set-up in param.ini, written with the next calibration save.
    if (m_engine->cameraCount() == 1 && setupHeadWritable())
        m_engine->FirmwareSave_Config();
}

bool VexaPointer::setupHeadWritable() {
    CameraLink& link = m_engine->link();
    const CameraRecord* camera0 = link.record(0);
    const ftdi::Handle handle = link.handle(0);
    if (camera0 == nullptr || handle == nullptr)
        return false;

    UserAreaBytes area{};
    std::uint32_t returned = 0;
    const ftdi::Status status =
        link.bus().userAreaRead(handle, area.data(), static_cast<std::uint32_t>(area.size()), &returned);
    if (status != ftdi::Status::Ok) {
        qCWarning(lcApp) << "camera 0's set-up area could not be read (" << ftdi::statusName(status)
                         << "): the set-up head is not written, so that a calibration stored there is kept";
        return false;
    }
    QString why;
    const std::optional<StoredSetup> stored =
        decodeUserArea(area.data(), std::min<std::size_t>(returned, area.size()), &why);
    if (!stored)
        return true;  // erased or damaged: nothing there to keep
    if (stored->head.pointCount == camera0->pointCount && stored->head.calibAction == CalibAction)
        return true;
    qCWarning(lcApp) << "camera 0 holds a set-up that was not read at start-up (point count" << stored->head.pointCount
                     << ", calibration action" << stored->head.calibAction
                     << "): the set-up head is not written over it";
    return false;
}
