# Framework helpers, message envelope, request parser and runners, log-file renewal.
find_package(Boost 1.74 REQUIRED COMPONENTS thread filesystem system)
target_sources(VorlanCommon PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/../source/AgencyUuid.cpp
  ${CMAKE_CURRENT_LIST_DIR}/../source/FolderMode.cpp
  ${CMAKE_CURRENT_LIST_DIR}/../source/ModelID.cpp
  ${CMAKE_CURRENT_LIST_DIR}/../source/PrinterID.cpp
  ${CMAKE_CURRENT_LIST_DIR}/../source/ProcessExit.cpp
  ${CMAKE_CURRENT_LIST_DIR}/../source/Utf8Resize.cpp
  ${CMAKE_CURRENT_LIST_DIR}/../source/VorlanJson.cpp
  ${CMAKE_CURRENT_LIST_DIR}/../source/VorlanLogFileUpdater.cpp
  ${CMAKE_CURRENT_LIST_DIR}/../source/VorlanMessageFormat.cpp
  ${CMAKE_CURRENT_LIST_DIR}/../source/VorlanPaths.cpp
)
target_link_libraries(VorlanCommon PUBLIC
  common printerio_types Boost::headers Boost::thread Boost::filesystem Boost::system Threads::Threads)
