nuvel_add_gtest(PIOErrTest SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/types/PIOErrTest.cpp LIBS printerio_types)
nuvel_add_gtest(CommandVOTest SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/types/CommandVOTest.cpp LIBS printerio_types)
