# The status-record builder shared by the simulator, the tests and the benchmarks.
nuvel_add_gtest(StatusRecordBuilderTest
  SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/status-record/StatusRecordBuilderTest.cpp
  LIBS status_record_builder)
