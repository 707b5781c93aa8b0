# End-to-end tests of the assembled program: the real velocore_e2e, copied into a program
# folder of its own and driven through its start page on the loopback service.
if(VELOCORE_BUILD_TESTS)
  add_executable(program_e2e_tests tests/program_e2e_test.cpp
    tests/support/program_service.h tests/support/program_portal.h)
  target_link_libraries(program_e2e_tests PRIVATE Qt6::Core GTest::gtest PkgConfig::HTTPLIB
    Threads::Threads)
  target_include_directories(program_e2e_tests PRIVATE tests)
  target_compile_definitions(program_e2e_tests PRIVATE
    VELOCORE_E2E="$<TARGET_FILE:velocore_e2e>"
    APP_STUB_200="$<TARGET_FILE:app_upcheck_200>"
    VELOCORE_PROGRAM_BROWSER_DIR="${CMAKE_CURRENT_SOURCE_DIR}/tests/support/program_browser")
  target_compile_options(program_e2e_tests PRIVATE ${VELOCORE_WARNINGS})
  add_dependencies(program_e2e_tests velocore_e2e app_upcheck_200)
  add_test(NAME program_e2e COMMAND ${VELOCORE_ISOLATED} $<TARGET_FILE:program_e2e_tests>)
  set_tests_properties(program_e2e PROPERTIES TIMEOUT 240)
endif()
