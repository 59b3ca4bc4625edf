# Installs the build into PREFIX and compares the installed tree with the built suite folder and
# the files that go beside it: in the installed suite folder the programs and libraries are files
# and every data file is a link to the same file in the data folder.
# Arguments: BUILD_DIR, SUITE_DIR, TEST_MODULE_DIR, SUITE_INSTALL_DIR, SUITE_DATA_INSTALL_DIR,
# PREFIX.
cmake_minimum_required(VERSION 3.25)
file(REMOVE_RECURSE ${PREFIX})
execute_process(COMMAND ${CMAKE_COMMAND} --install ${BUILD_DIR} --prefix ${PREFIX}
                RESULT_VARIABLE result OUTPUT_QUIET ERROR_VARIABLE errors)
if(NOT result EQUAL 0)
    message(FATAL_ERROR "cmake --install failed: ${errors}")
endif()

file(GLOB_RECURSE installed LIST_DIRECTORIES false RELATIVE ${PREFIX} ${PREFIX}/*)
list(SORT installed)
message(STATUS "Installed tree:")
foreach(f ${installed})
    message(STATUS "  ${f}")
endforeach()

file(GLOB_RECURSE built LIST_DIRECTORIES false RELATIVE ${SUITE_DIR} ${SUITE_DIR}/*)
set(expected)
foreach(f ${built})
    list(APPEND expected ${SUITE_INSTALL_DIR}/${f})
    set(installed_file ${PREFIX}/${SUITE_INSTALL_DIR}/${f})
    if(IS_SYMLINK ${installed_file})
        file(READ_SYMLINK ${installed_file} target)
        if(IS_ABSOLUTE "${target}")
            message(FATAL_ERROR "the link ${SUITE_INSTALL_DIR}/${f} is not relative: ${target}")
        endif()
        get_filename_component(folder ${installed_file} DIRECTORY)
        get_filename_component(target ${target} ABSOLUTE BASE_DIR ${folder})
        if(NOT target STREQUAL "${PREFIX}/${SUITE_DATA_INSTALL_DIR}/${f}" OR IS_SYMLINK ${target}
           OR NOT EXISTS ${target})
            message(FATAL_ERROR "${SUITE_INSTALL_DIR}/${f} is no link to its data file: ${target}")
        endif()
        list(APPEND expected ${SUITE_DATA_INSTALL_DIR}/${f})
    elseif(EXISTS ${installed_file})
        file(READ ${installed_file} magic LIMIT 4 HEX)
        if(NOT magic STREQUAL "7f454c46")
            message(FATAL_ERROR "the data file ${SUITE_INSTALL_DIR}/${f} is not in the data folder")
        endif()
    endif()
endforeach()
list(SORT expected)

# Beside the suite folder: the launchers, menu entries, icons and documentation files only.
set(beside ${installed})
list(FILTER beside EXCLUDE REGEX "^${SUITE_INSTALL_DIR}/")
foreach(f ${beside})
    if(f MATCHES "^bin/veririd-[a-z]+$")
        file(READ_SYMLINK ${PREFIX}/${f} target)
        get_filename_component(target ${target} ABSOLUTE BASE_DIR ${PREFIX}/bin)
        if(NOT target MATCHES "^${PREFIX}/${SUITE_INSTALL_DIR}/[A-Z][a-z]+$" OR NOT EXISTS ${target})
            message(FATAL_ERROR "the launcher ${f} does not start a program of the suite folder")
        endif()
        list(APPEND expected ${f})
    elseif(f MATCHES "^share/applications/veririd-[a-z]+\\.desktop$"
           OR f MATCHES "^share/icons/hicolor/([0-9]+x[0-9]+/apps/veririd-[a-z]+\\.png|scalable/apps/veririd-[a-z]+\\.svg)$"
           OR f MATCHES "^share/man/man1/veririd-[a-z]+\\.1\\.gz$"
           OR f MATCHES "^share/doc/veririd/(copyright|changelog\\.gz)$")
        list(APPEND expected ${f})
    endif()
endforeach()

set(missing ${expected})
list(REMOVE_ITEM missing ${installed})
set(extra ${installed})
list(REMOVE_ITEM extra ${expected})
if(missing OR extra)
    message(FATAL_ERROR "the installed tree is not the product\n"
                        "  not installed: ${missing}\n  installed beyond it: ${extra}")
endif()

# The product's shipped kinds are all there, and no test module is.
foreach(f libportaccess.so libplatform_os.so VKDevInf.ini libbrisoltstrresenu.so)
    if(NOT ${SUITE_INSTALL_DIR}/${f} IN_LIST installed)
        message(FATAL_ERROR "${f} is not installed")
    endif()
endforeach()
foreach(f bin/veririd-setup bin/veririd-devices bin/veririd-colour bin/veririd-menu
          share/applications/veririd-setup.desktop share/icons/hicolor/48x48/apps/veririd-setup.png
          share/man/man1/veririd-menu.1.gz share/doc/veririd/copyright
          ${SUITE_DATA_INSTALL_DIR}/Brisolt.ini ${SUITE_DATA_INSTALL_DIR}/ColorImage.bmp)
    if(NOT ${f} IN_LIST installed)
        message(FATAL_ERROR "${f} is not installed")
    endif()
endforeach()
file(GLOB doubles LIST_DIRECTORIES false RELATIVE ${TEST_MODULE_DIR} ${TEST_MODULE_DIR}/*)
foreach(f ${doubles})
    if(${SUITE_INSTALL_DIR}/${f} IN_LIST installed OR EXISTS ${SUITE_DIR}/${f})
        message(FATAL_ERROR "the test module ${f} is part of the product")
    endif()
endforeach()

# Installed libraries and programs look for the others beside themselves only.
find_program(READELF readelf)
if(READELF)
    foreach(f ${installed})
        execute_process(COMMAND ${READELF} -d ${PREFIX}/${f} OUTPUT_VARIABLE dynamic
                        ERROR_QUIET RESULT_VARIABLE notElf)
        if(NOT notElf EQUAL 0)
            continue()
        endif()
        string(FIND "${dynamic}" "${BUILD_DIR}" intoBuild)
        if(NOT intoBuild EQUAL -1)
            message(FATAL_ERROR "${f} looks for libraries in the build tree")
        endif()
        if(dynamic MATCHES "NEEDED" AND dynamic MATCHES "libplatform_os.so"
           AND NOT dynamic MATCHES "\\(RUNPATH\\)[^\n]*\\$ORIGIN")
            message(FATAL_ERROR "${f} does not look for its libraries beside itself")
        endif()
    endforeach()
endif()
