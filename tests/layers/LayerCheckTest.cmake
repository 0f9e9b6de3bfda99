# The layer check on a small tree of its own: every form of an include that
# points up is refused with its file and line; includes down and beside pass.
# Run as: cmake -DVZ_CHECK=<CheckLayers.cmake> -DVZ_WORK=<empty folder> -P LayerCheckTest.cmake
file(REMOVE_RECURSE ${VZ_WORK})
foreach(folder platform support config config/firebird logging discovery run app tests tools)
  file(MAKE_DIRECTORY ${VZ_WORK}/${folder})
endforeach()
file(WRITE ${VZ_WORK}/run/RunText.h "#pragma once\n")
file(WRITE ${VZ_WORK}/support/Value.h "#pragma once\n")
file(WRITE ${VZ_WORK}/config/Own.h "#pragma once\n")
file(WRITE ${VZ_WORK}/tests/Helper.h "#pragma once\n")

include(${CMAKE_CURRENT_LIST_DIR}/CheckTree.cmake)

set(clean "#include \"support/Value.h\"\n#include <support/Value.h>\n#include \"Own.h\"\n#include \"../support/Value.h\"\n#include <QString>\n#include <vector>\n")
file(WRITE ${VZ_WORK}/config/Clean.cpp "${clean}")
file(WRITE ${VZ_WORK}/config/firebird/Deep.cpp "#include \"../Own.h\"\n#include \"../../support/Value.h\"\n")
check_tree(FALSE "includes down and beside")

set(forms
  "config/Up.cpp|#include \"run/RunText.h\""
  "config/Up.cpp|#include <run/RunText.h>"
  "config/Up.cpp|#include \"../run/RunText.h\""
  "config/Up.cpp|#include \"./../run/RunText.h\""
  "config/Up.cpp|#  include   \"run/RunText.h\""
  "config/firebird/Up.cpp|#include \"../../run/RunText.h\""
  "config/Up.cpp|#include \"firebird/../../run/RunText.h\""
  "config/Up.cpp|#include <tests/Helper.h>"
  "config/Up.h|#include \"../tests/Helper.h\"")
foreach(form ${forms})
  string(REPLACE "|" ";" parts "${form}")
  list(GET parts 0 file)
  list(GET parts 1 line)
  file(WRITE ${VZ_WORK}/${file} "// a file\n${line}\n")
  check_tree(TRUE "${file}: ${line}")
  string(FIND "${last_output}" "${file}: " at)
  if(at EQUAL -1)
    message(FATAL_ERROR "${file}: ${line}: the refusal does not name the file:\n${last_output}")
  endif()
  file(REMOVE ${VZ_WORK}/${file})
endforeach()
check_tree(FALSE "the tree mended")
message(STATUS "layer check: every form refused, the clean tree passes")
