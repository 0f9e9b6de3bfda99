include_guard(GLOBAL)
target_sources(vz_core PRIVATE ${CMAKE_CURRENT_LIST_DIR}/RemoteLog.h ${CMAKE_CURRENT_LIST_DIR}/RemoteLog.cpp)
