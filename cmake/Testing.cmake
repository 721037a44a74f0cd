# tintwell_add_test(<name> SOURCES ... [LIBS ...] [LABELS unit|gui|net|slow ...] [TIMEOUT s])
# One GoogleTest executable; its cases are discovered when CTest runs, so each case is reported.
function(tintwell_add_test name)
  cmake_parse_arguments(ARG "" "TIMEOUT" "SOURCES;LIBS;LABELS" ${ARGN})
  if(NOT ARG_LABELS)
    set(ARG_LABELS unit)
  endif()
  if(NOT ARG_TIMEOUT)
    set(ARG_TIMEOUT 120)
  endif()
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE ${ARG_LIBS} GTest::gtest GTest::gmock GTest::gtest_main)
  if(WIN32)
    target_compile_options(${name} PRIVATE -include ${PROJECT_SOURCE_DIR}/tests/windows/posix_env.h)
    if(NOT TARGET tw_test_crash_exit)
      add_library(tw_test_crash_exit OBJECT ${PROJECT_SOURCE_DIR}/tests/windows/crash_exit.cpp)
    endif()
    target_link_libraries(${name} PRIVATE tw_test_crash_exit)
  endif()
  if(CMAKE_CROSSCOMPILING)
    # Under the emulator (Wine) every process start costs: one test per program, which reports its cases.
    add_test(NAME ${name} COMMAND ${name} --gtest_brief=1 --gtest_color=no)
    set_tests_properties(${name} PROPERTIES LABELS "${ARG_LABELS}" TIMEOUT 900)
    return()
  endif()
  gtest_discover_tests(${name}
    DISCOVERY_MODE PRE_TEST
    DISCOVERY_TIMEOUT 60
    PROPERTIES LABELS "${ARG_LABELS}" TIMEOUT ${ARG_TIMEOUT})
endfunction()

# tintwell_add_fuzzer(<name> SOURCES ... [LIBS ...]): a libFuzzer target (fuzz preset, clang).
function(tintwell_add_fuzzer name)
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE ${ARG_LIBS})
  target_link_options(${name} PRIVATE -fsanitize=fuzzer,address,undefined)
endfunction()
