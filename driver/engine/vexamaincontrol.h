#pragma once

// The camera tracking engine: one object that holds everything the driver knows about its one or
// two cameras and runs every camera workflow. Its work is split into parts it owns (camera link,
// picture assembly, readers, ...); this class keeps the operations, signals and state the
// controller uses.
//
// Threading: construction, destruction, the start operations, StopDevice and the slots run on the
// GUI thread. Each camera's reader runs on a thread of Qt's global pool; the workflow handlers run
// there and reach windows and the controller only through queued signals or calls.

#include <QFuture>
#include <QImage>
#include <QObject>
#include <QString>

#include <atomic>
#include <memory>
#include <vector>

#include "driver/engine/camerarecord.h"
#include "driver/engine/monitorarea.h"
#include "platform/ftdi/ftdibus.h"

class EngineHost;

// Numbered camera commands; 0, 1, 10 and numbers above 44 name no frame.
enum _eDeviceCommand : int {
    eCmdNone = 0,
    eCmd2 = 2, eCmd3, eCmdStart /* 4 */, eCmdStop /* 5 */, eCmd6, eCmd7, eCmd8, eCmd9,
    eCmd11 = 11, eCmd12, eCmd13, eCmd14, eCmd15, eCmd16, eCmd17, eCmd18, eCmd19, eCmd20,
    eCmd21, eCmd22, eCmd23, eCmd24, eCmd25, eCmd26, eCmd27, eCmd28, eCmd29, eCmd30,
    eCmd31, eCmd32, eCmd33, eCmd34, eCmd35, eCmd36, eCmd37, eCmd38, eCmd39, eCmd40,
    eCmd41, eCmd42, eCmd43, eCmd44,
};

class vexamaincontrol : public QObject {
    Q_OBJECT

public:
    // What the readers do.
    enum EngineMode : int {
        ModeIdle = 0,
        ModeDisplay = 1,
        ModeManualCalibration = 2,
        ModeAutoCalibration = 3,
        ModeTracking = 4,
        ModeAnalysis = 5,
        ModePreManualCalibration = 7,
    };

    // The bus is owned by the caller and outlives the engine.
    explicit vexamaincontrol(ftdi::Bus& bus, QObject* parent = nullptr);
    ~vexamaincontrol() override;

    // Workflows (GUI thread).
    void StartTracking();

    // Camera discovery and opening (GUI thread).
    quint32 deviceCount();
    void InitDeviceCheck();
    bool ReadyCameraDevicesInfo(unsigned short count);
    void GetSerialNumber(int index);
    void SuspendDeviceCheck();
    void changeDevice();

    // Command frames.
    bool CameraDeviceCmd(int devNum, _eDeviceCommand command);
    static void BinaryFromInt(unsigned short& high, unsigned short& low, int value);
    // Stops the readers (and returns only once each stopped reader has returned) and the streams.
    void StopDevice();
    void WritePixelThreshold(int devNum);

    // EEPROM user area of camera 0 and firmware versions (GUI thread).
    void FirmwareSave_Config();
    void FirmwareSave_Param();
    void FirmwareLoad();
    void FirmwareVersionCheck();

    // Screen areas per camera (GUI thread).
    void GetMonitorInf();

    // Reader loops of camera 0 and camera 1 (reader threads).
    void ThreadFunction1();
    void ThreadFunction2();

    // State the controller reads and sets.
    unsigned short cameraCount() const;
    bool isReady() const;
    CameraRecord& cameraRecord(int camera);
    int engineMode() const { return m_mode.load(); }
    int screenCount() const { return m_screenCount; }
    const std::vector<MonitorArea>& monitorAreas() const { return m_monitorAreas; }
    CameraRoi& cameraRoi(int camera) { return m_roi[camera == 1 ? 1 : 0]; }

    std::atomic<int> threshold{0};
    std::atomic<int> manualthreshold{0};
    std::atomic<int> workflowStage{-1};
    std::atomic<int> stagePictureCount{0};
    std::atomic<int> attemptCounter{0};
    std::atomic<int> targetCount{0};

public slots:
    void StopDisplay(int devNum);
    void StopCalibration(int devNum);
    void setSensorParameters(int devNum, int thresstatus, int contrast, int contrast2, int gain, int threshold,
                             int manualthreshold);
    void setParameterSend(QString addr, QString value);

signals:
    void newFrame(QImage qimage);
    void reSaveINI();
    void reStartTracking();
    void reStartAnalysis(int devNum);
    void reStartMCalibration(int devNum);
    void reStartPreMCalibration(int devNum);
    void reStartACalibration(int devNum);
    void workingDone(int devNum);
    void reWritePixelThreshold(int devNum);
    void refreshPoint();

private:
    EngineHost* host() const;

    ftdi::Bus& m_bus;
    std::atomic<int> m_mode{ModeIdle};
    int m_screenCount = 0;
    std::vector<MonitorArea> m_monitorAreas;
    CameraRoi m_roi[2];
};

// The engine as the hot-plug callbacks reach it.
void setPointer(void* engine);
void ThreadStart1(void* engine);
void ThreadStart2(void* engine);
