# Port enumeration through the simulated printer's plug-in.
set(enum_test_dir ${CMAKE_SOURCE_DIR}/tests/printer.io)

function(port_enumeration_test name)
  nuvel_add_gtest(${name} SOURCES ${ARGN}
    LIBS printerio_internal testsupport_printersim ${CMAKE_DL_LIBS} TIMEOUT 120)
  target_include_directories(${name} PRIVATE ${enum_test_dir}/support)
endfunction()

port_enumeration_test(PortEnumerationTest ${enum_test_dir}/02mac/PortEnumerationTest.cpp)
