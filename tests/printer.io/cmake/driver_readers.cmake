# The driver-side readers. Programs that read the driver parameter list find it beside their
# executable, so each gets a folder of its own with its fixture copied in.
set(driver_test_dir ${CMAKE_SOURCE_DIR}/tests/printer.io/02mac/ForDriver)

# driver_reader_test(<name> <RDAInfo fixture or NONE> <sources...>)
function(driver_reader_test name info)
  nuvel_add_gtest(${name} SOURCES ${ARGN} LIBS printerio_internal Boost::filesystem ${CMAKE_DL_LIBS}
    TIMEOUT 120 ${driver_test_options})
  target_include_directories(${name} PRIVATE ${driver_test_dir})
  set(folder ${CMAKE_BINARY_DIR}/tests/bin/${name})
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${folder})
  if(NOT info STREQUAL "NONE")
    add_custom_command(TARGET ${name} POST_BUILD
      COMMAND ${CMAKE_COMMAND} -E copy ${driver_test_dir}/fixtures/${info} ${folder}/RDAInfo.plist)
  endif()
endfunction()

set(driver_test_options NETNS)
driver_reader_test(DriverPpdTest RDAInfo.plist ${driver_test_dir}/DriverPpdTest.cpp)
set(driver_test_options)
driver_reader_test(RDAParameterNoInfoTest NONE ${driver_test_dir}/RDAParameterNoInfoTest.cpp)
driver_reader_test(RDAParameterEmptyTest RDAInfoEmpty.plist
  ${driver_test_dir}/RDAParameterEmptyTest.cpp)

set(driver_test_options LABELS tsan)
driver_reader_test(RDAParameterTest RDAInfo.plist ${driver_test_dir}/RDAParameterTest.cpp)
set(driver_test_options)
set_property(TEST RDAParameterTest APPEND PROPERTY ENVIRONMENT "LC_ALL=;LC_MESSAGES=;LANG=de_DE.UTF-8")
driver_reader_test(RDAParameterLocaleCTest RDAInfo.plist
  ${driver_test_dir}/RDAParameterLocaleCTest.cpp)
set_property(TEST RDAParameterLocaleCTest APPEND PROPERTY ENVIRONMENT "LC_ALL=;LC_MESSAGES=;LANG=C")

driver_reader_test(PrinterIDConverterTest NONE ${driver_test_dir}/PrinterIDConverterTest.cpp)
add_dependencies(PrinterIDConverterTest fake-kno-support fake-kno-support-no-symbol)

# A private scheduler of its own (tests/support/private-cupsd); needs root, skipped otherwise.
driver_reader_test(PrintQueueTest RDAInfo.plist ${driver_test_dir}/PrintQueueTest.cpp)
add_dependencies(PrintQueueTest fake-kno-support)
