include_guard(GLOBAL)
target_sources(vz_app PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/UpdaterLogGrid.h
  ${CMAKE_CURRENT_LIST_DIR}/UpdaterLogGrid.cpp
  ${CMAKE_CURRENT_LIST_DIR}/LogViewers.h
  ${CMAKE_CURRENT_LIST_DIR}/LogViewers.cpp
)
