# The browser's widget-free parts: the session over an open archive, the document with its edits
# and jobs, extraction and saving through the core, sniffing a member's type, media details and a
# member read as a device. The window, the thumbnailer, the fuzz targets and the tests link them;
# the fuzz build makes an instrumented copy over its own copy of the core, so the list is here.
set(browser_library_sources
    document.cpp
    extract.cpp
    job.cpp
    media_info.cpp
    member_device.cpp
    member_type.cpp
    save.cpp
    scaled_picture.cpp
    session.cpp
    texts.cpp
)
list(TRANSFORM browser_library_sources PREPEND ${CMAKE_CURRENT_LIST_DIR}/)

# A static library `name` of those parts over the core library `core`.
function(add_browser_library name core)
    find_package(Qt6 REQUIRED COMPONENTS Core Gui Concurrent)
    add_library(${name} STATIC ${browser_library_sources})
    set_target_properties(${name} PROPERTIES AUTOMOC ON)
    target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR}/ui)
    target_link_libraries(${name} PUBLIC ${core} Qt6::Gui Qt6::Concurrent)
endfunction()
