# Printer command definitions and the served model's command set.
nuvel_add_gtest(PrclDefineObjectTest
  SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/source/PrclDefineObjectTest.cpp
  LIBS printerlib_internal)
nuvel_add_gtest(PrclCommandSetK53Test
  SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/PrinterModel/RX-K5300W_Series/PrclCommandSetK53Test.cpp
  LIBS printerlib_internal)
# Replaces the global operator new to fail one allocation: kept in an executable of its own.
nuvel_add_gtest(PrclCommandFactoryTest
  SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/PrinterModel/RX-K5300W_Series/PrclCommandFactoryTest.cpp
  LIBS printerlib_internal)
