#pragma once

// The engine on the simulated bus as the engine's tests build it: simulated cameras plugged in as
// bridges, the tests' platform services, the host in place of the tray controller and the engine under
// it. A test's fixture derives from it and opens what its workflow needs. GUI thread.

#include <cstddef>
#include <functional>
#include <memory>
#include <vector>

#include <QByteArray>
#include <QCoreApplication>
#include <QEvent>
#include <QTest>

#include <gtest/gtest.h>

#include "camsim/simbus.h"
#include "camsim/simcamera.h"
#include "driver/engine/camerareader.h"
#include "driver/engine/vexamaincontrol.h"
#include "tests/support/cameraframes.h"
#include "tests/support/linkrig.h"
#include "tests/support/testhost.h"
#include "tests/support/testservices.h"

namespace vexatest {

// The frames a camera logged, as bytes.
inline std::vector<Frame> bytesOf(const std::vector<camsim::FrameRecord>& log) {
    std::vector<Frame> frames;
    for (const auto& record : log)
        frames.push_back(record.bytes);
    return frames;
}

class EngineRig : public ::testing::Test {
protected:
    EngineRig() {
        host.firstText = QStringLiteral("CW1");
        host.secondText = QStringLiteral("CW2");
    }
    // The engine goes first, then the windows it left to be deleted later.
    void TearDown() override {
        engine.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    // Plugs `cameras` simulated cameras in, serial numbers VX000001 on, and builds the engine under the
    // host on them: the cameras opened (all of them) and, unless `screenAreas` is false, the screen areas
    // laid out. The cameras' streams stay silent unless a test steps them. `adjust`, when given, changes
    // camera i's bridge before it is plugged in.
    void openEngine(int cameras, bool screenAreas = true,
                    const std::function<void(int, camsim::BridgeConfig&)>& adjust = {}) {
        for (int i = 0; i < cameras; ++i) {
            camsim::BridgeConfig config = linktest::cameraBridge(QByteArray("VX00000") + QByteArray::number(i + 1));
            if (adjust)
                adjust(i, config);
            bridges.push_back(bus.addBridge(config));
        }
        engine = std::make_unique<vexamaincontrol>(services);
        engine->setParent(&host);
        engine->InitDeviceCheck();
        if (screenAreas)
            engine->GetMonitorInf();
        ASSERT_EQ(engine->cameraCount(), cameras);
    }

    camsim::SimCamera& camera(int i) { return *bus.camera(bridges[static_cast<std::size_t>(i)]); }
    void clearLogs() {
        for (int i = 0; i < static_cast<int>(bridges.size()); ++i)
            camera(i).clearFrameLog();
    }
    // The readers of the first `cameras` cameras have run their flushing reads: they really loop on
    // their cameras.
    bool readersFlushed(int cameras, int timeoutMs = 20000) {
        return QTest::qWaitFor(
            [&] {
                for (int i = 0; i < cameras; ++i) {
                    if (engine->flushCount(i) < CameraReader::kFlushReads)
                        return false;
                }
                return true;
            },
            timeoutMs);
    }

    camsim::SimBus bus;
    TestServices services{bus};
    std::vector<int> bridges;
    TestHost host;
    std::unique_ptr<vexamaincontrol> engine;
};

}  // namespace vexatest
