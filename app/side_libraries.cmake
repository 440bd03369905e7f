# Libraries of the app's own beside libapp.so in the data folder, each holding the code that uses
# a heavy system library, opened on first use through openSideLibrary
# (platform/libraries/side_library.h) so that what they link stays out of the start-up. Their
# sources lie in folders named "lazy", which app_core leaves out. The tests find them in the same
# data folder.
function(orvane_add_side_library target)
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBRARIES" ${ARGN})
  add_library(${target} SHARED ${ARG_SOURCES})
  target_include_directories(${target} PRIVATE ${CMAKE_CURRENT_SOURCE_DIR})
  target_compile_definitions(${target} PRIVATE QT_NO_KEYWORDS)
  target_link_libraries(${target} PRIVATE ${ARG_LIBRARIES})
  set_target_properties(${target} PROPERTIES
    LIBRARY_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/data
    CXX_VISIBILITY_PRESET hidden
    VISIBILITY_INLINES_HIDDEN ON)
  orvane_set_warnings(${target})
  # Whatever links the app's code gets the library built too.
  add_dependencies(app_core ${target})
endfunction()

# The keyring: libsecret and the GLib, GIO and D-Bus stack under it.
orvane_add_side_library(orvane_secret
  SOURCES platform/secure/lazy/libsecret_backend.cpp platform/secure/secret_plugin_api.h
  LIBRARIES Qt6::Core PkgConfig::LIBSECRET)

# The sound server's inputs: Qt Multimedia and the PulseAudio client libraries under it.
orvane_add_side_library(orvane_audio
  SOURCES platform/audio/lazy/audio_input_plugin.cpp platform/audio/audio_input_api.h
  LIBRARIES Qt6::Core Qt6::Multimedia)

# Code highlighting: GNU Source-highlight and Boost.Regex.
orvane_add_side_library(orvane_highlight
  SOURCES core/text/lazy/source_highlight_plugin.cpp core/text/highlight_plugin_api.h
  LIBRARIES Qt6::Core QCoro6::Core PkgConfig::SOURCE_HIGHLIGHT)

# The store's database: SQLCipher and OpenSSL's libcrypto under it.
orvane_add_side_library(orvane_sqlite
  SOURCES platform/db/lazy/sqlite_api_table.cpp platform/db/sqlite_api.h
  LIBRARIES Qt6::Core PkgConfig::SQLCIPHER)

# Cryptography: Botan and the libraries under it (libcrypto, bzip2, SQLite, TrouSerS).
orvane_add_side_library(orvane_crypto
  SOURCES platform/crypto/lazy/botan_crypto.cpp platform/crypto/crypto_plugin_api.h
  LIBRARIES Qt6::Core PkgConfig::BOTAN)

# Playback of the notes' recordings: libmpv and the media stack under it.
orvane_add_side_library(orvane_player
  SOURCES platform/audio/lazy/mpv_player_plugin.cpp platform/audio/player_plugin_api.h
  LIBRARIES Qt6::Core PkgConfig::MPV)
