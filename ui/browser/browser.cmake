# The archive browser's parts, built into the window library beside the form that uses them.
# Included from ui/, so that the custom commands below belong to the library's directory; Qt's
# Concurrent, LinguistTools and (optional) Multimedia are found there with Widgets.

set(browser_sources
    applications.cpp
    document.cpp
    drag_directory.cpp
    drop_hint.cpp
    existing_files.cpp
    extract_dialog.cpp
    extract.cpp
    media_info.cpp
    member_device.cpp
    member_model.cpp
    member_table.cpp
    member_type.cpp
    open_member.cpp
    open_with_dialog.cpp
    preview.cpp
    preview_pane.cpp
    save.cpp
    session.cpp
    show_in_folder.cpp
    texts.cpp
)
list(TRANSFORM browser_sources PREPEND ${CMAKE_CURRENT_LIST_DIR}/)
target_sources(quillmere_ui PRIVATE ${browser_sources})
target_link_libraries(quillmere_ui PUBLIC Qt6::Concurrent Qt6::DBus)

# Playback is the only part that needs Qt Multimedia; without it the pane says so.
option(QUILLMERE_MULTIMEDIA "Play sounds in the browser with Qt Multimedia when it is found" ON)
if(QUILLMERE_MULTIMEDIA AND Qt6Multimedia_FOUND)
    target_link_libraries(quillmere_ui PUBLIC Qt6::Multimedia)
    target_compile_definitions(quillmere_ui PUBLIC QUILLMERE_MULTIMEDIA=1)
else()
    message(STATUS "browser: no Qt Multimedia, sounds show their format but do not play")
    target_compile_definitions(quillmere_ui PUBLIC QUILLMERE_MULTIMEDIA=0)
endif()

# The browser's texts, and the main window's lines below a message; the window's own texts are
# not translated. The .qm files are embedded
# through a resource file of our own: the object library qt_add_translations would make cannot be
# linked from app/, where Qt's targets are not defined.
qt_add_translations(quillmere_ui
    TS_FILES ${CMAKE_CURRENT_SOURCE_DIR}/translations/quillmere_ja.ts
    SOURCES ${browser_sources} ${CMAKE_CURRENT_SOURCE_DIR}/Browser.cpp
            ${CMAKE_CURRENT_SOURCE_DIR}/UnitMain.cpp
            ${CMAKE_CURRENT_SOURCE_DIR}/Browser.ui
    LUPDATE_OPTIONS -no-obsolete -locations none
    QM_FILES_OUTPUT_VARIABLE browser_qm_files
)
# The core's texts (context "vct") have one source, the catalogue the command line is built with
# too; their Qt translation is converted from it.
set(core_po ${PROJECT_SOURCE_DIR}/archive/po/ja.po)
set(core_qt_po ${CMAKE_CURRENT_BINARY_DIR}/vct_ja.po)
set(core_qm ${CMAKE_CURRENT_BINARY_DIR}/vct_ja.qm)
add_custom_command(OUTPUT ${core_qm}
    COMMAND ${CMAKE_COMMAND} -DINPUT=${core_po} -DOUTPUT=${core_qt_po}
            -P ${CMAKE_CURRENT_LIST_DIR}/qt_contexts.cmake
    COMMAND Qt6::lconvert -i ${core_qt_po} -o ${core_qm}
    DEPENDS ${core_po} ${CMAKE_CURRENT_LIST_DIR}/qt_contexts.cmake VERBATIM)
list(APPEND browser_qm_files ${core_qm})
set(browser_qrc ${CMAKE_CURRENT_BINARY_DIR}/browser_translations.qrc)
set(qrc_entries "")
foreach(qm ${browser_qm_files})
    get_filename_component(qm_name ${qm} NAME)
    string(APPEND qrc_entries "        <file alias=\"${qm_name}\">${qm}</file>\n")
endforeach()
file(WRITE ${browser_qrc}.in "<!DOCTYPE RCC>\n<RCC version=\"1.0\">\n    <qresource prefix=\"/i18n\">\n${qrc_entries}    </qresource>\n</RCC>\n")
configure_file(${browser_qrc}.in ${browser_qrc} COPYONLY)
qt_add_resources(browser_qrc_sources ${browser_qrc})
target_sources(quillmere_ui PRIVATE ${browser_qrc_sources})
