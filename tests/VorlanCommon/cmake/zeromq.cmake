# ZeroMQ endpoints, outbound consoles and the UDP notifier.
set(zmq_test_dir ${CMAKE_CURRENT_LIST_DIR}/../ZeroMQ)
set(console_test_dir ${CMAKE_CURRENT_LIST_DIR}/../source)

nuvel_add_gtest(ZMRequestInfoTest SOURCES ${zmq_test_dir}/ZMRequestInfoTest.cpp LIBS vorlan_messaging)
nuvel_add_gtest(ZMAgentBaseTest SOURCES ${zmq_test_dir}/ZMAgentBaseTest.cpp LIBS vorlan_messaging)
nuvel_add_gtest(ZMAgentReceiverTest SOURCES ${zmq_test_dir}/ZMAgentReceiverTest.cpp
  LIBS vorlan_messaging brokersim NETNS LABELS tsan)
nuvel_add_gtest(ZMAgentReplierTest SOURCES ${zmq_test_dir}/ZMAgentReplierTest.cpp
  LIBS vorlan_messaging brokersim NETNS LABELS tsan)
nuvel_add_gtest(ZMAgentPublisherTest SOURCES ${zmq_test_dir}/ZMAgentPublisherTest.cpp
  LIBS vorlan_messaging brokersim NETNS LABELS tsan)
nuvel_add_gtest(ConsoleTest SOURCES ${console_test_dir}/ConsoleTest.cpp LIBS vorlan_messaging
  LABELS tsan)
nuvel_add_gtest(VorlanConsoleTest SOURCES ${console_test_dir}/VorlanConsoleTest.cpp
  LIBS vorlan_messaging brokersim NETNS LABELS tsan)
nuvel_add_gtest(UDPSenderTest SOURCES ${console_test_dir}/UDPSenderTest.cpp
  LIBS vorlan_messaging NETNS)
add_executable(ZMContextChild ${zmq_test_dir}/ZMContextChild.cpp)
target_link_libraries(ZMContextChild PRIVATE vorlan_messaging)
set_target_properties(ZMContextChild PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests/bin)
nuvel_add_gtest(ZMQ_ContextTest SOURCES ${zmq_test_dir}/ZMQ_ContextTest.cpp
  LIBS vorlan_messaging brokersim NETNS)
add_dependencies(ZMQ_ContextTest ZMContextChild)
