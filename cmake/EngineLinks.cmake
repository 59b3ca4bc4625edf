# No engine links another engine: a target of an engine's folder (engine/<name>) may link the
# framework and the list engines' shared code (engine/framework, engine/lists), never a target of
# another engine's folder. Checked once every module has added its targets.
set(_engine_shared_folders framework lists)

function(_engine_folder_of dir out)
    file(RELATIVE_PATH rel ${PROJECT_SOURCE_DIR} ${dir})
    if(rel MATCHES "^engine/([^/]+)")
        set(${out} ${CMAKE_MATCH_1} PARENT_SCOPE)
    else()
        set(${out} "" PARENT_SCOPE)
    endif()
endfunction()

file(GLOB _engine_lists RELATIVE ${PROJECT_SOURCE_DIR} ${PROJECT_SOURCE_DIR}/engine/*/CMakeLists.txt)
foreach(_list ${_engine_lists})
    get_filename_component(_dir ${PROJECT_SOURCE_DIR}/${_list} DIRECTORY)
    _engine_folder_of(${_dir} _engine)
    if(_engine IN_LIST _engine_shared_folders)
        continue()
    endif()
    suite_targets_below(${_dir} _targets) # cmake/LayerLinks.cmake
    foreach(_target ${_targets})
        get_target_property(_links ${_target} LINK_LIBRARIES)
        get_target_property(_interface ${_target} INTERFACE_LINK_LIBRARIES)
        foreach(_lib ${_links} ${_interface})
            if(NOT _lib OR NOT TARGET ${_lib})
                continue()
            endif()
            get_target_property(_imported ${_lib} IMPORTED)
            if(_imported)
                continue()
            endif()
            get_target_property(_lib_dir ${_lib} SOURCE_DIR)
            _engine_folder_of(${_lib_dir} _lib_engine)
            if(_lib_engine AND NOT _lib_engine STREQUAL _engine
               AND NOT _lib_engine IN_LIST _engine_shared_folders)
                message(FATAL_ERROR "${_target} (engine/${_engine}) links ${_lib} of another "
                        "engine (engine/${_lib_engine}); shared code belongs in engine/lists.")
            endif()
        endforeach()
    endforeach()
endforeach()
