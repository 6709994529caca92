# Status replies, status JSON, data keys and printer information.
set(status_test_dir ${CMAKE_CURRENT_SOURCE_DIR})
set(status_model_test_dir ${status_test_dir}/PrinterModel/RX-K5300W_Series)

foreach(test IN ITEMS IStatusReplyTest VorlanDataKeyTest PrinterInfoTest)
  nuvel_add_gtest(${test} SOURCES ${status_test_dir}/source/${test}.cpp LIBS printerlib_internal status_record_builder)
  target_include_directories(${test} PRIVATE ${status_test_dir}/support)
endforeach()

foreach(test IN ITEMS StatusReplyK53Test StatusReplyK53StateTest StatusReplyK53LightTest
                      StatusReplyK53JsonTest)
  nuvel_add_gtest(${test} SOURCES ${status_model_test_dir}/${test}.cpp LIBS printerlib_internal status_record_builder)
  target_include_directories(${test} PRIVATE ${status_test_dir}/support)
endforeach()
