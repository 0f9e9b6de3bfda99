target_sources(vz_core PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/RunView.h
  ${CMAKE_CURRENT_LIST_DIR}/RunController.h
  ${CMAKE_CURRENT_LIST_DIR}/RunController.cpp
)
