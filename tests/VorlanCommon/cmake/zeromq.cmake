# ZeroMQ endpoints, outbound consoles and the UDP notifier.
set(zmq_test_dir ${CMAKE_CURRENT_LIST_DIR}/..)

nuvel_add_gtest(ZMRequestInfoTest SOURCES ${zmq_test_dir}/ZMRequestInfoTest.cpp LIBS VorlanCommon)
nuvel_add_gtest(ZMAgentBaseTest SOURCES ${zmq_test_dir}/ZMAgentBaseTest.cpp LIBS VorlanCommon)
nuvel_add_gtest(ZMAgentReceiverTest SOURCES ${zmq_test_dir}/ZMAgentReceiverTest.cpp
  LIBS VorlanCommon brokersim NETNS LABELS tsan)
nuvel_add_gtest(ZMAgentReplierTest SOURCES ${zmq_test_dir}/ZMAgentReplierTest.cpp
  LIBS VorlanCommon brokersim NETNS LABELS tsan)
nuvel_add_gtest(ZMAgentPublisherTest SOURCES ${zmq_test_dir}/ZMAgentPublisherTest.cpp
  LIBS VorlanCommon brokersim NETNS LABELS tsan)
nuvel_add_gtest(ConsoleTest SOURCES ${zmq_test_dir}/ConsoleTest.cpp LIBS VorlanCommon LABELS tsan)
nuvel_add_gtest(VorlanConsoleTest SOURCES ${zmq_test_dir}/VorlanConsoleTest.cpp
  LIBS VorlanCommon brokersim NETNS LABELS tsan)
nuvel_add_gtest(UDPSenderTest SOURCES ${zmq_test_dir}/UDPSenderTest.cpp LIBS VorlanCommon NETNS)
add_executable(ZMContextChild ${zmq_test_dir}/ZMContextChild.cpp)
target_link_libraries(ZMContextChild PRIVATE VorlanCommon)
set_target_properties(ZMContextChild PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests/bin)
nuvel_add_gtest(ZMQ_ContextTest SOURCES ${zmq_test_dir}/ZMQ_ContextTest.cpp
  LIBS VorlanCommon brokersim NETNS)
add_dependencies(ZMQ_ContextTest ZMContextChild)
