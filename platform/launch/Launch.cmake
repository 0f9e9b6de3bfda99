target_sources(vz_platform PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/ProgramLauncher.h
  ${CMAKE_CURRENT_LIST_DIR}/PumpingProgramLauncher.h
  ${CMAKE_CURRENT_LIST_DIR}/PumpingProgramLauncher.cpp
)
