# Wide string, text joining and formatting, local time, Base64 and thread helpers.
set(text_test_dir ${CMAKE_CURRENT_SOURCE_DIR}/source)
nuvel_add_gtest(NVStringTest SOURCES ${text_test_dir}/NVStringTest.cpp LIBS common)
nuvel_add_gtest(StringUtilTest SOURCES ${text_test_dir}/StringUtilTest.cpp
                LIBS common printerio_types)
nuvel_add_gtest(TimeTest SOURCES ${text_test_dir}/TimeTest.cpp LIBS common)
nuvel_add_gtest(Base64Test SOURCES ${text_test_dir}/Base64Test.cpp LIBS common)
nuvel_add_gtest(UtilityTest SOURCES ${text_test_dir}/UtilityTest.cpp LIBS common)
nuvel_add_gtest(ThreadStopTest SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/04unix/ThreadStopTest.cpp
                LIBS common)
nuvel_add_gtest(TruncateTowardZeroTest
                SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/header/TruncateTowardZeroTest.cpp LIBS common)
