# ZeroMQ endpoints, outbound consoles and the UDP notifier.
if(NOT TARGET PkgConfig::libzmq)
  pkg_check_modules(libzmq REQUIRED IMPORTED_TARGET GLOBAL libzmq)
endif()
target_sources(VorlanCommon PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/../ZeroMQ/ZMAgentBase.cpp
  ${CMAKE_CURRENT_LIST_DIR}/../ZeroMQ/ZMAgentPublisher.cpp
  ${CMAKE_CURRENT_LIST_DIR}/../ZeroMQ/ZMAgentReceiver.cpp
  ${CMAKE_CURRENT_LIST_DIR}/../ZeroMQ/ZMAgentReplier.cpp
  ${CMAKE_CURRENT_LIST_DIR}/../ZeroMQ/ZMCommon.cpp
  ${CMAKE_CURRENT_LIST_DIR}/../ZeroMQ/ZMQ_Context.cpp
  ${CMAKE_CURRENT_LIST_DIR}/../ZeroMQ/ZMRequestInfo.cpp
  ${CMAKE_CURRENT_LIST_DIR}/../source/UDPSender.cpp
  ${CMAKE_CURRENT_LIST_DIR}/../source/VorlanConsole.cpp
)
target_include_directories(VorlanCommon PUBLIC ${CMAKE_CURRENT_SOURCE_DIR}/ZeroMQ)
target_link_libraries(VorlanCommon PUBLIC
  common PkgConfig::libzmq Boost::headers Boost::thread Boost::system Threads::Threads)
