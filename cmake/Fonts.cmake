# The app's three type families ship inside libapp.so as Qt resources under
# :/Orvane/assets/fonts. Newsreader and Hanken Grotesk come from the npm registry (the @fontsource
# packages, pinned to one version and checked against the SHA-512 of their package archive);
# JetBrains Mono comes from Debian's fonts-jetbrains-mono. The files are fetched once, at
# configure time, into the build folder; a folder that already holds them is used as it is.
#
# orvane_add_fonts(<target>) adds the resources to a target.

set(ORVANE_FONT_DIR ${CMAKE_BINARY_DIR}/fonts CACHE PATH "Where the bundled font files are kept")
set(ORVANE_JETBRAINS_MONO_DIR /usr/share/fonts/truetype/jetbrains-mono
    CACHE PATH "Folder of the JetBrains Mono font files (Debian: fonts-jetbrains-mono)")

# package | version | SHA-512 of the archive (the registry's "integrity", in hex)
set(_orvane_fontsource_newsreader_version 5.3.0)
set(_orvane_fontsource_newsreader_sha512
    00547a64a63cf4634bfbda812363f6fbae8d843e5b84e8ffbfa7ec2e71582cce04d099cc075c8a6fe468f1c03ae22d61c005a805f4eae421c91961f5b682c393)
set(_orvane_fontsource_hanken-grotesk_version 5.3.0)
set(_orvane_fontsource_hanken-grotesk_sha512
    7a2a80bdc313f3cb423020739faa8a80c1c62c92aadcd1173b7fb4cbd257ab3cadcb653a2999da1ad6df8908334405dfc05a79e7d849434cc1809e9df3d02e4c)

# Bundled name | package | file inside the package. Only the Latin subset is taken: Qt keeps one
# file per family, weight and style, so the other subsets could not be layered under it.
set(_orvane_fontsource_files
    "Newsreader-Regular.woff2|newsreader|files/newsreader-latin-400-normal.woff2"
    "Newsreader-Italic.woff2|newsreader|files/newsreader-latin-400-italic.woff2"
    "Newsreader-Medium.woff2|newsreader|files/newsreader-latin-500-normal.woff2"
    "Newsreader-SemiBold.woff2|newsreader|files/newsreader-latin-600-normal.woff2"
    "Newsreader-OFL.txt|newsreader|LICENSE"
    "HankenGrotesk-Regular.woff2|hanken-grotesk|files/hanken-grotesk-latin-400-normal.woff2"
    "HankenGrotesk-Medium.woff2|hanken-grotesk|files/hanken-grotesk-latin-500-normal.woff2"
    "HankenGrotesk-SemiBold.woff2|hanken-grotesk|files/hanken-grotesk-latin-600-normal.woff2"
    "HankenGrotesk-Bold.woff2|hanken-grotesk|files/hanken-grotesk-latin-700-normal.woff2"
    "HankenGrotesk-OFL.txt|hanken-grotesk|LICENSE")
set(_orvane_debian_font_files JetBrainsMono-Regular.ttf JetBrainsMono-Medium.ttf)

function(_orvane_fetch_fontsource package)
  set(version ${_orvane_fontsource_${package}_version})
  set(expected ${_orvane_fontsource_${package}_sha512})
  set(download ${ORVANE_FONT_DIR}/_download)
  set(archive ${download}/fontsource-${package}-${version}.tgz)
  file(MAKE_DIRECTORY ${download})
  if(EXISTS ${archive})
    file(SHA512 ${archive} actual)
  endif()
  if(NOT EXISTS ${archive} OR NOT actual STREQUAL expected)
    find_program(ORVANE_NPM npm)
    if(NOT ORVANE_NPM)
      message(FATAL_ERROR "npm is needed once to fetch the @fontsource fonts; run scripts/install-deps.sh")
    endif()
    message(STATUS "Fetching @fontsource/${package}@${version} from the npm registry")
    execute_process(
      COMMAND ${ORVANE_NPM} pack --silent --pack-destination ${download} @fontsource/${package}@${version}
      WORKING_DIRECTORY ${download}
      RESULT_VARIABLE rc
      OUTPUT_QUIET
      ERROR_VARIABLE err)
    if(NOT rc EQUAL 0 OR NOT EXISTS ${archive})
      message(FATAL_ERROR "npm pack @fontsource/${package}@${version} failed: ${err}")
    endif()
    file(SHA512 ${archive} actual)
    if(NOT actual STREQUAL expected)
      file(REMOVE ${archive})
      message(FATAL_ERROR "@fontsource/${package}@${version}: the archive's checksum is not the pinned one")
    endif()
  endif()
  set(unpacked ${download}/${package})
  file(REMOVE_RECURSE ${unpacked})
  file(ARCHIVE_EXTRACT INPUT ${archive} DESTINATION ${unpacked} PATTERNS package/files package/LICENSE)
  foreach(entry ${_orvane_fontsource_files})
    string(REPLACE "|" ";" parts ${entry})
    list(GET parts 0 name)
    list(GET parts 1 owner)
    list(GET parts 2 inner)
    if(owner STREQUAL package)
      if(NOT EXISTS ${unpacked}/package/${inner})
        message(FATAL_ERROR "@fontsource/${package}@${version} has no ${inner}")
      endif()
      file(COPY_FILE ${unpacked}/package/${inner} ${ORVANE_FONT_DIR}/${name})
    endif()
  endforeach()
  file(REMOVE_RECURSE ${unpacked})
endfunction()

set(ORVANE_FONT_FILES "")
set(_orvane_missing_packages "")
foreach(entry ${_orvane_fontsource_files})
  string(REPLACE "|" ";" parts ${entry})
  list(GET parts 0 name)
  list(GET parts 1 owner)
  list(APPEND ORVANE_FONT_FILES ${name})
  if(NOT EXISTS ${ORVANE_FONT_DIR}/${name})
    list(APPEND _orvane_missing_packages ${owner})
  endif()
endforeach()
list(REMOVE_DUPLICATES _orvane_missing_packages)
foreach(package ${_orvane_missing_packages})
  _orvane_fetch_fontsource(${package})
endforeach()

foreach(name ${_orvane_debian_font_files})
  if(NOT EXISTS ${ORVANE_JETBRAINS_MONO_DIR}/${name})
    message(FATAL_ERROR "${ORVANE_JETBRAINS_MONO_DIR}/${name} is missing; install fonts-jetbrains-mono")
  endif()
  configure_file(${ORVANE_JETBRAINS_MONO_DIR}/${name} ${ORVANE_FONT_DIR}/${name} COPYONLY)
  list(APPEND ORVANE_FONT_FILES ${name})
endforeach()

# The OFL asks for its text to travel with the fonts.
set(_orvane_jetbrains_license /usr/share/doc/fonts-jetbrains-mono/copyright)
if(EXISTS ${_orvane_jetbrains_license})
  configure_file(${_orvane_jetbrains_license} ${ORVANE_FONT_DIR}/JetBrainsMono-OFL.txt COPYONLY)
  list(APPEND ORVANE_FONT_FILES JetBrainsMono-OFL.txt)
endif()

function(orvane_add_fonts target)
  set(files ${ORVANE_FONT_FILES})
  list(TRANSFORM files PREPEND ${ORVANE_FONT_DIR}/)
  qt_add_resources(${target} "orvane_fonts"
    PREFIX "/Orvane/assets/fonts"
    BASE ${ORVANE_FONT_DIR}
    FILES ${files})
endfunction()
