# Property-list layer and printer search.
printer_io_test(PropertyListTest ${pio_dir}/platform/PropertyListTest.cpp)

# Printer search. Every search broadcasts LNDP, so each runs inside the private network.
function(search_test name)
  nuvel_add_gtest(${name} SOURCES ${ARGN} LIBS printerio_internal ${CMAKE_DL_LIBS} NETNS
                  TIMEOUT 180)
  target_include_directories(${name} PRIVATE ${pio_dir}/plugin ${pio_dir}/support
                             ${pio_dir}/search)
  target_compile_definitions(${name} PRIVATE
    TEST_PORT_BUNDLE="${test_bundle}"
    TEST_PORT_LIBRARY="${test_bundle}/Contents/Linux/TestPort")
  add_dependencies(${name} TestPortPlugin)
endfunction()

search_test(SearchEntryTest ${pio_dir}/search/SearchEntryTest.cpp)
search_test(SearchPortTableTest ${pio_dir}/search/SearchPortTableTest.cpp)
printer_io_test(SerialFromAddressTest ${pio_dir}/search/SerialFromAddressTest.cpp)
set_tests_properties(SerialFromAddressTest PROPERTIES LABELS tsan)
# The start-directory checks again inside the private network, where the probe also searches.
search_test(StartDirGoneSearchTest ${pio_dir}/02mac/StartDirGoneTest.cpp)
target_compile_definitions(StartDirGoneSearchTest PRIVATE
  START_DIR_GONE_PROBE="$<TARGET_FILE:StartDirGoneProbe>")
add_dependencies(StartDirGoneSearchTest StartDirGoneProbe)
no_scheduler(SearchEntryTest)
no_scheduler(SearchPortTableTest)
no_scheduler(StartDirGoneSearchTest)
no_scheduler(SerialFromAddressTest)

# Against the simulated printer's plug-in.
search_test(SearchMovedPrinterTest ${pio_dir}/search/SearchMovedPrinterTest.cpp)
target_include_directories(SearchMovedPrinterTest PRIVATE ${CMAKE_SOURCE_DIR}/tests/tools/printer-sim)
add_dependencies(SearchMovedPrinterTest ZPTP printer-sim)
no_scheduler(SearchMovedPrinterTest)

# The queue step: simulated printer, a private scheduler of its own (needs root, skipped
# otherwise) and the fake connection-address framework; the driver parameter list lies beside
# the program.
search_test(SearchQueueTest ${pio_dir}/search/SearchQueueTest.cpp)
target_include_directories(SearchQueueTest PRIVATE ${CMAKE_SOURCE_DIR}/tests/tools/printer-sim)
set_target_properties(SearchQueueTest PROPERTIES
  RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests/bin/SearchQueueTest)
add_custom_command(TARGET SearchQueueTest POST_BUILD
  COMMAND ${CMAKE_COMMAND} -E copy ${CMAKE_SOURCE_DIR}/tests/printer.io/02mac/ForDriver/fixtures/RDAInfo.plist
          ${CMAKE_BINARY_DIR}/tests/bin/SearchQueueTest/RDAInfo.plist)
add_dependencies(SearchQueueTest ZPTP printer-sim fake-kno-support)
printer_io_test(SearchDiscoveryTest ${pio_dir}/search/SearchDiscoveryTest.cpp)
nuvel_add_gtest(PrinterVOTest SOURCES ${pio_dir}/PrinterVOTest.cpp LIBS printerio_types common)
