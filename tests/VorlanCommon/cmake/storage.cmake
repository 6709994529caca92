# File library and media-identifier storage. One executable each: the support root and
# the lock folder are fixed once per process.
set(st ${CMAKE_CURRENT_SOURCE_DIR}/storage)
nuvel_add_gtest(FileLibraryManagerTest SOURCES ${st}/FileLibraryManagerTest.cpp LIBS vorlan_storage vorlan_paths)
nuvel_add_gtest(MediaIDManagerTest SOURCES ${st}/MediaIDManagerTest.cpp LIBS vorlan_storage vorlan_paths
  TIMEOUT 120)
