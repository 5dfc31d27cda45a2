#pragma once

// How the camera's sensor registers turn radiance into grey levels. The model is the simulation's
// own, chosen so that the settings the driver sends behave as their names say:
//
//   level = radiance * exposure * gain * boost - black, rounded and clamped to 0..255
//
//   exposure = reg[0x0010] / 255 * (0.5 + reg[0x0008] / 510)   (integration time, both registers)
//   gain     = reg[0x0000] / 32                                (analogue gain; 32 is neutral)
//   boost    = 1 + 0.25 * (reg[0x0013] & 3)                    (column amplifier step)
//   black    = reg[0x009C] / 8                                 (black level: contrast / contrast2)
//
// With the picture settings (gain 30, contrast2 60, 0x0013 = 0x8A, 0x0010 = 0x0008 = 0xFF) a
// background of 60 units shows as about 77; with the pen-tracking settings (gain 0x14, 0x009C =
// 0xFF, 0x0013 = 0x88, 0x0010 = 0x50, 0x0008 = 0) the background is black and only strong sources
// (hot spots, pens) remain. Power-up values: gain 0x20, 0x009C 0x40, 0x0013 0x88, 0x0010 0xFF,
// 0x0008 0xFF.

#include <array>
#include <cstdint>

namespace camsim {

namespace reg {
constexpr std::uint16_t kGain = 0x0000;
constexpr std::uint16_t kExposureFine = 0x0008;
constexpr std::uint16_t kExposure = 0x0010;
constexpr std::uint16_t kAmplifier = 0x0013;
constexpr std::uint16_t kBlackLevel = 0x009C;
}  // namespace reg

struct SensorTransfer {
    double scale = 1.0;  // exposure * gain * boost
    double black = 0.0;

    // `registers` is the camera's whole register file, indexed by address.
    static SensorTransfer fromRegisters(const std::array<std::uint8_t, 65536>& registers);
    int level(double radiance) const;
    bool operator==(const SensorTransfer&) const = default;
};

}  // namespace camsim
