# The status object over generated replies, pinned byte for byte.
nuvel_add_gtest(StatusReplyK53JsonVariedTest
  SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/PrinterModel/RX-K5300W_Series/StatusReplyK53JsonVariedTest.cpp
  LIBS printerlib_internal status_record_builder)
target_include_directories(StatusReplyK53JsonVariedTest PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/support)
