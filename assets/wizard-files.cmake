# The wizard's files beside the program: the hand cursor HAND-M.CUR (built from its pixel map),
# the skin x/o.cjs, and what the desktop needs to offer the program (entry and icons).

# The generator runs at build time only; it stays out of the program folder.
add_executable(vantrope_make_cursor ${CMAKE_CURRENT_SOURCE_DIR}/cursor/make_cursor.cpp)
set_target_properties(vantrope_make_cursor PROPERTIES
    RUNTIME_OUTPUT_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR})

set(VANTROPE_HAND_CURSOR ${VANTROPE_BIN_DIR}/HAND-M.CUR)
add_custom_command(
    OUTPUT ${VANTROPE_HAND_CURSOR}
    COMMAND vantrope_make_cursor ${CMAKE_CURRENT_SOURCE_DIR}/cursor/hand.txt ${VANTROPE_HAND_CURSOR}
    DEPENDS vantrope_make_cursor ${CMAKE_CURRENT_SOURCE_DIR}/cursor/hand.txt
    COMMENT "Building the hand cursor HAND-M.CUR"
    VERBATIM)

set(VANTROPE_SKIN ${VANTROPE_BIN_DIR}/x/o.cjs)
add_custom_command(
    OUTPUT ${VANTROPE_SKIN}
    COMMAND ${CMAKE_COMMAND} -E copy ${CMAKE_CURRENT_SOURCE_DIR}/x/o.cjs ${VANTROPE_SKIN}
    DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/x/o.cjs
    COMMENT "Copying the skin x/o.cjs"
    VERBATIM)

add_custom_target(wizard_files ALL DEPENDS ${VANTROPE_HAND_CURSOR} ${VANTROPE_SKIN})

# Only when the SVG changed: assets/icons/render-icons.sh renders the committed PNGs with it.
add_executable(vantrope_render_icons EXCLUDE_FROM_ALL
    ${CMAKE_CURRENT_SOURCE_DIR}/icons/render_icons.cpp)
set_target_properties(vantrope_render_icons PROPERTIES
    RUNTIME_OUTPUT_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR})
target_link_libraries(vantrope_render_icons PRIVATE Qt6::Gui)

set(VANTROPE_ICON_SIZES 32 48 128 256 CACHE INTERNAL "Sizes of the program icon PNGs")
set(VANTROPE_ICON_DIR ${CMAKE_CURRENT_SOURCE_DIR}/icons CACHE INTERNAL "Program icon sources")

install(FILES ${VANTROPE_HAND_CURSOR} DESTINATION ${CMAKE_INSTALL_LIBDIR}/vantrope)
install(FILES ${VANTROPE_SKIN} DESTINATION ${CMAKE_INSTALL_LIBDIR}/vantrope/x)
install(FILES ${CMAKE_CURRENT_SOURCE_DIR}/vantrope.desktop
    DESTINATION ${CMAKE_INSTALL_DATADIR}/applications RENAME ${VANTROPE_APP_ID}.desktop)
foreach(size ${VANTROPE_ICON_SIZES})
    install(FILES ${VANTROPE_ICON_DIR}/vantrope-${size}.png
        DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps
        RENAME vantrope.png)
endforeach()
install(FILES ${VANTROPE_ICON_DIR}/vantrope.svg
    DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)
