# Port enumeration and the driver-side readers: the simulated printer's plug-in, the private
# print scheduler (tests/support/private-cupsd) and the fake connection-address framework.
set(sim_fixture_dir ${CMAKE_SOURCE_DIR}/tests/tools/printer-sim)
set(enum_test_dir ${CMAKE_SOURCE_DIR}/tests/printer.io)

function(port_enumeration_test name)
  nuvel_add_gtest(${name} SOURCES ${ARGN} LIBS printerio_internal ${CMAKE_DL_LIBS} TIMEOUT 120)
  target_include_directories(${name} PRIVATE ${sim_fixture_dir} ${enum_test_dir}/support)
  add_dependencies(${name} ZPTP printer-sim)
endfunction()

port_enumeration_test(PortEnumerationTest ${enum_test_dir}/02mac/PortEnumerationTest.cpp)
