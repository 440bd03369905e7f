# What `cmake --install` puts under the prefix (/usr/local unless another is given):
#   bin/orvane                            the host program
#   lib/orvane/libapp.so                  the app, with the engine, media and AAC libraries beside it
#                                         (RUNPATH $ORIGIN); the host finds it, and the AAC encoder, in
#                                         ../lib/orvane from its own folder
#   share/applications/orvane.desktop     the desktop entry: "orvane" is also the icon name, the window
#                                         class, the Wayland app id and the notifications' desktop entry
#   share/icons/hicolor/…/apps/orvane.*   the icon, scalable and at 256 px
#   share/metainfo/com.quarnby.orvane.metainfo.xml   AppStream data (its id must be reverse-DNS; it
#                                         launches orvane.desktop)
# The account service installs its own files (server/CMakeLists.txt). The folders are fixed rather
# than GNUInstallDirs', because the host looks for the app at ../lib/orvane.

set(_orvane_linux ${PROJECT_SOURCE_DIR}/host/linux)

# orvane_install_configured(TEMPLATE DESTINATION NAME): installs TEMPLATE as DESTINATION/NAME, with
# @ORVANE_INSTALL_FULL_BINDIR@ replaced at install time, so that `cmake --install --prefix` gets it
# right too. Each prefix gets its own copy, so that installs into two prefixes at once cannot mix.
function(orvane_install_configured template destination name)
  install(CODE "
    set(ORVANE_INSTALL_FULL_BINDIR \"\${CMAKE_INSTALL_PREFIX}/bin\")
    string(MD5 _orvane_prefix_key \"\${CMAKE_INSTALL_PREFIX}\")
    set(_orvane_generated \"${CMAKE_BINARY_DIR}/install-configured/\${_orvane_prefix_key}/${name}\")
    configure_file(\"${template}\" \"\${_orvane_generated}\" @ONLY)
    file(INSTALL DESTINATION \"\${CMAKE_INSTALL_PREFIX}/${destination}\" TYPE FILE FILES \"\${_orvane_generated}\")
    file(REMOVE_RECURSE \"${CMAKE_BINARY_DIR}/install-configured/\${_orvane_prefix_key}\")
  ")
endfunction()

install(TARGETS orvane RUNTIME DESTINATION bin)
# With the app: the engines, the media library (FFmpeg), the other side libraries and the host's AAC
# encoder and print window, all opened on use.
set(_orvane_app_libraries app orvane_whisper orvane_llama orvane_media orvane_secret orvane_audio
  orvane_highlight orvane_sqlite orvane_crypto orvane_aac orvane_player orvane_print)
set_target_properties(${_orvane_app_libraries} PROPERTIES INSTALL_RPATH "\$ORIGIN")
install(TARGETS ${_orvane_app_libraries} LIBRARY DESTINATION lib/orvane)

orvane_install_configured(${_orvane_linux}/orvane.desktop.in share/applications orvane.desktop)
install(FILES ${_orvane_linux}/orvane.svg DESTINATION share/icons/hicolor/scalable/apps)
install(FILES ${_orvane_linux}/orvane_256.png DESTINATION share/icons/hicolor/256x256/apps RENAME orvane.png)

# The release entry of the AppStream data: the day the build tree was first configured, unless a
# release sets it.
string(TIMESTAMP _orvane_today "%Y-%m-%d" UTC)
set(ORVANE_RELEASE_DATE ${_orvane_today} CACHE STRING
  "Release date of this version (YYYY-MM-DD), for the AppStream data")
configure_file(${_orvane_linux}/com.quarnby.orvane.metainfo.xml.in
  ${CMAKE_BINARY_DIR}/install-configured/com.quarnby.orvane.metainfo.xml @ONLY)
install(FILES ${CMAKE_BINARY_DIR}/install-configured/com.quarnby.orvane.metainfo.xml DESTINATION share/metainfo)
