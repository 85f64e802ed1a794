# What `cmake --install` puts under the prefix: a copy that runs from there.
#
#   bin/            every program, libvornsupport.so, the plug-ins and the
#                   GUI libraries side by side (a plug-in named by its bare
#                   file name is looked up in the folder of the running
#                   program; each file's run path is its own folder)
#   cgi-bin/        the web gateway under the names forms post to
#   share/vorn/     the manuals (help/), language packs (languages/), the
#                   answer-page templates (templates/), the web files of
#                   a project's HTML root (web/), and vorn-setup.sh with the
#                   lighttpd configuration it fills in (lighttpd.conf.in)
#
# The tree without Qt (the sanitizer build) installs what it built.

set(_vorn_programs tarvind vornadmin vornlang vornproject brennick vornscreen)
set(_vorn_libraries vornsupport SorvelGui CalvoraGui)
set(_vorn_plugins Sorvel index spider Calvora vorndesktop)
foreach(_target IN LISTS _vorn_programs _vorn_libraries _vorn_plugins)
  if(TARGET ${_target})
    install(TARGETS ${_target} RUNTIME DESTINATION bin LIBRARY DESTINATION bin)
  endif()
endforeach()

# Everything the copy (and the demo) runs, without the tests and benchmarks:
# `cmake --build build --target vorn_programs`.
add_custom_target(vorn_programs)
foreach(_target IN LISTS _vorn_programs _vorn_libraries _vorn_plugins ITEMS Gallun OrvexGetFrame)
  if(TARGET ${_target})
    add_dependencies(vorn_programs ${_target})
  endif()
endforeach()

install(PROGRAMS $<TARGET_FILE:Gallun> DESTINATION cgi-bin RENAME Gallun.exe)
install(PROGRAMS $<TARGET_FILE:OrvexGetFrame> DESTINATION cgi-bin RENAME OrvexGetFrame.exe)

# help_folders.h finds the manuals in share/vorn/help one folder up from the
# program; both manuals share one style sheet.
install(DIRECTORY ${CMAKE_SOURCE_DIR}/data/help/ DESTINATION share/vorn/help)
install(DIRECTORY ${CMAKE_SOURCE_DIR}/data/languages/ DESTINATION share/vorn/languages)
install(DIRECTORY ${CMAKE_SOURCE_DIR}/data/templates/ DESTINATION share/vorn/templates)
install(DIRECTORY ${CMAKE_SOURCE_DIR}/data/web/ DESTINATION share/vorn/web)
# Setting up a search site from the copy (README "Installing"): the script,
# and the web server's configuration it fills in.
install(PROGRAMS ${CMAKE_SOURCE_DIR}/scripts/vorn-setup.sh DESTINATION share/vorn)
install(FILES ${CMAKE_SOURCE_DIR}/data/demo/lighttpd.conf.in DESTINATION share/vorn)
