target_sources(vz_core PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/SettingsApplier.h
  ${CMAKE_CURRENT_LIST_DIR}/SettingsApplier.cpp
)
