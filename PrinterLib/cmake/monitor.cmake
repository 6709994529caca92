# Monitoring permission checks (the lock checker's POSIX part in 04unix/) and the printer
# monitor.
target_sources(PrinterLib PRIVATE
  ${CMAKE_CURRENT_SOURCE_DIR}/source/PrinterMonitor.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/source/PrinterMonitoringChecker.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/source/PrinterModelLockChecker.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/04unix/PrinterLockChecker.cpp)
target_include_directories(PrinterLib PRIVATE
  ${CMAKE_CURRENT_SOURCE_DIR}/source ${CMAKE_CURRENT_SOURCE_DIR}/04unix)
# The monitor's waits run on boost::chrono's steady clock. RequestRunner.h (VorlanCommon):
# the thread-stop helpers shared with the request runners.
find_package(Boost 1.74 REQUIRED COMPONENTS chrono)
target_link_libraries(PrinterLib PUBLIC common VorlanCommon printerio_types Boost::headers
  Boost::thread Boost::chrono Threads::Threads)
