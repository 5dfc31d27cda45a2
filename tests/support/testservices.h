#pragma once

// The engine's platform services as tests give them: the test's bridge bus, an event recorder in place
// of the system cursor and an in-process notification center in place of the session bus. Declare it
// after the bus and before the engine or controller built on it, so that it outlives them.

#include "driver/engine/engineservices.h"
#include "platform/notify/localcenter.h"
#include "platform/pointer/recordingposter.h"

namespace vexatest {

class TestServices {
public:
    explicit TestServices(ftdi::Bus& bus) : m_services{bus, poster, center} {}
    TestServices(const TestServices&) = delete;
    TestServices& operator=(const TestServices&) = delete;

    operator const EngineServices&() const { return m_services; }

    pointer::RecordingPoster poster;
    notify::LocalCenter center;

private:
    EngineServices m_services;
};

}  // namespace vexatest
