# The camera link: discovery, command frames, the EEPROM user area and the screen areas. Included by
# this folder's CMakeLists.txt; the engine links it.
add_library(vexa_link STATIC
    ${CMAKE_CURRENT_LIST_DIR}/camerarecord.h
    ${CMAKE_CURRENT_LIST_DIR}/monitorarea.h
    ${CMAKE_CURRENT_LIST_DIR}/cameralink.h
    ${CMAKE_CURRENT_LIST_DIR}/cameralink.cpp
    ${CMAKE_CURRENT_LIST_DIR}/commandframes.h
    ${CMAKE_CURRENT_LIST_DIR}/commandframes.cpp
    ${CMAKE_CURRENT_LIST_DIR}/userarea.h
    ${CMAKE_CURRENT_LIST_DIR}/userarea.cpp
    ${CMAKE_CURRENT_LIST_DIR}/monitorlayout.h
    ${CMAKE_CURRENT_LIST_DIR}/monitorlayout.cpp
)
target_include_directories(vexa_link PUBLIC ${PROJECT_SOURCE_DIR})
target_include_directories(vexa_link SYSTEM PUBLIC ${OpenCV_INCLUDE_DIRS})
target_link_libraries(vexa_link PUBLIC vexa_ftdi vexa_setup vexa_models Qt6::Core Qt6::Gui opencv_core)
