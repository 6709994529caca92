# The printer lost while the agent monitors it, end to end against the simulated printer. The
# cases wait for real poll intervals: one program per group (name=filter), so that the groups
# run side by side.
set(e2e_dir ${CMAKE_CURRENT_LIST_DIR}/..)
set(fault_printer_programs
  "PrinterFaultStatusRead=PrinterFaultTest.StatusRead*"
  "PrinterFaultOpen=PrinterFaultTest.OpenRefusedTwice*"
  "PrinterFaultBusy=PrinterFaultTest.OpenRefusedWhileHeld*"
  "PrinterFaultMediaLost=PrinterFaultTest.Media*"
  "PrinterFaultMediaCut=Answers/PrinterFaultMediaTest.*/Cut"
  "PrinterFaultMediaForeign=Answers/PrinterFaultMediaTest.*/Foreign")
foreach(program ${fault_printer_programs})
  string(REPLACE "=" ";" parts ${program})
  list(GET parts 0 name)
  list(GET parts 1 filter)
  nuvel_add_gtest(${name}E2ETest SOURCES ${e2e_dir}/PrinterFaultTest.cpp
    LIBS brokersim vorlan_messaging HostDatabaseFixture testsupport_printersim NETNS)
  set_property(TEST ${name}E2ETest APPEND PROPERTY ENVIRONMENT "GTEST_FILTER=${filter}")
  # A filter that selects nothing passes in GoogleTest: count that as a failure here.
  set_property(TEST ${name}E2ETest PROPERTY FAIL_REGULAR_EXPRESSION "\\[  PASSED  \\] 0 tests")
  target_include_directories(${name}E2ETest PRIVATE ${e2e_dir}/support)
  add_dependencies(${name}E2ETest VorlanAgent ZPTP printer-sim)
endforeach()
