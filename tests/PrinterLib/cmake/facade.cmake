# The printer library facade: registry and handles (no printer), and binding, operations and
# polls against the simulated printers and the other monitoring program's stand-in.
set(facade_test_dir ${CMAKE_CURRENT_SOURCE_DIR})
nuvel_add_gtest(PrinterLibFacadeRegistryTest
  SOURCES ${facade_test_dir}/source/PrinterLibFacadeRegistryTest.cpp
  LIBS PrinterLib TIMEOUT 120 LABELS tsan)
target_include_directories(PrinterLibFacadeRegistryTest PRIVATE ${facade_test_dir}/support)

# The operations program holds the poll's permission checks, hence its tsan label.
foreach(test PrinterLibFacadeBindingTest PrinterLibFacadeOperationsTest)
  set(labels)
  if(test STREQUAL PrinterLibFacadeOperationsTest)
    set(labels tsan)
  endif()
  nuvel_add_gtest(${test} SOURCES ${facade_test_dir}/source/${test}.cpp
    LIBS printerlib_internal testsupport_printersim status_record_builder vorlan_storage
         Boost::filesystem
    TIMEOUT 300 LABELS ${labels})
  target_include_directories(${test} PRIVATE ${facade_test_dir}/support)
  add_dependencies(${test} other-monitor-sim)
endforeach()
