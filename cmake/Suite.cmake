# Helpers shared by every module: one way to declare a suite library, a program and a test.

set(SUITE_WARNINGS -Wall -Wextra -Wno-missing-field-initializers)
if(SUITE_WERROR)
    list(APPEND SUITE_WARNINGS -Werror)
endif()
# GCC 12 warns -Wrestrict inside libstdc++'s string copy at -O3, a false positive: its string
# header is read first, with that warning off for the header's own lines (gcc12-string.h).
if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU" AND CMAKE_CXX_COMPILER_VERSION VERSION_LESS 13)
    add_compile_options(
        "$<$<COMPILE_LANGUAGE:CXX>:SHELL:-include ${CMAKE_CURRENT_LIST_DIR}/gcc12-string.h>")
endif()

if(SUITE_SANITIZE)
    add_compile_options(-fsanitize=address,undefined -fno-omit-frame-pointer
                        -fno-sanitize-recover=undefined)
    add_link_options(-fsanitize=address,undefined)
endif()

# The hardening a distribution builds its packages with (what dpkg-buildflags gives): checked
# buffer calls of the C library (_FORTIFY_SOURCE, which needs an optimising build), the stack
# protector, format strings that cannot be attacker-controlled, relocations read-only after the
# start and bound at once, and position-independent programs. Every target takes it, tests
# too, so the tests run the code as it is shipped. The sanitizer build has its own run-time
# checks, which the checked buffer calls would bypass.
if(SUITE_HARDENING AND NOT SUITE_SANITIZE)
    # Flags a distribution passes in (CFLAGS, CXXFLAGS) choose the fortify level themselves.
    if(NOT "${CMAKE_C_FLAGS} ${CMAKE_CXX_FLAGS}" MATCHES "_FORTIFY_SOURCE")
        add_compile_options($<$<CONFIG:Release,RelWithDebInfo,MinSizeRel>:-D_FORTIFY_SOURCE=2>)
    endif()
    add_compile_options(-fstack-protector-strong -Wformat -Werror=format-security)
    add_link_options(LINKER:-z,relro LINKER:-z,now)
    include(CheckPIESupported)
    check_pie_supported()
endif()

# The fuzz build (scripts/fuzz, clang with SUITE_SANITIZE): all code carries libFuzzer's coverage
# counters, so that a fuzz binary is guided by the suite code it calls.
option(SUITE_FUZZ "Build every target with libFuzzer's coverage instrumentation (clang)" OFF)
# Its shared libraries are never unmapped: libFuzzer keeps reading the counters of every library
# it saw, also of one its loader let go of.
if(SUITE_FUZZ)
    add_compile_options(-fsanitize=fuzzer-no-link)
    string(APPEND CMAKE_SHARED_LINKER_FLAGS " -Wl,-z,nodelete")
endif()

# Libraries and programs of the suite find each other in the suite folder.
set(CMAKE_BUILD_RPATH "${SUITE_DIR}")
set(CMAKE_BUILD_WITH_INSTALL_RPATH OFF)

# cmake --install puts the product, and only the product, into one folder:
# <prefix>/${SUITE_INSTALL_DIR}, the installed suite folder (/usr/lib/veririd in the Debian
# package). suite_library and suite_program install their targets there; suite_install_files puts
# shipped data files into <prefix>/${SUITE_DATA_INSTALL_DIR} (/usr/share/veririd) and a link to
# each into the suite folder. Beside them go only the launchers, menu entries, icons, manual pages
# and documentation files of resources/package. Static libraries, tests and test modules are
# never installed.
include(GNUInstallDirs)
set(SUITE_INSTALL_DIR "lib/veririd" CACHE STRING "The suite folder below the install prefix")

# The shipped data files (INI files, tables, help pages, images) are the same on every
# architecture, so they are installed into <prefix>/${SUITE_DATA_INSTALL_DIR}; the suite folder
# holds a relative link to each, so that a program finds every file beside itself, as in
# build/suite.
set(SUITE_DATA_INSTALL_DIR "${CMAKE_INSTALL_DATADIR}/veririd" CACHE STRING
    "The suite's data files below the install prefix")

# Installs a shared library or program of the suite; installed, it finds the others beside it.
function(_suite_install target kind)
    set_target_properties(${target} PROPERTIES INSTALL_RPATH "$ORIGIN")
    install(TARGETS ${target} ${kind} DESTINATION ${SUITE_INSTALL_DIR})
endfunction()

# suite_install_files(<file>... [DESTINATION <folder>]): shipped data files of the suite folder
# (INI files, tables, help pages, images), in its sub-folder <folder> when given: each file goes
# into the data folder and a link to it into the suite folder.
function(suite_install_files)
    cmake_parse_arguments(ARG "" "DESTINATION" "" ${ARGN})
    set(suite ${SUITE_INSTALL_DIR})
    set(data ${SUITE_DATA_INSTALL_DIR})
    if(ARG_DESTINATION)
        string(APPEND suite /${ARG_DESTINATION})
        string(APPEND data /${ARG_DESTINATION})
    endif()
    install(FILES ${ARG_UNPARSED_ARGUMENTS} DESTINATION ${data})
    file(RELATIVE_PATH suite_to_data /prefix/${suite} /prefix/${data})
    set(links ${CMAKE_BINARY_DIR}/suite-links/${suite})
    file(MAKE_DIRECTORY ${links})
    foreach(file ${ARG_UNPARSED_ARGUMENTS})
        get_filename_component(name ${file} NAME)
        file(CREATE_LINK ${suite_to_data}/${name} ${links}/${name} SYMBOLIC)
        install(FILES ${links}/${name} DESTINATION ${suite})
    endforeach()
endfunction()

function(_suite_common target)
    target_compile_options(${target} PRIVATE ${SUITE_WARNINGS})
    target_compile_features(${target} PUBLIC cxx_std_20)
endfunction()

# Link options of every shared library: no symbol left undefined, and the C library always
# named, also by a library that holds data only (a language module), whose start and end code
# the C library runs.
set(SUITE_SHARED_LINK_OPTIONS
    -Wl,--no-undefined "LINKER:--push-state,--no-as-needed,-lc,--pop-state")
# Under clang's sanitizers a library leaves the sanitizer runtime's symbols to the program that
# loads it, which holds that runtime.
if(SUITE_SANITIZE AND CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
    list(REMOVE_ITEM SUITE_SHARED_LINK_OPTIONS -Wl,--no-undefined)
endif()

# A shared library in <dir>, linked with no undefined symbols, found by its rpath, and optionally
# never unloaded (nodelete: TRUE or FALSE).
function(_suite_shared_library target dir rpath stem nodelete)
    add_library(${target} SHARED ${ARGN})
    set_target_properties(${target} PROPERTIES
        LIBRARY_OUTPUT_DIRECTORY ${dir}
        BUILD_RPATH "${rpath}")
    if(stem)
        set_target_properties(${target} PROPERTIES OUTPUT_NAME ${stem})
    endif()
    if(nodelete)
        target_link_options(${target} PRIVATE -Wl,-z,nodelete)
    endif()
    target_link_options(${target} PRIVATE ${SUITE_SHARED_LINK_OPTIONS})
endfunction()

# suite_library(<target> [OUTPUT_NAME <stem>] [NODELETE] [STATIC]
#               SOURCES ... [PUBLIC_LIBS ...] [PRIVATE_LIBS ...])
# A shared library in the suite folder (and in the installed one), named lib<stem>.so (the stem is what a module name such as
# "Devora.dll" resolves to: the file stem in lower case). <dir>/include is its public interface.
# NODELETE: the library may still run a worker thread when its loader lets go of it.
# STATIC: a static, position-independent library compiled into other suite libraries.
function(suite_library target)
    cmake_parse_arguments(ARG "NODELETE;STATIC" "OUTPUT_NAME" "SOURCES;PUBLIC_LIBS;PRIVATE_LIBS" ${ARGN})
    if(ARG_STATIC)
        add_library(${target} STATIC ${ARG_SOURCES})
    else()
        _suite_shared_library(${target} "${SUITE_DIR}" "$ORIGIN" "${ARG_OUTPUT_NAME}"
                              ${ARG_NODELETE} ${ARG_SOURCES})
        _suite_install(${target} LIBRARY)
    endif()
    if(EXISTS ${CMAKE_CURRENT_SOURCE_DIR}/include)
        target_include_directories(${target} PUBLIC ${CMAKE_CURRENT_SOURCE_DIR}/include)
    endif()
    target_include_directories(${target} PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/src)
    target_link_libraries(${target} PUBLIC ${ARG_PUBLIC_LIBS} PRIVATE ${ARG_PRIVATE_LIBS})
    _suite_common(${target})
endfunction()

# suite_test_module(<target> OUTPUT_NAME <stem> [NODELETE] SOURCES ... [LIBS ...])
# A test double or fixture library, lib<stem>.so in ${SUITE_TEST_MODULE_DIR}, never in the suite
# folder. A test places it into its own temp suite folder (testsupport::TempSuite::addModule).
function(suite_test_module target)
    cmake_parse_arguments(ARG "NODELETE" "OUTPUT_NAME" "SOURCES;LIBS" ${ARGN})
    _suite_shared_library(${target} "${SUITE_TEST_MODULE_DIR}" "${SUITE_DIR}" "${ARG_OUTPUT_NAME}"
                          ${ARG_NODELETE} ${ARG_SOURCES})
    target_include_directories(${target} PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/src
                                                 ${CMAKE_CURRENT_SOURCE_DIR}/tests)
    target_link_libraries(${target} PRIVATE ${ARG_LIBS} Threads::Threads)
    _suite_common(${target})
endfunction()

# suite_program(<target> [OUTPUT_NAME <name>] SOURCES ... [LIBS ...])
# An executable in the suite folder (and in the installed one).
function(suite_program target)
    cmake_parse_arguments(ARG "" "OUTPUT_NAME" "SOURCES;LIBS" ${ARGN})
    add_executable(${target} ${ARG_SOURCES})
    set_target_properties(${target} PROPERTIES
        RUNTIME_OUTPUT_DIRECTORY ${SUITE_DIR}
        BUILD_RPATH "$ORIGIN")
    if(ARG_OUTPUT_NAME)
        set_target_properties(${target} PROPERTIES OUTPUT_NAME ${ARG_OUTPUT_NAME})
    endif()
    target_include_directories(${target} PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/src)
    target_link_libraries(${target} PRIVATE ${ARG_LIBS})
    _suite_common(${target})
    _suite_install(${target} RUNTIME)
endfunction()

# suite_test(<target> SOURCES ... [LIBS ...] [LABELS ...] [TIMEOUT <s>] [RUN_SERIAL])
# A GoogleTest program in ${SUITE_TEST_DIR}; each test case becomes one CTest test.
# RUN_SERIAL: the program's cases must not run beside other tests (they share a machine-wide
# resource); use it sparingly.
function(suite_test target)
    cmake_parse_arguments(ARG "RUN_SERIAL" "TIMEOUT" "SOURCES;LIBS;LABELS" ${ARGN})
    add_executable(${target} ${ARG_SOURCES})
    set_target_properties(${target} PROPERTIES
        RUNTIME_OUTPUT_DIRECTORY ${SUITE_TEST_DIR}
        BUILD_RPATH "${SUITE_DIR}")
    target_include_directories(${target} PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/src
                                                 ${CMAKE_CURRENT_SOURCE_DIR}/tests)
    target_link_libraries(${target} PRIVATE ${ARG_LIBS} GTest::gtest GTest::gmock GTest::gtest_main
                                            Threads::Threads)
    target_compile_definitions(${target} PRIVATE SUITE_DIR="${SUITE_DIR}"
                                                 SUITE_SOURCE_DIR="${PROJECT_SOURCE_DIR}")
    _suite_common(${target})
    if(NOT ARG_TIMEOUT)
        set(ARG_TIMEOUT 120)
    endif()
    # The sanitizer build runs unoptimised and checks every access: several times slower.
    if(SUITE_SANITIZE)
        math(EXPR ARG_TIMEOUT "${ARG_TIMEOUT} * 3")
    endif()
    set(props TIMEOUT ${ARG_TIMEOUT})
    if(ARG_LABELS)
        list(APPEND props LABELS "${ARG_LABELS}")
    endif()
    if(ARG_RUN_SERIAL)
        list(APPEND props RUN_SERIAL TRUE)
    endif()
    gtest_discover_tests(${target}
        WORKING_DIRECTORY ${SUITE_TEST_DIR}
        DISCOVERY_TIMEOUT 60
        PROPERTIES ${props})
endfunction()

# suite_fuzzer(<target> SOURCES ... [LIBS ...] [MODULES ...] [SUITE_FOLDER])
# A libFuzzer binary of an entry point (LLVMFuzzerTestOneInput, testsupport/fuzz-driver.h) in
# ${SUITE_TEST_DIR}, where the compiler has libFuzzer. Not a test: the entry point's fixed-seed
# test runs in every build; scripts/fuzz builds every fuzz binary (the target suite_fuzzers) and
# runs each from its corpus tests/fuzz-corpus/<target>. SUITE_FOLDER: the binary makes a suite
# folder of its own at start (SUITE_FUZZ_ENTRY_POINT_IN_SUITE); MODULES: what the entry point loads
# by name from it, built with the binary.
include(CheckCXXSourceCompiles)
set(CMAKE_REQUIRED_FLAGS -fsanitize=fuzzer)
set(CMAKE_REQUIRED_LINK_OPTIONS -fsanitize=fuzzer)
check_cxx_source_compiles([[
#include <cstddef>
#include <cstdint>
extern "C" int LLVMFuzzerTestOneInput(const uint8_t*, size_t) { return 0; }
]] SUITE_HAVE_LIBFUZZER)
unset(CMAKE_REQUIRED_FLAGS)
unset(CMAKE_REQUIRED_LINK_OPTIONS)
if(SUITE_HAVE_LIBFUZZER)
    add_custom_target(suite_fuzzers)
endif()
function(suite_fuzzer target)
    if(NOT SUITE_HAVE_LIBFUZZER)
        return()
    endif()
    cmake_parse_arguments(ARG "SUITE_FOLDER" "" "SOURCES;LIBS;MODULES" ${ARGN})
    add_executable(${target} ${ARG_SOURCES})
    set_target_properties(${target} PROPERTIES
        RUNTIME_OUTPUT_DIRECTORY ${SUITE_TEST_DIR}
        BUILD_RPATH "${SUITE_DIR}")
    target_include_directories(${target} PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/src
                                                 ${CMAKE_CURRENT_SOURCE_DIR}/tests
                                                 ${PROJECT_SOURCE_DIR}/tests/support/include)
    target_compile_options(${target} PRIVATE -fsanitize=fuzzer ${SUITE_WARNINGS})
    target_compile_definitions(${target} PRIVATE SUITE_FUZZ_BINARY SUITE_DIR="${SUITE_DIR}"
                                                 SUITE_SOURCE_DIR="${PROJECT_SOURCE_DIR}")
    target_link_options(${target} PRIVATE -fsanitize=fuzzer)
    target_link_libraries(${target} PRIVATE ${ARG_LIBS})
    if(ARG_SUITE_FOLDER)
        target_link_libraries(${target} PRIVATE suite_test_support)
    endif()
    if(ARG_MODULES)
        add_dependencies(${target} ${ARG_MODULES})
    endif()
    add_dependencies(suite_fuzzers ${target})
endfunction()
