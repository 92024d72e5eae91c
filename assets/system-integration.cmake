# What a desktop and a shell find about the program once it is installed: the software-centre
# entry (same id as the desktop entry) and the bash completion of vantrope-export.

set(VANTROPE_METAINFO ${CMAKE_CURRENT_BINARY_DIR}/${VANTROPE_APP_ID}.metainfo.xml
    CACHE INTERNAL "Built software-centre entry")
configure_file(${CMAKE_CURRENT_SOURCE_DIR}/vantrope.metainfo.xml.in ${VANTROPE_METAINFO} @ONLY)
install(FILES ${VANTROPE_METAINFO} DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)

# bash-completion loads completions/<command> the first time the command is completed.
install(FILES ${CMAKE_CURRENT_SOURCE_DIR}/completion/vantrope-export
    DESTINATION ${CMAKE_INSTALL_DATADIR}/bash-completion/completions)
