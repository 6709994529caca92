# Wide string, text joining and formatting, local time, Base64 and thread helpers.
nuvel_add_gtest(NVStringTest SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/NVStringTest.cpp LIBS common)
nuvel_add_gtest(StringUtilTest SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/StringUtilTest.cpp
                LIBS common printerio_types)
nuvel_add_gtest(TimeTest SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/TimeTest.cpp LIBS common)
nuvel_add_gtest(Base64Test SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/Base64Test.cpp LIBS common)
nuvel_add_gtest(UtilityTest SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/UtilityTest.cpp LIBS common)
nuvel_add_gtest(ForcedJoinTest SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/ForcedJoinTest.cpp LIBS common)
nuvel_add_gtest(TruncateTowardZeroTest SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/TruncateTowardZeroTest.cpp LIBS common)
