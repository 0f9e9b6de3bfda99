# Every target of ours links vz_flags; this is the only place compiler flags are set.
add_library(vz_flags INTERFACE)
target_compile_definitions(vz_flags INTERFACE
  QT_NO_CAST_FROM_ASCII
  QT_NO_CAST_TO_ASCII
  QT_NO_CAST_FROM_BYTEARRAY
  QT_NO_NARROWING_CONVERSIONS_IN_CONNECT
  QT_NO_FOREACH
  # Debian 12 has Qt 6.4: nothing deprecated up to it is used.
  QT_DISABLE_DEPRECATED_UP_TO=0x060400)
target_compile_options(vz_flags INTERFACE
  -Wall -Wextra -Wpedantic -Wshadow -Wnon-virtual-dtor -Wcast-align
  -Woverloaded-virtual -Wimplicit-fallthrough -Wold-style-cast -Wcast-qual
  # Optimised builds inline the Firebird client headers, where this check gives
  # false alarms; the debug (test) build keeps it.
  $<$<CONFIG:Debug>:-Wnull-dereference>)
if(VZ_WERROR)
  target_compile_options(vz_flags INTERFACE -Werror)
endif()
if(VZ_SANITIZE)
  target_compile_options(vz_flags INTERFACE -fsanitize=address,undefined -fno-omit-frame-pointer
    -fno-sanitize-recover=undefined)
  target_link_options(vz_flags INTERFACE -fsanitize=address,undefined)
endif()
if(VZ_TSAN)
  if(VZ_SANITIZE OR VZ_FUZZ)
    message(FATAL_ERROR "VZ_TSAN cannot be combined with VZ_SANITIZE or VZ_FUZZ: a build dir of its own")
  endif()
  target_compile_options(vz_flags INTERFACE -fsanitize=thread -fno-omit-frame-pointer)
  target_link_options(vz_flags INTERFACE -fsanitize=thread)
endif()
if(VZ_FUZZ)
  if(NOT CMAKE_CXX_COMPILER_ID STREQUAL "Clang" OR NOT CMAKE_C_COMPILER_ID STREQUAL "Clang")
    message(FATAL_ERROR "VZ_FUZZ needs clang: configure with CC=clang CXX=clang++")
  endif()
  if(VZ_SANITIZE)
    message(FATAL_ERROR "VZ_FUZZ brings its own sanitizers; leave VZ_SANITIZE off")
  endif()
  # Every library gets the coverage the fuzzer steers by; only the harnesses
  # link the fuzzer's main (fuzz/CMakeLists.txt). -O1 keeps the runs fast
  # without losing the checks of a debug build.
  target_compile_options(vz_flags INTERFACE -fsanitize=fuzzer-no-link,address,undefined -fno-omit-frame-pointer
    -fno-sanitize-recover=undefined -O1 -g)
  target_link_options(vz_flags INTERFACE -fsanitize=address,undefined)
endif()
