#pragma once

// The platform services the engine works with, chosen where the program is wired together: the bridge
// bus its cameras are on, where the system cursor's events go and the notification center of the
// link to the whiteboard program. The program uses the real ones (a bus of bridges, XTest on the X
// display, the session bus); tests use the simulated camera, a recorder and an in-process center.
//
// Ownership: every service belongs to the caller and must outlive the engine built on it. The poster
// and the center are called from the camera reader threads (see their interfaces).

namespace ftdi {
class Bus;
}
namespace pointer {
class EventPoster;
}
namespace notify {
class Center;
}

struct EngineServices {
    ftdi::Bus& bus;
    pointer::EventPoster& pointer;
    notify::Center& notify;
};
