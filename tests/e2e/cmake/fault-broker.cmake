# The agent binary end to end with the test broker taken away and sending malformed messages.
set(e2e_dir ${CMAKE_CURRENT_LIST_DIR}/..)
foreach(test BrokerFaultRestart BrokerFaultMalformed)
  nuvel_add_gtest(${test}E2ETest SOURCES ${e2e_dir}/${test}Test.cpp
    LIBS brokersim vorlan_messaging HostDatabaseFixture testsupport_printersim NETNS)
  target_include_directories(${test}E2ETest PRIVATE ${e2e_dir}/support)
  add_dependencies(${test}E2ETest VorlanAgent ZPTP printer-sim)
endforeach()
