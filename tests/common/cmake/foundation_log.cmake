nuvel_add_gtest(LoggerTest SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/LoggerTest.cpp LIBS common)

# Only the shared-pointer factory case needs ZeroMQ.
nuvel_add_gtest(LockedMapImplTest SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/LockedMapImplTest.cpp
                LIBS common PkgConfig::libzmq)
nuvel_add_gtest(WriteAllTest SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/WriteAllTest.cpp LIBS common)
