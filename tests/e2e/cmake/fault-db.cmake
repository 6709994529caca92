# The agent binary against a host database taken away and given back, and against standard
# input closed while requests are queued.
set(e2e_dir ${CMAKE_CURRENT_LIST_DIR}/..)
foreach(test DatabaseFault InputFault)
  nuvel_add_gtest(${test}E2ETest SOURCES ${e2e_dir}/${test}Test.cpp
    LIBS brokersim vorlan_messaging HostDatabaseFixture testsupport_printersim NETNS TIMEOUT 240)
  target_include_directories(${test}E2ETest PRIVATE ${e2e_dir}/support)
  add_dependencies(${test}E2ETest VorlanAgent ZPTP printer-sim)
endforeach()
