# Decoding a full status record and building its status JSON.
nuvel_add_benchmark(StatusReplyBench
  SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/PrinterLib/StatusReplyBench.cpp
  LIBS printerlib_internal status_record_builder)
