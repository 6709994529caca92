# Framework helpers, envelope, parser, runners and log-file renewal.
set(fw ${CMAKE_CURRENT_SOURCE_DIR})
nuvel_add_gtest(VorlanPathsTest SOURCES ${fw}/VorlanPathsTest.cpp LIBS VorlanCommon)
nuvel_add_gtest(AgencyUuidTest SOURCES ${fw}/AgencyUuidTest.cpp LIBS VorlanCommon)
nuvel_add_gtest(VorlanTextTest SOURCES ${fw}/VorlanTextTest.cpp LIBS VorlanCommon)
nuvel_add_gtest(VorlanJsonTest SOURCES ${fw}/VorlanJsonTest.cpp LIBS VorlanCommon)
nuvel_add_gtest(VorlanMessageFormatTest SOURCES ${fw}/VorlanMessageFormatTest.cpp LIBS VorlanCommon)
nuvel_add_gtest(RequestParserTest SOURCES ${fw}/RequestParserTest.cpp LIBS VorlanCommon
  LABELS tsan)
nuvel_add_gtest(RequestRunnerTest SOURCES ${fw}/RequestRunnerTest.cpp LIBS VorlanCommon
  LABELS tsan)
nuvel_add_gtest(RequestRunnerCancelTest SOURCES ${fw}/RequestRunnerCancelTest.cpp LIBS VorlanCommon
  TIMEOUT 60 LABELS slow)
nuvel_add_gtest(VorlanLogFileUpdaterTest SOURCES ${fw}/VorlanLogFileUpdaterTest.cpp LIBS VorlanCommon)
nuvel_add_gtest(AgentRequestPathTest SOURCES ${fw}/AgentRequestPathTest.cpp LIBS VorlanCommon
  LABELS tsan)
nuvel_add_gtest(ProcessExitTest SOURCES ${fw}/ProcessExitTest.cpp LIBS VorlanCommon brokersim NETNS)
