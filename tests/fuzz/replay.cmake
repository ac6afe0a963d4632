# Every fuzz harness of tests/fuzz/ is also built with the normal compiler,
# without libFuzzer, around replay_main.cpp, and replays its seeds and its
# regression cases as a test: tests/fuzz/regressions/NAME/ keeps each input
# that ever made harness NAME fail, named for what it found.
file(GLOB VANTREL_FUZZ_HARNESSES CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/tests/fuzz/*_fuzz.cpp)
file(GLOB VANTREL_FUZZ_SUPPORT CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/tests/fuzz/*.cpp)
list(FILTER VANTREL_FUZZ_SUPPORT EXCLUDE REGEX "(_fuzz|replay_main)\\.cpp$")

add_library(vantrel_fuzz_support STATIC ${VANTREL_FUZZ_SUPPORT})
target_link_libraries(vantrel_fuzz_support PUBLIC vantrel_core)

foreach(source ${VANTREL_FUZZ_HARNESSES})
  get_filename_component(harness ${source} NAME_WE)
  string(REGEX REPLACE "_fuzz$" "" name ${harness})
  add_executable(replay_${name} ${source} ${CMAKE_SOURCE_DIR}/tests/fuzz/replay_main.cpp)
  # The support library comes first: its stand-ins for the driver's exits
  # must be the ones linked, not those of the core library.
  target_link_libraries(replay_${name} PRIVATE vantrel_fuzz_support vantrel_core)
  add_test(NAME fuzz_replay_${name}
           COMMAND replay_${name} ${CMAKE_SOURCE_DIR}/tests/fuzz/seeds/${name}
                   ${CMAKE_SOURCE_DIR}/tests/fuzz/regressions/${name})
  set_tests_properties(fuzz_replay_${name} PROPERTIES ENVIRONMENT "ASAN_OPTIONS=detect_leaks=0")
endforeach()
