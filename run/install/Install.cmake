target_sources(vz_core PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/ArchiveFuncs.h
  ${CMAKE_CURRENT_LIST_DIR}/ArchiveFuncs.cpp
  ${CMAKE_CURRENT_LIST_DIR}/ArchiveExtractor.h
  ${CMAKE_CURRENT_LIST_DIR}/ArchiveExtractor.cpp
  ${CMAKE_CURRENT_LIST_DIR}/InstallView.h
  ${CMAKE_CURRENT_LIST_DIR}/InstallFiles.h
  ${CMAKE_CURRENT_LIST_DIR}/InstallFiles.cpp
  ${CMAKE_CURRENT_LIST_DIR}/ModuleAddress.h
  ${CMAKE_CURRENT_LIST_DIR}/ModuleAddress.cpp
  ${CMAKE_CURRENT_LIST_DIR}/ModuleDownloader.h
  ${CMAKE_CURRENT_LIST_DIR}/ModuleDownloader.cpp
  ${CMAKE_CURRENT_LIST_DIR}/Installer.h
  ${CMAKE_CURRENT_LIST_DIR}/Installer.cpp
  ${CMAKE_CURRENT_LIST_DIR}/InstallRecovery.h
  ${CMAKE_CURRENT_LIST_DIR}/InstallRecovery.cpp
)
target_link_libraries(vz_core PUBLIC PkgConfig::LIBARCHIVE)
