# Sending a bid to the e-procurement portal in an external browser driven over a DevTools pipe.
add_library(velocore_portal STATIC
  src/devtools_pipe.cpp src/devtools_pipe.h
  src/portal_automation.cpp src/portal_automation.h)
target_include_directories(velocore_portal PUBLIC src)
target_link_libraries(velocore_portal PUBLIC velocore_common velocore_utils Qt6::Core)
target_compile_options(velocore_portal PRIVATE ${VELOCORE_WARNINGS})

# Time from the call to the navigation being sent (a program that prints figures).
add_executable(portal_bench bench/portal_bench.cpp)
target_link_libraries(portal_bench PRIVATE velocore_portal velocore_test_settings)
target_compile_definitions(portal_bench PRIVATE
  VELOCORE_PORTAL_SUPPORT_DIR="${CMAKE_CURRENT_SOURCE_DIR}/tests/support")
target_include_directories(portal_bench PRIVATE tests)
target_compile_options(portal_bench PRIVATE ${VELOCORE_WARNINGS})

if(VELOCORE_BUILD_TESTS)
  # A stand-in browser that answers the pipe in awkward ways.
  add_executable(portal_fake_devtools tests/support/portal_fake_devtools.cpp)
  target_link_libraries(portal_fake_devtools PRIVATE Qt6::Core)
  target_compile_options(portal_fake_devtools PRIVATE ${VELOCORE_WARNINGS})

  # The address, the bid-number part, the pipe's framing and a browser that cannot be used:
  # no display needed.
  add_executable(portal_automation_tests tests/portal_automation_test.cpp)
  add_dependencies(portal_automation_tests portal_fake_devtools)
  target_link_libraries(portal_automation_tests PRIVATE
    velocore_portal velocore_test_settings GTest::gtest_main)
  target_compile_definitions(portal_automation_tests PRIVATE
    VELOCORE_PORTAL_SUPPORT_DIR="${CMAKE_CURRENT_SOURCE_DIR}/tests/support"
    VELOCORE_PORTAL_FAKE_DEVTOOLS="$<TARGET_FILE:portal_fake_devtools>")
  target_compile_options(portal_automation_tests PRIVATE ${VELOCORE_WARNINGS})
  gtest_discover_tests(portal_automation_tests TEST_PREFIX portal. PROPERTIES TIMEOUT 60)

  # Real headless Chromium against a fake portal, in a private network namespace.
  add_executable(portal_e2e_tests tests/portal_e2e_test.cpp)
  target_include_directories(portal_e2e_tests PRIVATE tests)
  target_link_libraries(portal_e2e_tests PRIVATE
    velocore_portal velocore_test_settings Qt6::Widgets GTest::gtest)
  target_compile_definitions(portal_e2e_tests PRIVATE
    VELOCORE_PORTAL_SUPPORT_DIR="${CMAKE_CURRENT_SOURCE_DIR}/tests/support")
  target_compile_options(portal_e2e_tests PRIVATE ${VELOCORE_WARNINGS})
  add_test(NAME portal.e2e COMMAND ${VELOCORE_ISOLATED} $<TARGET_FILE:portal_e2e_tests>)
  set_tests_properties(portal.e2e PROPERTIES TIMEOUT 240)
endif()
