target_sources(vz_app PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/RadioGroup.h
  ${CMAKE_CURRENT_LIST_DIR}/RadioGroup.cpp
  ${CMAKE_CURRENT_LIST_DIR}/TfrmPodesavanja.h
  ${CMAKE_CURRENT_LIST_DIR}/TfrmPodesavanja.cpp
)
