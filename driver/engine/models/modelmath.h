#pragma once

// Small numeric helpers shared by the calibration models.

namespace modelmath {

// True when v truncated toward zero is an int: finite and strictly between INT_MIN - 1 and
// INT_MAX + 1. False for NaN and infinities, so a converted result is never undefined.
inline bool fitsInt(double v) {
    return v > -2147483649.0 && v < 2147483648.0;
}

}  // namespace modelmath
