# The test broker.
nuvel_add_gtest(BrokerSimTest SOURCES ${CMAKE_CURRENT_LIST_DIR}/../BrokerSimTest.cpp
  LIBS brokersim VorlanCommon NETNS)
add_dependencies(BrokerSimTest broker-sim)
