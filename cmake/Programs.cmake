# The two programs sit on top of the layers; the desktop one only in a build with the window.
add_subdirectory(cli)
add_executable(quillmere-cli QuillmereCli.cpp)
target_link_libraries(quillmere-cli PRIVATE cli)
install(TARGETS quillmere-cli RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
if(QUILLMERE_UI)
    add_executable(quillmere Quillmere.cpp)
    target_link_libraries(quillmere PRIVATE ui)
    install(TARGETS quillmere RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
    # No test starts the desktop program; a sanitizer build makes it only when asked by name.
    if(QUILLMERE_SANITIZE OR QUILLMERE_TSAN)
        set_target_properties(quillmere PROPERTIES EXCLUDE_FROM_ALL ON)
    endif()
endif()
