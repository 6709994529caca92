# Building the served model's commands and matching their answers.
nuvel_add_benchmark(PrclCommandBench
  SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/PrinterLib/PrclCommandBench.cpp
  LIBS printerlib_internal)
