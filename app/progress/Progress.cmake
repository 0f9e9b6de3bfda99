include_guard(GLOBAL)
target_sources(vz_app PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/DownloadProgressDelegate.h
  ${CMAKE_CURRENT_LIST_DIR}/DownloadProgressDelegate.cpp
  ${CMAKE_CURRENT_LIST_DIR}/TreeDownloadProgressView.h
  ${CMAKE_CURRENT_LIST_DIR}/TreeDownloadProgressView.cpp
)
