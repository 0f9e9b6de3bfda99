target_sources(vz_platform PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/ProcessControl.h
  ${CMAKE_CURRENT_LIST_DIR}/ProcProcessControl.h
  ${CMAKE_CURRENT_LIST_DIR}/ProcProcessControl.cpp
)
