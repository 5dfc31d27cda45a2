/*
 * Reduces the sensor registers to one scale and one black offset, so that each pixel costs only a
 * multiplication and a subtraction.
 */
#include "camsim/sensor.h"

#include <algorithm>
#include <cmath>

namespace camsim {

SensorTransfer SensorTransfer::fromRegisters(const std::array<std::uint8_t, 65536>& registers) {
    const double exposure = registers[reg::kExposure] / 255.0 * (0.5 + registers[reg::kExposureFine] / 510.0);
    const double gain = registers[reg::kGain] / 32.0;
    // Only the two lowest bits count: 0x8A gives step 2 and a boost of 1.5.
    const double boost = 1.0 + 0.25 * (registers[reg::kAmplifier] & 3);
    SensorTransfer transfer;
    transfer.scale = exposure * gain * boost;
    transfer.black = registers[reg::kBlackLevel] / 8.0;
    return transfer;
}

// Radiance below black / scale shows as 0.
int SensorTransfer::level(double radiance) const {
    const double value = std::lround(radiance * scale - black);
    return static_cast<int>(std::clamp(value, 0.0, 255.0));
}

}  // namespace camsim
