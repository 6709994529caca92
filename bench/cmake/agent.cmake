# The agent binary through the test broker: round trips, idle memory and idle CPU (scripts/bench
# runs it inside a private network namespace), with the bare ZeroMQ process it is compared to.
nuvel_add_benchmark(AgentBench
  SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/VorlanAgent/AgentBench.cpp
  LIBS brokersim PkgConfig::libzmq)
add_dependencies(AgentBench VorlanAgent BareZmqAgent ZPTP printer-sim)
add_executable(BareZmqAgent ${CMAKE_CURRENT_SOURCE_DIR}/VorlanAgent/BareZmqAgent.cpp)
target_link_libraries(BareZmqAgent PRIVATE PkgConfig::libzmq)
