# The status sheet: item conversion and gathering alone, and the served model's categories read
# from the simulated printer through the printer I/O facade.
nuvel_add_gtest(StatusSheetTest
  SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/source/StatusSheetTest.cpp
  LIBS printerlib_internal printerio)

nuvel_add_gtest(StatusSheetK53Test
  SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/PrinterModel/RX-K5300W_Series/StatusSheetK53Test.cpp
  LIBS printerlib_internal testsupport_printersim
  TIMEOUT 120)
