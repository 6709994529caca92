# The stand-in for the maker's other monitoring program.
nuvel_add_gtest(OtherMonitorSimTest
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/../other-monitor-sim/OtherMonitorSimTest.cpp
  LIBS common Boost::filesystem)
add_dependencies(OtherMonitorSimTest other-monitor-sim)
