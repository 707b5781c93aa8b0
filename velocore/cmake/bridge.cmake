# The script object cef.app, its native handler and the external launchers.
add_library(velocore_bridge STATIC
  src/script_extension.cpp src/script_extension.h
  src/script_bridge.cpp src/script_bridge.h
  src/launchers.cpp src/launchers.h)
target_include_directories(velocore_bridge PUBLIC src)
target_link_libraries(velocore_bridge PUBLIC velocore_common velocore_utils Qt6::WebEngineCore)
target_compile_options(velocore_bridge PRIVATE ${VELOCORE_WARNINGS})

if(VELOCORE_BUILD_TESTS)
  # The dispatch table, the request format and the origin check; no display needed.
  add_executable(bridge_unit_tests tests/bridge_unit_test.cpp)
  target_link_libraries(bridge_unit_tests PRIVATE
    velocore_bridge velocore_test_settings GTest::gtest)
  target_compile_options(bridge_unit_tests PRIVATE ${VELOCORE_WARNINGS})
  gtest_discover_tests(bridge_unit_tests TEST_PREFIX bridge_unit.
    PROPERTIES TIMEOUT 60)
endif()

if(VELOCORE_BUILD_TESTS)
  # cef.app as pages see it, in a browser view against loopback servers; needs a display
  # and the fixed loopback ports, so it runs isolated. The cases run in order in one process.
  add_executable(bridge_e2e_tests tests/bridge_e2e_test.cpp)
  target_link_libraries(bridge_e2e_tests PRIVATE
    velocore_bridge velocore_test_settings Qt6::WebEngineWidgets PkgConfig::HTTPLIB GTest::gtest)
  target_compile_options(bridge_e2e_tests PRIVATE ${VELOCORE_WARNINGS})
  add_test(NAME bridge_e2e COMMAND ${VELOCORE_ISOLATED} $<TARGET_FILE:bridge_e2e_tests>)
  set_tests_properties(bridge_e2e PROPERTIES TIMEOUT 180)
endif()

# Round-trip cost of a native call; a program that prints figures, never run by ctest.
# Run: velocore/tests/support/run_isolated.sh build/velocore/bridge_bench [calls]
add_executable(bridge_bench bench/bridge_bench.cpp)
target_link_libraries(bridge_bench PRIVATE
  velocore_bridge velocore_test_settings Qt6::WebEngineWidgets PkgConfig::HTTPLIB)
target_compile_options(bridge_bench PRIVATE ${VELOCORE_WARNINGS})

# cef.app in the real program: guards the wiring in main.cpp.
if(VELOCORE_BUILD_TESTS)
  add_executable(bridge_program_tests tests/bridge_program_test.cpp)
  target_link_libraries(bridge_program_tests PRIVATE
    velocore_bridge velocore_test_settings Qt6::WebEngineWidgets PkgConfig::HTTPLIB GTest::gtest)
  target_compile_definitions(bridge_program_tests PRIVATE
    VELOCORE_E2E="$<TARGET_FILE:velocore_e2e>")
  target_compile_options(bridge_program_tests PRIVATE ${VELOCORE_WARNINGS})
  add_dependencies(bridge_program_tests velocore_e2e)
  add_test(NAME bridge_program COMMAND ${VELOCORE_ISOLATED} $<TARGET_FILE:bridge_program_tests>)
  set_tests_properties(bridge_program PROPERTIES TIMEOUT 180)
endif()
