# Every third-party library the project links, found once here.
find_package(PkgConfig REQUIRED)
find_package(nlohmann_json 3.10 REQUIRED)
find_package(Threads REQUIRED)

pkg_check_modules(UUID REQUIRED IMPORTED_TARGET uuid)
pkg_check_modules(ICU REQUIRED IMPORTED_TARGET icu-uc)

find_package(Qt6 6.4 REQUIRED COMPONENTS Core Gui Widgets Network Multimedia Test DBus)
set(CMAKE_AUTOMOC OFF)

pkg_check_modules(FFMPEG REQUIRED IMPORTED_TARGET
  libavformat libavcodec libavutil libswscale libswresample)
# The palette filters of GIF exports.
pkg_check_modules(FFMPEG_FILTERS REQUIRED IMPORTED_TARGET libavfilter)
# The local engine program (tools/engine): speech recognition and synthesis, noise suppression,
# loudness measurement.
pkg_check_modules(POCKETSPHINX REQUIRED pocketsphinx sphinxbase)
# Debian's pocketsphinx.pc names /usr/include/sphinxbase, which the multiarch package no longer
# has; an imported target with that folder fails to generate, so only existing folders are kept.
set(_pocketsphinx_includes "")
foreach(_dir IN LISTS POCKETSPHINX_INCLUDE_DIRS)
  if(EXISTS "${_dir}")
    list(APPEND _pocketsphinx_includes "${_dir}")
  endif()
endforeach()
add_library(lumaquill_pocketsphinx INTERFACE)
target_include_directories(lumaquill_pocketsphinx SYSTEM INTERFACE ${_pocketsphinx_includes})
target_link_libraries(lumaquill_pocketsphinx INTERFACE ${POCKETSPHINX_LINK_LIBRARIES})
pkg_check_modules(ESPEAKNG REQUIRED IMPORTED_TARGET espeak-ng)
pkg_check_modules(SPEEXDSP REQUIRED IMPORTED_TARGET speexdsp)
pkg_check_modules(EBUR128 REQUIRED IMPORTED_TARGET libebur128)
pkg_check_modules(EGL REQUIRED IMPORTED_TARGET egl)
pkg_check_modules(GLES REQUIRED IMPORTED_TARGET glesv2)
pkg_check_modules(XCB REQUIRED IMPORTED_TARGET xcb)

if(LUMAQUILL_BUILD_TESTS)
  find_package(GTest REQUIRED)
  include(GoogleTest)
endif()
if(LUMAQUILL_BUILD_BENCH)
  find_package(benchmark REQUIRED)
endif()

# Capture on X11: the display, its input and monitors, shared-memory reads, window contents under a
# compositing manager, the accessibility bus and the sound server.
pkg_check_modules(CAPTURE REQUIRED IMPORTED_TARGET x11 xi xrandr xext xcomposite atspi-2 gio-2.0 gio-unix-2.0
  libpulse)
# Wayland capture: frames of the screen-cast portal arrive over PipeWire.
pkg_check_modules(PIPEWIRE REQUIRED IMPORTED_TARGET libpipewire-0.3)
# The Wayland capture tests drive the pointer through a small Wayland client.
pkg_check_modules(WAYLAND_CLIENT REQUIRED IMPORTED_TARGET wayland-client)
