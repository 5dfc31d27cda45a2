# Tracking: the packet parser, the spot detection and the spot association with the hand-off to the
# pointer output, for both cameras. Included by this folder's CMakeLists.txt; the engine links it.
add_library(vexa_tracking STATIC
    ${CMAKE_CURRENT_LIST_DIR}/trackingparser.h
    ${CMAKE_CURRENT_LIST_DIR}/trackingparser.cpp
    ${CMAKE_CURRENT_LIST_DIR}/spotdetector.h
    ${CMAKE_CURRENT_LIST_DIR}/spotdetector.cpp
    ${CMAKE_CURRENT_LIST_DIR}/spotassociation.h
    ${CMAKE_CURRENT_LIST_DIR}/spotassociation.cpp
)
target_include_directories(vexa_tracking PUBLIC ${PROJECT_SOURCE_DIR})
target_include_directories(vexa_tracking SYSTEM PUBLIC ${OpenCV_INCLUDE_DIRS})
target_link_libraries(vexa_tracking PUBLIC vexa_models vexa_pointerout Qt6::Core opencv_core opencv_imgproc)
