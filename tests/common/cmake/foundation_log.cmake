nuvel_add_gtest(LoggerTest SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/04unix/LoggerTest.cpp LIBS common)
nuvel_add_gtest(WriteAllTest SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/04unix/WriteAllTest.cpp LIBS common)

# Only the shared-pointer factory case needs ZeroMQ.
nuvel_add_gtest(LockedMapImplTest SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/header/LockedMapImplTest.cpp
                LIBS common PkgConfig::libzmq)
