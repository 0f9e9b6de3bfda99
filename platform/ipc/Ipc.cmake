target_sources(vz_platform PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/ResultMessageLine.h
  ${CMAKE_CURRENT_LIST_DIR}/ResultMessageLine.cpp
  ${CMAKE_CURRENT_LIST_DIR}/ResultSocketLocation.h
  ${CMAKE_CURRENT_LIST_DIR}/ResultSocketLocation.cpp
  ${CMAKE_CURRENT_LIST_DIR}/ResultMessageServer.h
  ${CMAKE_CURRENT_LIST_DIR}/ResultMessageServer.cpp
  ${CMAKE_CURRENT_LIST_DIR}/ResultMessageClient.h
  ${CMAKE_CURRENT_LIST_DIR}/ResultMessageClient.cpp
)
target_link_libraries(vz_platform PUBLIC Qt6::Network)
