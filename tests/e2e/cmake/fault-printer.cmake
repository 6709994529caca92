# The printer lost while the agent monitors it, end to end against the simulated printer. The
# poll faults wait for real poll intervals: one program per case, so that they run side by side.
set(e2e_dir ${CMAKE_CURRENT_LIST_DIR}/..)
set(fault_printer_programs
  "PrinterFaultStatusRead:PrinterFaultPoll:*StatusRead*"
  "PrinterFaultOpen:PrinterFaultPoll:*OpenRefused*")
foreach(program ${fault_printer_programs})
  string(REPLACE ":" ";" parts ${program})
  list(GET parts 0 name)
  list(GET parts 1 source)
  list(GET parts 2 filter)
  nuvel_add_gtest(${name}E2ETest SOURCES ${e2e_dir}/${source}Test.cpp
    LIBS brokersim vorlan_messaging HostDatabaseFixture testsupport_printersim NETNS)
  set_property(TEST ${name}E2ETest APPEND PROPERTY ENVIRONMENT "GTEST_FILTER=${filter}")
  target_include_directories(${name}E2ETest PRIVATE ${e2e_dir}/support)
  add_dependencies(${name}E2ETest VorlanAgent ZPTP printer-sim)
endforeach()
