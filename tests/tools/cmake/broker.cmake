# The test broker.
nuvel_add_gtest(BrokerSimTest SOURCES ${CMAKE_CURRENT_LIST_DIR}/../broker-sim/BrokerSimTest.cpp
  LIBS brokersim vorlan_messaging NETNS)
add_dependencies(BrokerSimTest broker-sim)
