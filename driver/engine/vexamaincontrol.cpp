// The engine object: its life, its readers with StopDevice, and the camera link's operations it
// passes on (discovery, command frames, the EEPROM user area, the screen areas). Each workflow's
// operations are in a file of their own beside this one: enginetracking.cpp (the start protocol and
// tracking), engineliveview.cpp, engineanalysis.cpp, enginemanualcalibration.cpp,
// engineautocalibration.cpp (with the screen detection), enginecalibration.cpp (what the
// calibration workflows share) and enginehotplug.cpp.

#include "driver/engine/vexamaincontrol.h"

#include <algorithm>
#include <chrono>
#include <mutex>
#include <thread>

#include <QDebug>
#include <QtConcurrent/QtConcurrentRun>

#include "driver/engine/camerareader.h"
#include "driver/engine/enginehost.h"
#include "driver/engine/link/cameralink.h"
#include "driver/engine/link/monitorlayout.h"
#include "driver/engine/link/userarea.h"
#include "driver/engine/windows/alignmentdlg.h"
#include "driver/engine/windows/calibdlg.h"

Q_LOGGING_CATEGORY(lcEngine, "vexa.engine")

namespace {
void* pThis = nullptr;
CameraRecord g_noRecord;  // what cameraRecord() hands out for a camera that has no record

// Every reader start passes this mutex on the GUI thread before the task is queued, and the
// reader passes it before it touches the engine. Qt's pool orders the two as well, but inside its
// own library; this makes the order explicit, also to ThreadSanitizer. A static, so that it is
// never freshly made memory itself.
std::mutex g_readerStart;
}  // namespace

void setPointer(void* engine) {
    pThis = engine;
}
void ThreadStart1(void* engine) {
    static_cast<vexamaincontrol*>(engine)->ThreadFunction1();
}
void ThreadStart2(void* engine) {
    static_cast<vexamaincontrol*>(engine)->ThreadFunction2();
}

// What one reader sees of the engine: its flags to poll and the handlers of its camera.
class vexamaincontrol::ReaderChannel : public ReaderControl, public ReaderSink {
public:
    ReaderChannel(vexamaincontrol& engine, int camera, unsigned generation)
        : m_engine(engine), m_camera(camera), m_generation(generation), m_slot(engine.m_readers[camera]) {}

    bool keepRunning() const override {
        return m_slot.running.load(std::memory_order_acquire) &&
               m_slot.generation.load(std::memory_order_acquire) == m_generation;
    }
    bool ready() const override { return m_engine.isReady(); }
    int mode() const override { return m_engine.m_mode.load(std::memory_order_acquire); }
    int flushCount() const override { return m_engine.m_flushCount[m_camera].load(std::memory_order_relaxed); }
    void countFlush() override { m_engine.m_flushCount[m_camera].fetch_add(1, std::memory_order_relaxed); }

    void pictureChunk(int mode, const std::uint8_t* data, std::size_t length) override {
        const auto n = static_cast<unsigned long>(length);
        switch (mode) {
            case ModeDisplay:
                m_engine.DisplayCallback(data, n);
                break;
            case ModeAutoCalibration:
                m_engine.AutoCalibrationCallback(m_camera, data, n);
                break;
            case ModeAnalysis:
                m_engine.AnalysisCallback(m_camera, data, n);
                break;
            case ModePreManualCalibration:
                m_engine.NewCalibrationCallback(m_camera, data, n);
                break;
            default:
                break;
        }
    }
    void calibrationByte(std::uint8_t byte) override { m_engine.CalibrationCallback(m_camera, byte); }
    void trackingByte(std::uint8_t byte) override {
        if (m_camera == 0) {
            m_engine.MultiCallback1(byte);
        } else {
            m_engine.MultiCallback2(byte);
        }
    }

private:
    vexamaincontrol& m_engine;
    const int m_camera;
    const unsigned m_generation;
    ReaderSlot& m_slot;
};

vexamaincontrol::vexamaincontrol(const EngineServices& services, QObject* parent)
    : QObject(parent),
      m_bus(services.bus),
      m_link(std::make_unique<CameraLink>(services.bus)),
      m_store(std::make_unique<CameraSetupStore>(*m_link)),
      m_pointer(services.pointer, services.notify),
      m_thresholdMap(kThresholdMapRows, kThresholdMapColumns, CV_8UC1, cv::Scalar(0)) {
    setPointer(this);
    for (auto& roi : m_roi)
        roi = CameraRoi{0, 0, kTrackingRoiWidth, kTrackingRoiHeight};
    // The completion time is counted from one completed analysis to the next, the first from here.
    m_analysisTimer.start();
}

vexamaincontrol::~vexamaincontrol() {
    qDebug() << "maincontrol destroy";
    // Nothing a reader uses may go before the reader has returned.
    stopAndJoinAllReaders();
    deleteAlignmentWindow();
    deleteCalibrationWindow();
    if (pThis == this)
        pThis = nullptr;
    // The members go next: the tracking, then the pointer output, whose destructor removes the
    // whiteboard-link observer, then the reader watcher, which does not wait for its future.
}

EngineHost* vexamaincontrol::host() const {
    return dynamic_cast<EngineHost*>(parent());
}

DriverSetup& vexamaincontrol::setup() {
    EngineHost* h = host();
    return h != nullptr ? h->driverSetup() : m_noHostSetup;
}

FrameValues vexamaincontrol::frameValues() {
    return FrameValues::fromSetup(setup());
}

// ---- readers ---------------------------------------------------------------------------------

int vexamaincontrol::activeReaders() const {
    int n = 0;
    for (auto& slot : m_readers) {
        std::lock_guard lock(slot.mutex);
        n += slot.active;
    }
    return n;
}

void vexamaincontrol::startReader(int camera) {
    if (camera < 0 || camera >= kReaderCount)
        return;
    ReaderSlot& slot = m_readers[camera];
    const CameraRecord* record = m_link->record(camera);
    {
        std::lock_guard lock(slot.mutex);
        slot.generation.fetch_add(1, std::memory_order_acq_rel);
        slot.handle = record != nullptr ? record->handle : nullptr;
        ++slot.active;
    }
    { std::lock_guard handOver(g_readerStart); }
    slot.future = QtConcurrent::run(camera == 0 ? &ThreadStart1 : &ThreadStart2, static_cast<void*>(this));
    m_readerWatcher.setFuture(slot.future);
}

void vexamaincontrol::ThreadFunction1() {
    runReader(0);
}
void vexamaincontrol::ThreadFunction2() {
    runReader(1);
}

void vexamaincontrol::runReader(int camera) {
    { std::lock_guard handOver(g_readerStart); }
    ReaderSlot& slot = m_readers[camera];
    unsigned generation = 0;
    ftdi::Handle handle = nullptr;
    {
        std::lock_guard lock(slot.mutex);
        generation = slot.generation.load(std::memory_order_acquire);
        handle = slot.handle;
    }
    {
        ReaderChannel channel(*this, camera, generation);
        CameraReader reader(m_bus, handle, channel, m_assembly, channel);
        reader.run();
    }
    std::lock_guard lock(slot.mutex);
    --slot.active;
    slot.finished.notify_all();
}

bool vexamaincontrol::stopReader(int camera) {
    ReaderSlot& slot = m_readers[camera];
    slot.running.store(false, std::memory_order_release);
    std::unique_lock lock(slot.mutex);
    const bool joined =
        slot.finished.wait_for(lock, std::chrono::milliseconds(kJoinTimeoutMs), [&slot] { return slot.active == 0; });
    if (!joined) {
        qCWarning(lcEngine) << "reader of camera" << camera << "has not returned within" << kJoinTimeoutMs << "ms";
    }
    return joined;
}

void vexamaincontrol::stopAndJoinAllReaders() {
    for (int i = 0; i < kReaderCount; ++i) {
        if (!stopReader(i)) {
            // A reader still inside a handler uses the engine: wait it out rather than free it.
            m_readers[i].future.waitForFinished();
            std::unique_lock lock(m_readers[i].mutex);
            m_readers[i].finished.wait(lock, [this, i] { return m_readers[i].active == 0; });
        }
    }
    releasePointerOutput();
}

void vexamaincontrol::releasePointerOutput() {
    if (activeReaders() == 0)
        m_pointer.releasePressed();
}

void vexamaincontrol::StopDevice() {
    m_stopCount.fetch_add(1);
    const int cameras = std::min<int>(cameraCount(), kReaderCount);
    for (int i = 0; i < kReaderCount; ++i) {
        ReaderSlot& slot = m_readers[i];
        if (i >= cameras) {
            // No camera i any more (a re-enumeration lowered the count): its reader still has to go.
            if (slot.running.load())
                stopReader(i);
            continue;
        }
        if (slot.running.load()) {
            const auto cleared = std::chrono::steady_clock::now();
            stopReader(i);
            const auto left = std::chrono::milliseconds(kStopPauseMs) - (std::chrono::steady_clock::now() - cleared);
            if (left > std::chrono::steady_clock::duration::zero())
                std::this_thread::sleep_for(left);
        }
        if (isReady())
            CameraDeviceCmd(i, eCmdStop);
    }
    releasePointerOutput();
}

namespace {
// Takes a camera window out of the engine: the member is cleared, every connection between the two goes
// and the window is hidden. The caller decides whether it is deleted at once or later.
template <class Window>
Window* detachWindow(QObject* engine, Window*& member) {
    Window* window = member;
    if (window == nullptr)
        return nullptr;
    member = nullptr;
    QObject::disconnect(engine, nullptr, window, nullptr);
    QObject::disconnect(window, nullptr, engine, nullptr);
    window->setVisible(false);
    return window;
}
}  // namespace

void vexamaincontrol::deleteCalibrationWindow() {
    // Readers reach the window only through queued calls on the engine, which look it up when they
    // run, so deleting it here leaves no reader with a dangling pointer.
    delete detachWindow(this, m_calibWindow);
}

void vexamaincontrol::deleteCalibrationWindowLater() {
    if (CalibDlg* window = detachWindow(this, m_calibWindow))
        window->deleteLater();
}

void vexamaincontrol::deleteAlignmentWindow() {
    // Called where no handler of the window is running (hot-plug, the destructor), after the
    // readers have stopped: the window goes at once, its engineer dialog with it.
    delete detachWindow(this, m_alignmentWindow);
}

// ---- camera link ---------------------------------------------------------------------------------

quint32 vexamaincontrol::deviceCount() {
    return m_link->deviceCount();
}
void vexamaincontrol::InitDeviceCheck() {
    m_link->InitDeviceCheck();
}
bool vexamaincontrol::ReadyCameraDevicesInfo(unsigned short count) {
    return m_link->ReadyCameraDevicesInfo(count);
}
void vexamaincontrol::GetSerialNumber(int index) {
    m_link->GetSerialNumber(index);
}
void vexamaincontrol::SuspendDeviceCheck() {
    // The records and handles change only once every reader has returned, also one that outlasts
    // StopDevice's bounded wait.
    m_link->SuspendDeviceCheck([this] {
        StopDevice();
        stopAndJoinAllReaders();
    });
}
void vexamaincontrol::changeDevice() {
    m_link->changeDevice();
}

unsigned short vexamaincontrol::cameraCount() const {
    return m_link->cameraCount();
}
bool vexamaincontrol::isReady() const {
    return m_link->isReady();
}

CameraRecord& vexamaincontrol::cameraRecord(int camera) {
    CameraRecord* record = m_link->record(camera);
    return record != nullptr ? *record : g_noRecord;
}

bool vexamaincontrol::CameraDeviceCmd(int devNum, _eDeviceCommand command) {
    return m_link->sendCommand(devNum, command, frameValues());
}

void vexamaincontrol::BinaryFromInt(unsigned short& high, unsigned short& low, int value) {
    ::BinaryFromInt(high, low, value);
}

void vexamaincontrol::WritePixelThreshold(int devNum) {
    const std::vector<std::uint8_t> upload = buildThresholdUpload(m_thresholdMap);
    if (upload.empty() || !m_link->writeBytes(devNum, upload.data(), upload.size())) {
        qCWarning(lcEngine) << "threshold map upload to camera" << devNum << "failed";
    }
}

void vexamaincontrol::FirmwareSave_Config() {
    m_store->FirmwareSave_Config(setup());
}
void vexamaincontrol::FirmwareSave_Param() {
    m_store->FirmwareSave_Param(setup(), m_mode.load(), m_roi[0]);
}
void vexamaincontrol::FirmwareLoad() {
    m_store->FirmwareLoad(setup(), m_roi[0]);
}
void vexamaincontrol::FirmwareVersionCheck() {
    m_store->FirmwareVersionCheck();
}

void vexamaincontrol::GetMonitorInf() {
    const QList<QSize> sizes = currentScreenSizes();
    m_screenCount = static_cast<int>(sizes.size());
    m_monitorAreas = computeMonitorAreas(sizes, cameraCount());
    logMonitorAreas(m_monitorAreas);
}
