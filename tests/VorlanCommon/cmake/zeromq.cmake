# ZeroMQ endpoints, outbound consoles and the UDP notifier.
set(zmq_test_dir ${CMAKE_CURRENT_LIST_DIR}/..)

nuvel_add_gtest(ZMRequestInfoTest SOURCES ${zmq_test_dir}/ZMRequestInfoTest.cpp LIBS VorlanCommon)
nuvel_add_gtest(ZMAgentBaseTest SOURCES ${zmq_test_dir}/ZMAgentBaseTest.cpp LIBS VorlanCommon)
nuvel_add_gtest(ZMAgentReceiverTest SOURCES ${zmq_test_dir}/ZMAgentReceiverTest.cpp
  LIBS VorlanCommon brokersim NETNS)
nuvel_add_gtest(ZMAgentReplierTest SOURCES ${zmq_test_dir}/ZMAgentReplierTest.cpp
  LIBS VorlanCommon brokersim NETNS)
