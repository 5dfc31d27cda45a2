# Calibration models: pure maths (no widgets), linked into the engine and used by the accuracy tool.
add_library(vexa_models STATIC
    ${CMAKE_CURRENT_LIST_DIR}/calibration.h
    ${CMAKE_CURRENT_LIST_DIR}/calibration.cpp
    ${CMAKE_CURRENT_LIST_DIR}/calibrationwide.h
    ${CMAKE_CURRENT_LIST_DIR}/calibrationwide.cpp
    ${CMAKE_CURRENT_LIST_DIR}/dampingschedule.h
    ${CMAKE_CURRENT_LIST_DIR}/modelmath.h
)
target_include_directories(vexa_models PUBLIC ${PROJECT_SOURCE_DIR})
target_include_directories(vexa_models SYSTEM PUBLIC ${OpenCV_INCLUDE_DIRS})
target_link_libraries(vexa_models PUBLIC Qt6::Core opencv_core)
