# LNDP discovery: the packet, the UDP client with a receive deadline and the probe driver.
target_sources(common PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/../source/LNDPDefine.cpp
  ${CMAKE_CURRENT_LIST_DIR}/../source/LNDPSearch.cpp)
