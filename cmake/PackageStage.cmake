# Run by cpack (CPACK_PRE_BUILD_SCRIPTS of Package.cmake) on the staged tree of the Debian
# package, before it is packed: strips the programs and libraries as Debian's packaging tools do
# and names the packages whose libraries they need.
#
# Stripping: symbol tables and debug sections go, and so do the .comment and .note sections (the
# compiler's version texts, of no use at run time); a library keeps the symbols it exports.
#
# Dependencies: dpkg-shlibdeps names them. CPack's own run of it (CPACK_DEBIAN_PACKAGE_SHLIBDEPS)
# would also give the package postinst and postrm scripts that run ldconfig whenever a library
# lies anywhere below /usr/lib; the suite's libraries lie in its private folder, which ldconfig
# never reads, so the package has no maintainer scripts at all.
set(root "${CPACK_TEMPORARY_DIRECTORY}")
if(NOT IS_DIRECTORY "${root}")
    message(FATAL_ERROR "package stage: no staged tree at '${root}'")
endif()

file(GLOB_RECURSE staged LIST_DIRECTORIES false RELATIVE "${root}" "${root}/*")
list(SORT staged)
set(elf_files "")
foreach(file ${staged})
    if(IS_SYMLINK "${root}/${file}")
        continue()
    endif()
    file(READ "${root}/${file}" magic LIMIT 4 HEX)
    if(NOT magic STREQUAL "7f454c46")
        continue()
    endif()
    list(APPEND elf_files "${root}/${file}")
    set(options --remove-section=.comment --remove-section=.note)
    get_filename_component(name "${file}" NAME)
    if(name MATCHES "^lib.*\\.so(\\.|$)")
        list(APPEND options --strip-unneeded)
    endif()
    execute_process(COMMAND "${CPACK_SUITE_STRIP}" ${options} "${root}/${file}"
                    RESULT_VARIABLE result ERROR_VARIABLE errors)
    if(NOT result EQUAL 0)
        message(FATAL_ERROR "package stage: strip ${file} failed: ${errors}")
    endif()
endforeach()
if(NOT elf_files)
    message(FATAL_ERROR "package stage: no program or library in '${root}'")
endif()

# dpkg-shlibdeps takes the staged tree for a package being built when it holds a debian/control
# and a DEBIAN folder (which also tells it what $ORIGIN in a library's RUNPATH is); both are gone
# again before the tree is packed.
find_program(SHLIBDEPS dpkg-shlibdeps)
if(NOT SHLIBDEPS)
    message(FATAL_ERROR "package stage: dpkg-shlibdeps is missing (package dpkg-dev)")
endif()
file(WRITE "${root}/debian/control" "")
file(MAKE_DIRECTORY "${root}/DEBIAN")
execute_process(COMMAND "${SHLIBDEPS}" --ignore-missing-info -O ${elf_files}
                WORKING_DIRECTORY "${root}"
                RESULT_VARIABLE result OUTPUT_VARIABLE found ERROR_VARIABLE errors
                OUTPUT_STRIP_TRAILING_WHITESPACE)
file(REMOVE_RECURSE "${root}/debian" "${root}/DEBIAN")
string(REGEX MATCH "shlibs:Depends=([^\n]+)" line "${found}")
set(shlibs "${CMAKE_MATCH_1}")
if(NOT result EQUAL 0 OR NOT shlibs)
    message(FATAL_ERROR "package stage: dpkg-shlibdeps failed: ${errors}")
endif()
# The suite's private libraries carry no version in their names; that warning is expected.
string(REGEX REPLACE "dpkg-shlibdeps: warning: can't extract name and version from library name [^\n]*\n?"
       "" errors "${errors}")
if(errors)
    message(STATUS "package stage: dpkg-shlibdeps says:\n${errors}")
endif()
if(CPACK_DEBIAN_PACKAGE_DEPENDS)
    set(CPACK_DEBIAN_PACKAGE_DEPENDS "${CPACK_DEBIAN_PACKAGE_DEPENDS}, ${shlibs}")
else()
    set(CPACK_DEBIAN_PACKAGE_DEPENDS "${shlibs}")
endif()
list(LENGTH elf_files count)
message(STATUS "package stage: ${count} programs and libraries stripped; "
               "Depends: ${CPACK_DEBIAN_PACKAGE_DEPENDS}")
