# Printer I/O tests. They drive the real library against a scripted test plug-in, built as a
# bundle like the real one.
set(pio_dir ${CMAKE_CURRENT_SOURCE_DIR})
set(test_bundle ${CMAKE_BINARY_DIR}/tests/plugins/TestPort.plugin)

add_library(TestPortPlugin MODULE ${pio_dir}/plugin/TestPortPlugin.cpp ${pio_dir}/plugin/AbiCheck.c)
set_source_files_properties(${pio_dir}/plugin/AbiCheck.c PROPERTIES COMPILE_OPTIONS "-std=c11;-pedantic;-Werror")
target_link_libraries(TestPortPlugin PRIVATE printerio_abi printerio_types Threads::Threads)
target_include_directories(TestPortPlugin PRIVATE ${pio_dir}/plugin)
set_target_properties(TestPortPlugin PROPERTIES
  PREFIX "" SUFFIX "" OUTPUT_NAME TestPort
  CXX_VISIBILITY_PRESET hidden
  LIBRARY_OUTPUT_DIRECTORY ${test_bundle}/Contents/Linux)
configure_file(${pio_dir}/plugin/Info.plist.in ${test_bundle}/Contents/Info.plist COPYONLY)

function(printer_io_test name)
  nuvel_add_gtest(${name} SOURCES ${ARGN} LIBS printerio_internal ${CMAKE_DL_LIBS} TIMEOUT 120)
  target_include_directories(${name} PRIVATE ${pio_dir}/plugin ${pio_dir}/support)
  target_compile_definitions(${name} PRIVATE
    TEST_PORT_BUNDLE="${test_bundle}"
    TEST_PORT_LIBRARY="${test_bundle}/Contents/Linux/TestPort")
  add_dependencies(${name} TestPortPlugin)
endfunction()

printer_io_test(ConvertSNMPTest ${pio_dir}/SNMP/ConvertSNMPTest.cpp)
printer_io_test(IOSettingsTest ${pio_dir}/source/IOSettingsTest.cpp)
printer_io_test(CommandFramingTest ${pio_dir}/02mac/CommandFramingTest.cpp)
printer_io_test(XPluginTest ${pio_dir}/02mac/XPluginTest.cpp)
printer_io_test(IOHandlerTest ${pio_dir}/02mac/IOHandlerTest.cpp)
printer_io_test(SimulationModeTest ${pio_dir}/02mac/SimulationModeTest.cpp)
printer_io_test(IPrinterLibraryTest ${pio_dir}/02mac/IPrinterLibraryTest.cpp)
printer_io_test(PrinterIOFacadeTest ${pio_dir}/source/PrinterIOFacadeTest.cpp)
printer_io_test(SearchedPrinterStoreTest ${pio_dir}/02mac/SearchedPrinterStoreTest.cpp)
printer_io_test(MissingStoreTest ${pio_dir}/02mac/MissingStoreTest.cpp)
printer_io_test(NoPluginTest ${pio_dir}/02mac/NoPluginTest.cpp)
add_executable(StartDirGoneProbe ${pio_dir}/02mac/StartDirGoneProbe.cpp)
target_link_libraries(StartDirGoneProbe PRIVATE printerio_internal)
printer_io_test(StartDirGoneTest ${pio_dir}/02mac/StartDirGoneTest.cpp)
target_compile_definitions(StartDirGoneTest PRIVATE
  START_DIR_GONE_PROBE="$<TARGET_FILE:StartDirGoneProbe>")
add_dependencies(StartDirGoneTest StartDirGoneProbe)
printer_io_test(UsbBusyTest ${pio_dir}/02mac/USB/UsbBusyTest.cpp)
set_property(TEST UsbBusyTest APPEND PROPERTY ENVIRONMENT "NUVEL_USB_VENDOR_ID=0x1234")
printer_io_test(UsbBadVendorTest ${pio_dir}/02mac/USB/UsbBadVendorTest.cpp)
set_property(TEST UsbBadVendorTest APPEND PROPERTY ENVIRONMENT "NUVEL_USB_VENDOR_ID=12345")
printer_io_test(SnmpSettingsTest ${pio_dir}/SNMP/SnmpSettingsTest.cpp)
set_property(TEST SnmpSettingsTest APPEND PROPERTY ENVIRONMENT
  "NUVEL_SNMP_ENTERPRISE=99999;NUVEL_SNMP_COMMUNITY=abc")
