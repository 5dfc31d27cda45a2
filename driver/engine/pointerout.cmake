# The pointer output: the system cursor's and the pens' contact machines and the track smoothing. Included
# by this folder's CMakeLists.txt; the engine links it.
add_library(vexa_pointerout STATIC
    ${CMAKE_CURRENT_LIST_DIR}/cbsplinecurve.h
    ${CMAKE_CURRENT_LIST_DIR}/cbsplinecurve.cpp
    ${CMAKE_CURRENT_LIST_DIR}/mouseinteration.h
    ${CMAKE_CURRENT_LIST_DIR}/mouseinteration.cpp
)
target_include_directories(vexa_pointerout PUBLIC ${PROJECT_SOURCE_DIR})
target_link_libraries(vexa_pointerout PUBLIC vexa_pointer vexa_notify vexa_common Qt6::Core)
