#include "driver/engine/vexamaincontrol.h"

#include "driver/engine/enginehost.h"

// Placeholder bodies: the engine's parts are being filled in.

namespace {
void* pThis = nullptr;
CameraRecord g_noRecord;
}  // namespace

void setPointer(void* engine) { pThis = engine; }
void ThreadStart1(void* engine) { static_cast<vexamaincontrol*>(engine)->ThreadFunction1(); }
void ThreadStart2(void* engine) { static_cast<vexamaincontrol*>(engine)->ThreadFunction2(); }

vexamaincontrol::vexamaincontrol(ftdi::Bus& bus, QObject* parent) : QObject(parent), m_bus(bus) { setPointer(this); }
vexamaincontrol::~vexamaincontrol() = default;

EngineHost* vexamaincontrol::host() const { return dynamic_cast<EngineHost*>(parent()); }

void vexamaincontrol::StartTracking() {}
quint32 vexamaincontrol::deviceCount() { return 0; }
void vexamaincontrol::InitDeviceCheck() {}
bool vexamaincontrol::ReadyCameraDevicesInfo(unsigned short) { return false; }
void vexamaincontrol::GetSerialNumber(int) {}
void vexamaincontrol::SuspendDeviceCheck() {}
void vexamaincontrol::changeDevice() {}
bool vexamaincontrol::CameraDeviceCmd(int, _eDeviceCommand) { return false; }
void vexamaincontrol::BinaryFromInt(unsigned short& high, unsigned short& low, int value) {
    high = static_cast<unsigned short>((value >> 8) & 0xFF);
    low = static_cast<unsigned short>(value & 0xFF);
}
void vexamaincontrol::StopDevice() {}
void vexamaincontrol::WritePixelThreshold(int) {}
void vexamaincontrol::FirmwareSave_Config() {}
void vexamaincontrol::FirmwareSave_Param() {}
void vexamaincontrol::FirmwareLoad() {}
void vexamaincontrol::FirmwareVersionCheck() {}
void vexamaincontrol::GetMonitorInf() {}
void vexamaincontrol::ThreadFunction1() {}
void vexamaincontrol::ThreadFunction2() {}
unsigned short vexamaincontrol::cameraCount() const { return 0; }
bool vexamaincontrol::isReady() const { return false; }
CameraRecord& vexamaincontrol::cameraRecord(int) { return g_noRecord; }
void vexamaincontrol::StopDisplay(int) {}
void vexamaincontrol::StopCalibration(int) {}
void vexamaincontrol::setSensorParameters(int, int, int, int, int, int, int) {}
void vexamaincontrol::setParameterSend(QString, QString) {}
