find_package(GTest REQUIRED)
include(GoogleTest)

# vexa_add_test(NAME SOURCES ... LIBS ... [LABELS ...])
# One gtest executable; each test case becomes its own CTest entry. Widgets run on the offscreen
# platform and every test gets a private home, config and cache folder so the user's are never touched.
function(vexa_add_test name)
    cmake_parse_arguments(T "" "" "SOURCES;LIBS;LABELS" ${ARGN})
    add_executable(${name} ${T_SOURCES})
    target_link_libraries(${name} PRIVATE ${T_LIBS} GTest::gtest GTest::gmock vexa_testmain)
    target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR})
    # The test main sets the platform and VEXA_TEST_FILES itself: list-valued properties do not survive
    # gtest's discovery step, so each test gets plain scalar properties only.
    gtest_discover_tests(${name}
        DISCOVERY_MODE PRE_TEST
        DISCOVERY_TIMEOUT 60
        PROPERTIES TIMEOUT 300)
    # Labels are a list, which does not survive the discovery step either (a test labelled "app threads"
    # came out labelled "app" only): a script of our own, read by ctest after the discovered tests, gives
    # every one of them the whole list.
    if(T_LABELS)
        set(_labels_script ${CMAKE_CURRENT_BINARY_DIR}/${name}_labels.cmake)
        file(WRITE ${_labels_script}
             "if(${name}_TESTS)\n    set_tests_properties(\${${name}_TESTS} PROPERTIES LABELS \"${T_LABELS}\")\nendif()\n")
        set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES ${_labels_script})
    endif()
endfunction()
