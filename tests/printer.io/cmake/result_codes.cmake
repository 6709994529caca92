nuvel_add_gtest(PIOErrTest SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/PIOErrTest.cpp LIBS printerio_types)
nuvel_add_gtest(CommandVOTest SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/CommandVOTest.cpp LIBS printerio_types)
