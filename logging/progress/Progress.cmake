include_guard(GLOBAL)
target_sources(vz_core PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/DownloadProgressView.h
  ${CMAKE_CURRENT_LIST_DIR}/DownloadProgressDisplay.h
  ${CMAKE_CURRENT_LIST_DIR}/DownloadProgressDisplay.cpp
)
