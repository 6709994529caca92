# Property-list layer and printer search.
printer_io_test(PropertyListTest ${pio_dir}/platform/CFPropertyList/PropertyListTest.cpp)

# Printer search. Every search broadcasts LNDP, so each runs inside the private network.
function(search_test name)
  nuvel_add_gtest(${name} SOURCES ${ARGN} LIBS printerio_internal ${CMAKE_DL_LIBS} NETNS
                  TIMEOUT 180)
  target_include_directories(${name} PRIVATE ${pio_dir}/plugin ${pio_dir}/support)
  target_compile_definitions(${name} PRIVATE
    TEST_PORT_BUNDLE="${test_bundle}"
    TEST_PORT_LIBRARY="${test_bundle}/Contents/Linux/TestPort")
  add_dependencies(${name} TestPortPlugin)
endfunction()

search_test(SearchEntryTest ${pio_dir}/02mac/SearchEntryTest.cpp)
search_test(SearchPortTableTest ${pio_dir}/02mac/SearchPortTableTest.cpp)
printer_io_test(SerialFromAddressTest ${pio_dir}/02mac/SerialFromAddressTest.cpp)
set_tests_properties(SerialFromAddressTest PROPERTIES LABELS tsan)
# The start-directory checks again inside the private network, where the probe also searches.
search_test(StartDirGoneSearchTest ${pio_dir}/02mac/StartDirGoneTest.cpp)
target_compile_definitions(StartDirGoneSearchTest PRIVATE
  START_DIR_GONE_PROBE="$<TARGET_FILE:StartDirGoneProbe>")
add_dependencies(StartDirGoneSearchTest StartDirGoneProbe)

# Against the simulated printer's plug-in.
search_test(SearchMovedPrinterTest ${pio_dir}/02mac/SearchMovedPrinterTest.cpp)
target_link_libraries(SearchMovedPrinterTest PRIVATE testsupport_printersim)

# The queue step: simulated printer, a private scheduler of its own (needs root, skipped
# otherwise) and the fake connection-address framework; the driver parameter list lies beside
# the program.
search_test(SearchQueueTest ${pio_dir}/02mac/SearchQueueTest.cpp)
target_link_libraries(SearchQueueTest PRIVATE testsupport_printersim)
set_target_properties(SearchQueueTest PROPERTIES
  RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests/bin/SearchQueueTest)
add_custom_command(TARGET SearchQueueTest POST_BUILD
  COMMAND ${CMAKE_COMMAND} -E copy ${CMAKE_SOURCE_DIR}/tests/printer.io/02mac/ForDriver/fixtures/RDAInfo.plist
          ${CMAKE_BINARY_DIR}/tests/bin/SearchQueueTest/RDAInfo.plist)
add_dependencies(SearchQueueTest fake-kno-support)
printer_io_test(SearchDiscoveryTest ${pio_dir}/02mac/SearchDiscoveryTest.cpp)
nuvel_add_gtest(PrinterVOTest SOURCES ${pio_dir}/types/PrinterVOTest.cpp LIBS printerio_types common)
