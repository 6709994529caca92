# nuvel_add_gtest(<name> SOURCES <files...> [LIBS <targets...>] [NETNS] [TIMEOUT <s>] [LABELS <l...>])
#
# Builds one GoogleTest executable and registers it with CTest. Each test gets a
# private system root (NUVEL_ROOT) under the build tree, emptied before it runs, and
# CUPS_SERVER=<its NUVEL_ROOT>/no-scheduler.sock unless it sets its own.
# NETNS runs it inside a fresh private network namespace (tests/support/netns-run),
# required for anything that binds the fixed ports or sends UDP.
function(nuvel_add_gtest name)
  cmake_parse_arguments(T "NETNS" "TIMEOUT" "SOURCES;LIBS;LABELS" ${ARGN})
  add_executable(${name} ${T_SOURCES})
  target_link_libraries(${name} PRIVATE ${T_LIBS} GTest::gmock GTest::gtest GTest::gtest_main Threads::Threads)
  target_include_directories(${name} PRIVATE ${CMAKE_SOURCE_DIR}/tests/support)
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests/bin)

  set(root ${CMAKE_BINARY_DIR}/test-root/${name})
  set(netns)
  if(T_NETNS)
    set(netns ${CMAKE_SOURCE_DIR}/tests/support/netns-run)
  endif()
  add_test(NAME ${name} COMMAND ${CMAKE_SOURCE_DIR}/tests/support/test-run ${root} ${netns}
    $<TARGET_FILE:${name}>)
  if(NOT T_TIMEOUT)
    set(T_TIMEOUT 300)
  endif()
  # libcups never reaches the machine's own scheduler: CUPS_SERVER names a socket nobody
  # listens on. A test with a scheduler of its own sets CUPS_SERVER itself (later entries of
  # ENVIRONMENT, or setenv in the test, take precedence).
  set(env "NUVEL_ROOT=${root};NUVEL_BIN_DIR=${NUVEL_BIN_DIR};NUVEL_SOURCE_DIR=${CMAKE_SOURCE_DIR}"
          "CUPS_SERVER=${root}/no-scheduler.sock")
  if(NUVEL_TSAN_OPTIONS)
    list(APPEND env "TSAN_OPTIONS=${NUVEL_TSAN_OPTIONS}")
  endif()
  set_tests_properties(${name} PROPERTIES
    ENVIRONMENT "${env}"
    TIMEOUT ${T_TIMEOUT}
    SKIP_RETURN_CODE 77
    LABELS "${T_LABELS}")
endfunction()

# nuvel_add_benchmark(<name> SOURCES <files...> [LIBS <targets...>])
function(nuvel_add_benchmark name)
  cmake_parse_arguments(B "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${B_SOURCES})
  target_link_libraries(${name} PRIVATE ${B_LIBS} benchmark::benchmark Threads::Threads)
endfunction()
