# The request framework end to end against the test broker.
set(e2e_dir ${CMAKE_CURRENT_LIST_DIR}/..)
nuvel_add_gtest(FrameworkE2ETest SOURCES ${e2e_dir}/FrameworkTest.cpp
  LIBS vorlan_messaging brokersim NETNS LABELS tsan)
target_include_directories(FrameworkE2ETest PRIVATE ${e2e_dir}/support)
nuvel_add_gtest(QueueDeadlineE2ETest SOURCES ${e2e_dir}/QueueDeadlineTest.cpp
  LIBS vorlan_messaging brokersim NETNS TIMEOUT 120 LABELS slow)
target_include_directories(QueueDeadlineE2ETest PRIVATE ${e2e_dir}/support)
nuvel_add_gtest(ShutdownE2ETest SOURCES ${e2e_dir}/ShutdownTest.cpp
  LIBS vorlan_messaging brokersim NETNS)
target_include_directories(ShutdownE2ETest PRIVATE ${e2e_dir}/support)
