include_guard(GLOBAL)
target_sources(vz_core PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/FindNewestFile.h
  ${CMAKE_CURRENT_LIST_DIR}/FindNewestFile.cpp
  ${CMAKE_CURRENT_LIST_DIR}/GridText.h
  ${CMAKE_CURRENT_LIST_DIR}/GridText.cpp
  ${CMAKE_CURRENT_LIST_DIR}/LogLocations.h
  ${CMAKE_CURRENT_LIST_DIR}/LogLocations.cpp
  ${CMAKE_CURRENT_LIST_DIR}/LogText.h
  ${CMAKE_CURRENT_LIST_DIR}/LogText.cpp
  ${CMAKE_CURRENT_LIST_DIR}/UpdaterLogLayout.h
  ${CMAKE_CURRENT_LIST_DIR}/UpdaterLogLayout.cpp
)
