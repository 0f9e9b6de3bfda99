target_sources(vz_core PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/SystemChecker.h
  ${CMAKE_CURRENT_LIST_DIR}/SystemChecker.cpp
)
