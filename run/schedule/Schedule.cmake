target_sources(vz_core PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/StartChoice.h
  ${CMAKE_CURRENT_LIST_DIR}/CountdownFormat.h
  ${CMAKE_CURRENT_LIST_DIR}/CountdownFormat.cpp
  ${CMAKE_CURRENT_LIST_DIR}/CountdownView.h
  ${CMAKE_CURRENT_LIST_DIR}/StartScheduler.h
  ${CMAKE_CURRENT_LIST_DIR}/StartScheduler.cpp
)
