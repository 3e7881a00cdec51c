include(GoogleTest)

# vlmr_add_test(<name> SOURCES ... LIBS ... [LABELS ...] [LOCK <resource>])
# Builds one GoogleTest program and registers each of its tests with CTest.
function(vlmr_add_test name)
  cmake_parse_arguments(T "" "LOCK" "SOURCES;LIBS;LABELS" ${ARGN})
  if(NOT T_LABELS)
    set(T_LABELS unit)
  endif()
  add_executable(${name} ${T_SOURCES})
  target_link_libraries(${name} PRIVATE ${T_LIBS} vlmr_test_support GTest::gmock GTest::gtest_main vlmr_warnings)
  set(props LABELS "${T_LABELS}")
  if(T_LOCK)
    list(APPEND props RESOURCE_LOCK ${T_LOCK})
  endif()
  if(WIN32)
    # Under Wine every process start costs a good part of a second: the whole program is one CTest test,
    # and GoogleTest's own summary names the failing cases.
    add_test(NAME ${name} COMMAND ${name} --gtest_brief=1)
    set_tests_properties(${name} PROPERTIES ${props})
  else()
    # The cases are named after their `name` field; the raw bytes of the parameter stay out of the test names.
    gtest_discover_tests(${name} DISCOVERY_MODE PRE_TEST NO_PRETTY_VALUES PROPERTIES ${props})
  endif()
endfunction()

# The test sources that need a Linux stand-in, which the Windows build leaves out (they run on Linux):
# - the stand-in simulator, which talks to its client over a Unix-domain socket (no simulator link on
#   Windows yet): they include it, or a fixture that starts it;
# - the registry's text store (on Windows the registry is the system's; tests/platform/windows reads it).
set(VLMR_LINUX_STAND_IN_PATTERN
  "#include \"(simulator/|support/simconnect_support\\.h|(traffic/)?(engine_harness|engine_fixture|live_fixture)\\.h|run_fixture\\.h|platform/system/registry_store\\.h)")
function(vlmr_drop_linux_stand_in_sources out)
  set(kept "")
  foreach(source ${ARGN})
    file(STRINGS ${source} hits REGEX "${VLMR_LINUX_STAND_IN_PATTERN}")
    if(NOT hits)
      list(APPEND kept ${source})
    endif()
  endforeach()
  set(${out} ${kept} PARENT_SCOPE)
endfunction()
