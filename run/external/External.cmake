target_sources(vz_core PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/ExternalUpdaters.h
  ${CMAKE_CURRENT_LIST_DIR}/ExternalUpdaters.cpp
)
