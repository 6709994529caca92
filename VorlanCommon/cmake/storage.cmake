# File library and media-identifier storage.
target_sources(VorlanCommon PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/../source/FileLibraryManager.cpp
  ${CMAKE_CURRENT_LIST_DIR}/../source/FileLibraryManagerStore.cpp
  ${CMAKE_CURRENT_LIST_DIR}/../source/FileLibraryNames.cpp
  ${CMAKE_CURRENT_LIST_DIR}/../source/MediaIDManager.cpp
  ${CMAKE_CURRENT_LIST_DIR}/../source/NoFollowFile.cpp)
target_link_libraries(VorlanCommon PUBLIC common Boost::filesystem)
