# The simulated printer, driven through the agent's printer I/O path. The tests run the bundle
# and the tool of their own build tree, so they depend on both.
set(sim_test_dir ${CMAKE_CURRENT_SOURCE_DIR}/printer-sim)

function(printer_sim_test name)
  nuvel_add_gtest(${name} SOURCES ${ARGN}
    LIBS testsupport_printersim printerlib_internal status_record_builder TIMEOUT 120)
endfunction()

printer_sim_test(SimPrinterFacadeTest ${sim_test_dir}/SimPrinterFacadeTest.cpp)
printer_sim_test(SimPacketChannelTest ${sim_test_dir}/SimPacketChannelTest.cpp)
printer_sim_test(SimCommandSetTest ${sim_test_dir}/SimCommandSetTest.cpp)
printer_sim_test(SimNetworkTest ${sim_test_dir}/SimNetworkTest.cpp)
# The tool run as a program: command line, refusals, the files it leaves.
printer_sim_test(SimToolTest ${sim_test_dir}/SimToolTest.cpp)

# The simulator's own pieces, without the agent.
nuvel_add_gtest(SimCoreTest SOURCES ${sim_test_dir}/SimCoreTest.cpp LIBS printersim_core)

# The plug-in interface called directly.
printer_sim_test(SimPluginAbiTest ${sim_test_dir}/SimPluginAbiTest.cpp)
# The loader (an inner header of the I/O library) against the simulator's reference counts.
target_link_libraries(SimPluginAbiTest PRIVATE ${CMAKE_DL_LIBS} printerio_internal)
