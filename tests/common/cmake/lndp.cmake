# LNDP discovery: the packet table, and the probe against an in-process responder inside the
# private network.
nuvel_add_gtest(LNDPDefineTest SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/source/LNDPDefineTest.cpp
                LIBS common)
nuvel_add_gtest(LNDPSearchTest SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/source/LNDPSearchTest.cpp
                LIBS common NETNS TIMEOUT 120)
