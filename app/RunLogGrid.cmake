target_sources(vz_app PRIVATE ${CMAKE_CURRENT_LIST_DIR}/RunLogGrid.h ${CMAKE_CURRENT_LIST_DIR}/RunLogGrid.cpp)
