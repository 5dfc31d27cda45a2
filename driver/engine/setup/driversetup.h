#pragma once

// The set-up record shared by the tray controller and the engine. The controller holds it (as a
// base), the engine reaches it through its Qt parent. Camera reader threads read most fields and
// write some (calibration action, cell count, pen mode, laser restore), so every field is atomic;
// no operation relies on two fields changing together.

#include <atomic>

struct DriverSetup {
    std::atomic<int> LensSelect{0};  // 0 TB, 1 TA, 2 TU
    std::atomic<bool> FirstRun{false};
    std::atomic<bool> CheckCeiling{false};
    std::atomic<bool> CheckRear{false};
    std::atomic<int> CalibAction{0};     // 0 none, 2 manual, 3 automatic
    std::atomic<int> Pen_Touch_Mode{0};  // 0 pen, 1 laser
    std::atomic<int> Contrast{0};
    std::atomic<int> Contrast2{0};
    std::atomic<int> Gain{0};
    std::atomic<int> ThresholdStatus{0};  // 0 automatic, 1 manual threshold
    std::atomic<bool> OffsetCorrection{false};
    std::atomic<bool> ChangeDevice{false};
    std::atomic<int> ThresholdCellCountHigh{0};
    std::atomic<int> ThresholdCellCountLow{0};
    std::atomic<int> Command12Arg{1};
    std::atomic<int> Command11Arg{60};
    std::atomic<bool> RestoreLaserMode{false};

    // Construction values of every field.
    void resetDriverSetup() {
        LensSelect = 0;
        FirstRun = false;
        CheckCeiling = false;
        CheckRear = false;
        CalibAction = 0;
        Pen_Touch_Mode = 0;
        Contrast = 0;
        Contrast2 = 0;
        Gain = 0;
        ThresholdStatus = 0;
        OffsetCorrection = false;
        ChangeDevice = false;
        ThresholdCellCountHigh = 0;
        ThresholdCellCountLow = 0;
        Command12Arg = 1;
        Command11Arg = 60;
        RestoreLaserMode = false;
    }
};
