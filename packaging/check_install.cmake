# Installs the build into a scratch prefix and checks that the desktop
# integration lands where desktops look for it, under the application id.
# Run as: cmake -DBUILD_DIR=<build> -DAPP_ID=<id> -DPREFIX=<scratch> -P check_install.cmake
file(REMOVE_RECURSE "${PREFIX}")
execute_process(COMMAND "${CMAKE_COMMAND}" --install "${BUILD_DIR}" --prefix "${PREFIX}"
                RESULT_VARIABLE status OUTPUT_QUIET)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "cmake --install failed: ${status}")
endif()

set(expected
  bin/quillbay
  bin/quillbay-headless
  share/man/man1/quillbay.1.gz
  share/man/man1/quillbay-headless.1.gz
  share/doc/quillbay/copyright
  share/doc/quillbay/changelog.Debian.gz
  share/applications/${APP_ID}.desktop
  share/metainfo/${APP_ID}.metainfo.xml
  share/icons/hicolor/scalable/apps/${APP_ID}.svg
  share/icons/hicolor/48x48/apps/${APP_ID}.png)
foreach(path IN LISTS expected)
  if(NOT EXISTS "${PREFIX}/${path}")
    message(FATAL_ERROR "not installed: ${path}")
  endif()
endforeach()

file(STRINGS "${PREFIX}/share/applications/${APP_ID}.desktop" icon_line REGEX "^Icon=")
if(NOT icon_line STREQUAL "Icon=${APP_ID}")
  message(FATAL_ERROR "the desktop file names the icon '${icon_line}', not the installed ${APP_ID}")
endif()
file(STRINGS "${PREFIX}/share/metainfo/${APP_ID}.metainfo.xml" launchable REGEX "<launchable")
if(NOT launchable MATCHES ">${APP_ID}\\.desktop<")
  message(FATAL_ERROR "the metainfo launches '${launchable}', not ${APP_ID}.desktop")
endif()
file(READ "${PREFIX}/share/icons/hicolor/48x48/apps/${APP_ID}.png" png_header LIMIT 24 HEX)
string(SUBSTRING "${png_header}" 32 16 png_size)
if(NOT png_size STREQUAL "0000003000000030")
  message(FATAL_ERROR "the 48x48 icon is not 48 × 48 pixels (header ${png_header})")
endif()
file(REMOVE_RECURSE "${PREFIX}")
