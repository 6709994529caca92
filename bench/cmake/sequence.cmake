# One poll cycle of the served model's sequence against the simulated printer (scripts/bench
# prepares the printer), next to the same exchanges sent raw.
nuvel_add_benchmark(SequencePollBench
  SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/PrinterLib/SequencePollBench.cpp
  LIBS printerlib_internal printerio)
add_dependencies(SequencePollBench ZPTP printer-sim)
