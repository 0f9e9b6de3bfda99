target_sources(vz_platform PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/SystemdServiceManager.h
  ${CMAKE_CURRENT_LIST_DIR}/SystemdServiceManager.cpp
  ${CMAKE_CURRENT_LIST_DIR}/SystemdUnitInfo.h
  ${CMAKE_CURRENT_LIST_DIR}/SystemdUnitInfo.cpp
  ${CMAKE_CURRENT_LIST_DIR}/FakeServiceManager.h
  ${CMAKE_CURRENT_LIST_DIR}/FakeServiceManager.cpp
)
