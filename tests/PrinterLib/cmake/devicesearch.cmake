# The facade-side device search and online check.
set(devicesearch_test_dir ${CMAKE_CURRENT_SOURCE_DIR})
nuvel_add_gtest(DeviceSearchRulesTest
  SOURCES ${devicesearch_test_dir}/source/DeviceSearchRulesTest.cpp LIBS printerlib_internal)
nuvel_add_gtest(DummyPrintersTest SOURCES ${devicesearch_test_dir}/source/DummyPrintersTest.cpp
  LIBS PrinterLib Boost::filesystem)
target_include_directories(DummyPrintersTest PRIVATE ${devicesearch_test_dir}/support)
# Every device search broadcasts LNDP: inside the private network only.
nuvel_add_gtest(DeviceSearchTest SOURCES ${devicesearch_test_dir}/source/DeviceSearchTest.cpp
  LIBS PrinterLib testsupport_printersim Boost::filesystem NETNS TIMEOUT 240)
target_include_directories(DeviceSearchTest PRIVATE ${devicesearch_test_dir}/support)
