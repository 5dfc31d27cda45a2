# The live view: its picture step (no widgets) and the camera windows of the live view, the alignment
# window with its engineer dialog. Included by this folder's CMakeLists.txt; the engine links both.
add_library(vexa_liveview STATIC
    ${CMAKE_CURRENT_LIST_DIR}/liveview.h
    ${CMAKE_CURRENT_LIST_DIR}/liveview.cpp
)
target_include_directories(vexa_liveview PUBLIC ${PROJECT_SOURCE_DIR})
target_include_directories(vexa_liveview SYSTEM PUBLIC ${OpenCV_INCLUDE_DIRS})
target_link_libraries(vexa_liveview PUBLIC Qt6::Core Qt6::Gui opencv_core)

add_library(vexa_camwindows STATIC
    ${CMAKE_CURRENT_LIST_DIR}/engineermode.h
    ${CMAKE_CURRENT_LIST_DIR}/engineermode.cpp
    ${CMAKE_CURRENT_LIST_DIR}/alignmentdlg.h
    ${CMAKE_CURRENT_LIST_DIR}/alignmentdlg.cpp
    ${PROJECT_SOURCE_DIR}/driver/forms/engineermode.ui
    ${PROJECT_SOURCE_DIR}/driver/forms/alignmentdlg.ui
)
set_target_properties(vexa_camwindows PROPERTIES AUTOUIC_SEARCH_PATHS ${PROJECT_SOURCE_DIR}/driver/forms)
target_include_directories(vexa_camwindows PUBLIC ${PROJECT_SOURCE_DIR})
# The engineer dialog checks a register write with the command frames' own rule before it sends.
target_link_libraries(vexa_camwindows PUBLIC vexa_link Qt6::Core Qt6::Gui Qt6::Widgets)
