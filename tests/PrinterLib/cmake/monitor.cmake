# Monitoring permission checks, driven against the stand-in for the maker's other monitoring
# program, and the printer monitor.
set(monitor_test_dir ${CMAKE_CURRENT_SOURCE_DIR})
nuvel_add_gtest(PrinterLockCheckerTest SOURCES ${monitor_test_dir}/04unix/PrinterLockCheckerTest.cpp
  LIBS printerlib_internal Boost::filesystem LABELS tsan)
nuvel_add_gtest(PrinterMonitoringCheckerTest
  SOURCES ${monitor_test_dir}/source/PrinterMonitoringCheckerTest.cpp
  LIBS printerlib_internal Boost::filesystem LABELS tsan)
foreach(test PrinterLockCheckerTest PrinterMonitoringCheckerTest)
  target_include_directories(${test} PRIVATE ${monitor_test_dir}/support)
  add_dependencies(${test} other-monitor-sim)
endforeach()
nuvel_add_gtest(PrinterMonitorTest SOURCES ${monitor_test_dir}/source/PrinterMonitorTest.cpp
  LIBS PrinterLib TIMEOUT 120 LABELS tsan)
# Cancels monitor threads through ForcedJoin: outside the tsan label.
nuvel_add_gtest(PrinterMonitorCancelTest
  SOURCES ${monitor_test_dir}/source/PrinterMonitorCancelTest.cpp
  LIBS PrinterLib TIMEOUT 60 LABELS slow)
