# The agent binary end to end against the test broker and the simulated printer.
set(e2e_dir ${CMAKE_CURRENT_LIST_DIR}/..)
set(agent_e2e_libs brokersim vorlan_messaging HostDatabaseFixture testsupport_printersim)
foreach(test AgentEntry AgentServing)
  nuvel_add_gtest(${test}E2ETest SOURCES ${e2e_dir}/${test}Test.cpp LIBS ${agent_e2e_libs} NETNS)
endforeach()
nuvel_add_gtest(AgentDeadlineE2ETest SOURCES ${e2e_dir}/AgentDeadlineTest.cpp
  LIBS ${agent_e2e_libs} NETNS TIMEOUT 180 LABELS slow)
foreach(test AgentEntryE2ETest AgentServingE2ETest AgentDeadlineE2ETest)
  target_include_directories(${test} PRIVATE ${e2e_dir}/support)
  add_dependencies(${test} VorlanAgent ZPTP printer-sim)
  if(TARGET other-monitor-sim)
    add_dependencies(${test} other-monitor-sim)
  endif()
endforeach()
# The other monitoring program's stand-in holds its lock file from a process of its own.
nuvel_add_gtest(AgentCoordinationE2ETest SOURCES ${e2e_dir}/AgentCoordinationTest.cpp
  LIBS ${agent_e2e_libs} NETNS)
target_include_directories(AgentCoordinationE2ETest PRIVATE ${e2e_dir}/support
  ${CMAKE_SOURCE_DIR}/tests/PrinterLib/support)
add_dependencies(AgentCoordinationE2ETest VorlanAgent ZPTP printer-sim other-monitor-sim)
