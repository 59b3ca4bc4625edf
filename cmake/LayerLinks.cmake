# The outside libraries and the port stack link only what their layer allows (docs/architecture.md,
# "What may include and link what", rules 4 and 5): the platform layer, interface targets (the
# headers of what they load by name), their own folder, their layer's shared code and the few
# exceptions named below. Checked once every module has added its targets; a product target that
# links anything else stops the configuration. Tests, test modules and fixtures may link more.

# The targets of a folder and of the folders it adds.
function(suite_targets_below dir out)
    get_property(targets DIRECTORY ${dir} PROPERTY BUILDSYSTEM_TARGETS)
    get_property(subdirs DIRECTORY ${dir} PROPERTY SUBDIRECTORIES)
    foreach(sub ${subdirs})
        suite_targets_below(${sub} below)
        list(APPEND targets ${below})
    endforeach()
    set(${out} ${targets} PARENT_SCOPE)
endfunction()

# The module folder a target is declared in, two levels deep ("port/common", "devora").
function(_layer_folder_of target out)
    get_target_property(dir ${target} SOURCE_DIR)
    file(RELATIVE_PATH rel ${PROJECT_SOURCE_DIR} ${dir})
    string(REGEX MATCH "^[^/]+(/[^/]+)?" folder "${rel}")
    set(${out} ${folder} PARENT_SCOPE)
endfunction()

# FALSE for a test program, a test module or a fixture library.
function(_layer_is_product target out)
    get_target_property(type ${target} TYPE)
    set(product TRUE)
    if(type STREQUAL "EXECUTABLE")
        get_target_property(dir ${target} RUNTIME_OUTPUT_DIRECTORY)
        if(NOT dir STREQUAL SUITE_DIR)
            set(product FALSE)
        endif()
    elseif(type STREQUAL "SHARED_LIBRARY" OR type STREQUAL "MODULE_LIBRARY")
        get_target_property(dir ${target} LIBRARY_OUTPUT_DIRECTORY)
        if(NOT dir STREQUAL SUITE_DIR)
            set(product FALSE)
        endif()
    elseif(target MATCHES "(_test_support|_testing)$")
        set(product FALSE)
    endif()
    set(${out} ${product} PARENT_SCOPE)
endfunction()

# The suite's own targets a target links, publicly or privately, with the link generator
# expressions ($<LINK_ONLY:…>, $<LINK_LIBRARY:feature,…>) taken off.
function(_layer_linked_targets target out)
    get_target_property(type ${target} TYPE)
    set(entries)
    if(NOT type STREQUAL "INTERFACE_LIBRARY")
        get_target_property(links ${target} LINK_LIBRARIES)
        list(APPEND entries ${links})
    endif()
    get_target_property(interface ${target} INTERFACE_LINK_LIBRARIES)
    list(APPEND entries ${interface})
    set(linked)
    foreach(entry ${entries})
        if(entry MATCHES "^\\$<LINK_ONLY:(.+)>$")
            set(entry ${CMAKE_MATCH_1})
        elseif(entry MATCHES "^\\$<LINK_LIBRARY:[^,]+,(.+)>$")
            string(REPLACE "," ";" entry "${CMAKE_MATCH_1}")
        endif()
        foreach(lib ${entry})
            if(NOT TARGET ${lib})
                continue()
            endif()
            get_target_property(imported ${lib} IMPORTED)
            if(NOT imported)
                list(APPEND linked ${lib})
            endif()
        endforeach()
    endforeach()
    list(REMOVE_DUPLICATES linked)
    set(${out} ${linked} PARENT_SCOPE)
endfunction()

# _layer_check(<top folder> <the rule, for the message> [SHARED <folder>...]
#              [EXCEPT <target regex>:<library>...])
# Every product target of <top folder>/<name> may link its own folder, the platform layer,
# interface targets, the SHARED folders and, for a target matching an EXCEPT regex, its library.
function(_layer_check layer rule)
    cmake_parse_arguments(ARG "" "" "SHARED;EXCEPT" ${ARGN})
    file(GLOB lists RELATIVE ${PROJECT_SOURCE_DIR} ${PROJECT_SOURCE_DIR}/${layer}/*/CMakeLists.txt)
    foreach(list_file ${lists})
        get_filename_component(dir ${PROJECT_SOURCE_DIR}/${list_file} DIRECTORY)
        suite_targets_below(${dir} targets)
        foreach(target ${targets})
            _layer_is_product(${target} product)
            if(NOT product)
                continue()
            endif()
            _layer_folder_of(${target} own)
            _layer_linked_targets(${target} libs)
            foreach(lib ${libs})
                get_target_property(lib_type ${lib} TYPE)
                _layer_folder_of(${lib} folder)
                if(lib_type STREQUAL "INTERFACE_LIBRARY" OR folder STREQUAL own
                   OR folder MATCHES "^platform/" OR folder IN_LIST ARG_SHARED)
                    continue()
                endif()
                set(allowed FALSE)
                foreach(exception ${ARG_EXCEPT})
                    string(REPLACE ":" ";" pair ${exception})
                    list(GET pair 0 who)
                    list(GET pair 1 what)
                    if(target MATCHES "^${who}$" AND lib STREQUAL what)
                        set(allowed TRUE)
                    endif()
                endforeach()
                if(NOT allowed)
                    message(FATAL_ERROR "${target} (${own}) links ${lib} (${folder}); ${rule} "
                            "only, with the exceptions named there (docs/architecture.md).")
                endif()
            endforeach()
        endforeach()
    endforeach()
endfunction()

_layer_check(outside
    "rule 4: outside libraries link platform/*, outside/snmpsettings and interface targets"
    SHARED outside/snmpsettings
    EXCEPT cmdmaker:encryption_jobs "vq(dfa|usb)[0-9]+:port_globalmem")
_layer_check(port
    "rule 5: port libraries link platform/*, port/common and interface targets"
    SHARED port/common)
