# Compiles the string catalogues (id-based Qt Linguist files, one per area and language, named
# <area>_<lang>.ts) into .qm files embedded under :/i18n in the target.
function(parlanscribe_add_catalogues target)
    file(GLOB ts_files CONFIGURE_DEPENDS "${PROJECT_SOURCE_DIR}/resources/translations/*.ts")
    set(qm_dir "${CMAKE_CURRENT_BINARY_DIR}/i18n")
    file(MAKE_DIRECTORY "${qm_dir}")
    set(qm_files)
    foreach(ts IN LISTS ts_files)
        get_filename_component(name "${ts}" NAME_WE)
        set(qm "${qm_dir}/${name}.qm")
        add_custom_command(OUTPUT "${qm}"
            COMMAND Qt6::lrelease -idbased -silent "${ts}" -qm "${qm}"
            DEPENDS "${ts}" VERBATIM)
        list(APPEND qm_files "${qm}")
    endforeach()
    qt_add_resources(${target} "catalogues" PREFIX "/i18n" BASE "${qm_dir}" FILES ${qm_files})
endfunction()
