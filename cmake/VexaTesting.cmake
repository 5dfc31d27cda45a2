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
    set(_props TIMEOUT 300)
    if(T_LABELS)
        list(JOIN T_LABELS "\\;" _labels)
        list(APPEND _props LABELS "${_labels}")
    endif()
    gtest_discover_tests(${name}
        DISCOVERY_MODE PRE_TEST
        DISCOVERY_TIMEOUT 60
        PROPERTIES ${_props})
endfunction()
