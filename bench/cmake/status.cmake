# Decoding a full status record and building its status JSON.
nuvel_add_benchmark(StatusReplyBench
  SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/PrinterLib/StatusReplyBench.cpp
  LIBS PrinterLib)
target_include_directories(StatusReplyBench PRIVATE ${CMAKE_SOURCE_DIR}/tests/support)
