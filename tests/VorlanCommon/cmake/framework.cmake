# Framework helpers, envelope, parser, runners and log-file renewal.
set(fw_src ${CMAKE_CURRENT_SOURCE_DIR}/source)
set(fw_hdr ${CMAKE_CURRENT_SOURCE_DIR}/header)
nuvel_add_gtest(VorlanPathsTest SOURCES ${fw_src}/VorlanPathsTest.cpp LIBS vorlan_helpers)
nuvel_add_gtest(AgencyUuidTest SOURCES ${fw_src}/AgencyUuidTest.cpp LIBS vorlan_helpers)
nuvel_add_gtest(Utf8ResizeTest SOURCES ${fw_src}/Utf8ResizeTest.cpp LIBS vorlan_helpers)
nuvel_add_gtest(ModelIDTest SOURCES ${fw_src}/ModelIDTest.cpp LIBS vorlan_helpers)
nuvel_add_gtest(VorlanJsonTest SOURCES ${fw_src}/VorlanJsonTest.cpp LIBS vorlan_helpers)
nuvel_add_gtest(VorlanMessageFormatTest SOURCES ${fw_src}/VorlanMessageFormatTest.cpp
  LIBS vorlan_messaging)
nuvel_add_gtest(RequestParserTest SOURCES ${fw_hdr}/RequestParserTest.cpp LIBS vorlan_messaging
  LABELS tsan)
nuvel_add_gtest(RequestRunnerTest SOURCES ${fw_hdr}/RequestRunnerTest.cpp LIBS vorlan_messaging
  LABELS tsan)
nuvel_add_gtest(RequestRunnerCancelTest SOURCES ${fw_hdr}/RequestRunnerCancelTest.cpp
  LIBS vorlan_messaging TIMEOUT 60 LABELS slow)
nuvel_add_gtest(VorlanLogFileUpdaterTest SOURCES ${fw_src}/VorlanLogFileUpdaterTest.cpp
  LIBS vorlan_messaging)
nuvel_add_gtest(AgentRequestPathTest SOURCES ${fw_hdr}/AgentRequestPathTest.cpp
  LIBS vorlan_messaging LABELS tsan)
nuvel_add_gtest(ProcessExitTest SOURCES ${fw_src}/ProcessExitTest.cpp
  LIBS vorlan_messaging vorlan_paths brokersim NETNS)
