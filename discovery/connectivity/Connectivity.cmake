target_sources(vz_core PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/TPingThread.h
  ${CMAKE_CURRENT_LIST_DIR}/TPingThread.cpp
  ${CMAKE_CURRENT_LIST_DIR}/ConnectivityView.h
  ${CMAKE_CURRENT_LIST_DIR}/ConnectivityMonitor.h
  ${CMAKE_CURRENT_LIST_DIR}/ConnectivityMonitor.cpp
)
