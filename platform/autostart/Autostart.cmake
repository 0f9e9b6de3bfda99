target_sources(vz_platform PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/AutostartEntry.h
  ${CMAKE_CURRENT_LIST_DIR}/AutostartEntry.cpp
  ${CMAKE_CURRENT_LIST_DIR}/XdgAutostartEntry.h
  ${CMAKE_CURRENT_LIST_DIR}/XdgAutostartEntry.cpp
)
