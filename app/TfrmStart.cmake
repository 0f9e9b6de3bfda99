target_sources(vz_app PRIVATE ${CMAKE_CURRENT_LIST_DIR}/TfrmStart.h ${CMAKE_CURRENT_LIST_DIR}/TfrmStart.cpp)
