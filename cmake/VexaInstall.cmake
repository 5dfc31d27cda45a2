# Where `cmake --install` puts the kit.
#
# Both programs read their data from the folder of their own executable (the driver its language/
# folder, the whiteboard its Language/, Paper/ and Clipart/ folders), and the driver starts the
# whiteboard as the `Scrivan` beside itself. So the two programs and their data share one private
# folder, <prefix>/lib/vexakit, as programs with files beside them are kept on Debian (/usr/lib/<name>;
# the multiarch library folder GNUInstallDirs gives for /usr is meant for shared libraries). bin/ holds
# relative symbolic links to the programs: Qt takes a program's folder from the link's target
# (/proc/self/exe), so a program started through its link still finds its data.

include(GNUInstallDirs)

set(VEXA_INSTALL_PROGRAMDIR "lib/vexakit" CACHE STRING
    "Folder (under the install prefix, or absolute) of both programs and their language files, papers and clip art")

# The same folder as a path the install scripts evaluate with the prefix in force when they run, so that
# `cmake --install --prefix` and DESTDIR staging both land where the programs look.
function(_vexa_install_time_dir out dir)
    if(IS_ABSOLUTE "${dir}")
        set(${out} "${dir}" PARENT_SCOPE)
    else()
        set(${out} "\${CMAKE_INSTALL_PREFIX}/${dir}" PARENT_SCOPE)
    endif()
endfunction()

# vexa_install_program(<target>): the program into the program folder and its link into bin/.
function(vexa_install_program target)
    install(TARGETS ${target} RUNTIME DESTINATION ${VEXA_INSTALL_PROGRAMDIR})

    # Relative while both folders lie under the prefix, so the installed tree can be staged or moved whole.
    if(IS_ABSOLUTE "${VEXA_INSTALL_PROGRAMDIR}" OR IS_ABSOLUTE "${CMAKE_INSTALL_BINDIR}")
        _vexa_install_time_dir(_program_dir "${VEXA_INSTALL_PROGRAMDIR}")
        set(_target_path "${_program_dir}/${target}")
    else()
        file(RELATIVE_PATH _target_path "/${CMAKE_INSTALL_BINDIR}" "/${VEXA_INSTALL_PROGRAMDIR}/${target}")
    endif()
    _vexa_install_time_dir(_bindir "${CMAKE_INSTALL_BINDIR}")
    install(CODE "
        set(_vexa_link \"\$ENV{DESTDIR}${_bindir}/${target}\")
        message(STATUS \"Installing: \${_vexa_link} -> ${_target_path}\")
        get_filename_component(_vexa_link_dir \"\${_vexa_link}\" DIRECTORY)
        file(MAKE_DIRECTORY \"\${_vexa_link_dir}\")
        file(REMOVE \"\${_vexa_link}\")
        file(CREATE_LINK \"${_target_path}\" \"\${_vexa_link}\" SYMBOLIC RESULT _vexa_link_result)
        if(NOT _vexa_link_result EQUAL 0)
            message(FATAL_ERROR \"cannot link \${_vexa_link}: \${_vexa_link_result}\")
        endif()
        list(APPEND CMAKE_INSTALL_MANIFEST_FILES \"\${_vexa_link}\")
    ")
endfunction()

# vexa_install_data(<subfolder> <source folder> <files...>): data files, named relative to their source
# folder (sub-folders kept), into <program folder>/<subfolder>.
function(vexa_install_data subfolder source_dir)
    foreach(_file IN LISTS ARGN)
        get_filename_component(_dir "${_file}" DIRECTORY)
        install(FILES "${source_dir}/${_file}" DESTINATION "${VEXA_INSTALL_PROGRAMDIR}/${subfolder}/${_dir}")
    endforeach()
endfunction()

# vexa_program_data(<target> <subfolder> <source folder> <files...>): data a program reads from beside its
# executable, named relative to their source folder (sub-folders kept): copied into the build's
# <bin>/<subfolder> by the custom target <target>, so that programs and tests run in the build tree find
# them as they would installed, and installed into <program folder>/<subfolder>.
function(vexa_program_data target subfolder source_dir)
    set(_out ${CMAKE_RUNTIME_OUTPUT_DIRECTORY}/${subfolder})
    set(_copies)
    foreach(_file IN LISTS ARGN)
        get_filename_component(_dir ${_out}/${_file} DIRECTORY)
        add_custom_command(
            OUTPUT ${_out}/${_file}
            COMMAND ${CMAKE_COMMAND} -E make_directory ${_dir}
            COMMAND ${CMAKE_COMMAND} -E copy_if_different ${source_dir}/${_file} ${_out}/${_file}
            DEPENDS ${source_dir}/${_file}
            COMMENT "Copying ${subfolder}/${_file}")
        list(APPEND _copies ${_out}/${_file})
    endforeach()
    add_custom_target(${target} DEPENDS ${_copies})
    vexa_install_data(${subfolder} ${source_dir} ${ARGN})
endfunction()
