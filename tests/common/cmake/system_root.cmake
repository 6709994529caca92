nuvel_add_gtest(SystemRootTest SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/source/SystemRootTest.cpp LIBS common)
