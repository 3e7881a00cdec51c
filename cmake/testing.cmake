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
  # The cases are named after their `name` field; the raw bytes of the parameter stay out of the test names.
  gtest_discover_tests(${name} DISCOVERY_MODE PRE_TEST NO_PRETTY_VALUES PROPERTIES ${props})
endfunction()
