# Installs the build in BUILD_DIR into the prefix STAGING, emptied first so that nothing of an earlier
# install can stand in for a file this one misses.
file(REMOVE_RECURSE "${STAGING}")
execute_process(COMMAND "${CMAKE_COMMAND}" --install "${BUILD_DIR}" --prefix "${STAGING}" RESULT_VARIABLE result)
if(NOT result EQUAL 0)
    message(FATAL_ERROR "cmake --install into ${STAGING} failed: ${result}")
endif()
