# calibration models
