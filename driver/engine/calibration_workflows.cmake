# The calibration workflows' parts: the calibration window (widgets and its own pictures), and the
# pure steps the engine runs on its readers: reference points, background analysis, manual
# calibration, the automatic calibration's screen and circle detection, the screen detection before
# a manual calibration. Included by this folder's CMakeLists.txt; the engine links vexa_calibflows.
add_library(vexa_calibflows STATIC
    ${CMAKE_CURRENT_LIST_DIR}/referencepoints.h
    ${CMAKE_CURRENT_LIST_DIR}/referencepoints.cpp
    ${CMAKE_CURRENT_LIST_DIR}/analysis.h
    ${CMAKE_CURRENT_LIST_DIR}/analysis.cpp
    ${CMAKE_CURRENT_LIST_DIR}/manualcalibration.h
    ${CMAKE_CURRENT_LIST_DIR}/manualcalibration.cpp
    ${CMAKE_CURRENT_LIST_DIR}/calibdlg.h
    ${CMAKE_CURRENT_LIST_DIR}/calibdlg.cpp
    ${CMAKE_CURRENT_LIST_DIR}/screendetection.h
    ${CMAKE_CURRENT_LIST_DIR}/screendetection.cpp
    ${CMAKE_CURRENT_LIST_DIR}/circledetection.h
    ${CMAKE_CURRENT_LIST_DIR}/circledetection.cpp
    ${CMAKE_CURRENT_LIST_DIR}/autocalibrationrun.h
    ${CMAKE_CURRENT_LIST_DIR}/autocalibrationrun.cpp
    ${CMAKE_CURRENT_LIST_DIR}/screendetectionrun.h
    ${CMAKE_CURRENT_LIST_DIR}/screendetectionrun.cpp
    ${PROJECT_SOURCE_DIR}/driver/resources/calibration.qrc
)
target_include_directories(vexa_calibflows PUBLIC ${PROJECT_SOURCE_DIR})
target_include_directories(vexa_calibflows SYSTEM PUBLIC ${OpenCV_INCLUDE_DIRS})
target_link_libraries(vexa_calibflows PUBLIC vexa_models vexa_tracking Qt6::Core Qt6::Gui Qt6::Widgets opencv_core opencv_imgproc)
