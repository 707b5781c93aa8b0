# The demo service (pages in demo/pages), its tests, the demo smoke check and the start-up
# benchmark. Paths are relative to velocore/.

set(VELOCORE_DEMO_DIR ${CMAKE_CURRENT_SOURCE_DIR}/../demo)

add_library(velocore_demo_site STATIC ../demo/demo_site.cpp ../demo/demo_site.h)
target_include_directories(velocore_demo_site PUBLIC ../demo)
target_link_libraries(velocore_demo_site PUBLIC PkgConfig::HTTPLIB Threads::Threads)
target_compile_options(velocore_demo_site PRIVATE ${VELOCORE_WARNINGS})

# A helper, not a deliverable: it stays out of the program folder.
add_executable(velocore_demo_service ../demo/demo_service.cpp)
target_link_libraries(velocore_demo_service PRIVATE velocore_demo_site)
target_compile_definitions(velocore_demo_service PRIVATE DEMO_PAGES_DIR="${VELOCORE_DEMO_DIR}/pages")
target_compile_options(velocore_demo_service PRIVATE ${VELOCORE_WARNINGS})
set_target_properties(velocore_demo_service PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/demo)

# Start-up benchmark: the end-to-end variant of the program against Debian's Chromium.
add_executable(velocore_startup_bench bench/startup_bench.cpp)
target_link_libraries(velocore_startup_bench PRIVATE PkgConfig::HTTPLIB Threads::Threads)
target_compile_options(velocore_startup_bench PRIVATE ${VELOCORE_WARNINGS})
set_target_properties(velocore_startup_bench PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR}/bench)
if(TARGET velocore_e2e)
  target_compile_definitions(velocore_startup_bench PRIVATE
    BENCH_PROGRAM="$<TARGET_FILE:velocore_e2e>" BENCH_UPCHECK="$<TARGET_FILE:upcheck>")
  add_dependencies(velocore_startup_bench velocore_e2e upcheck)
endif()
target_compile_definitions(velocore_startup_bench PRIVATE
  BENCH_ISOLATED="${CMAKE_CURRENT_SOURCE_DIR}/tests/support/run_isolated.sh")

if(VELOCORE_BUILD_TESTS)
  add_executable(velocore_demo_tests tests/demo_service_test.cpp)
  target_link_libraries(velocore_demo_tests PRIVATE velocore_demo_site GTest::gtest_main)
  target_compile_definitions(velocore_demo_tests PRIVATE DEMO_PAGES_DIR="${VELOCORE_DEMO_DIR}/pages")
  target_compile_options(velocore_demo_tests PRIVATE ${VELOCORE_WARNINGS})
  set_target_properties(velocore_demo_tests PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR})
  gtest_discover_tests(velocore_demo_tests TEST_PREFIX demo_service. PROPERTIES TIMEOUT 60)

  # The demo script's smoke check with the already-built end-to-end variant (its service
  # host is 127.0.0.1:8470, free inside the isolated network namespace).
  if(TARGET velocore_e2e)
    set(demo_smoke_command ${VELOCORE_ISOLATED} ${PROJECT_SOURCE_DIR}/scripts/run-demo.sh
      --prebuilt $<TARGET_FILE:velocore_e2e> --upcheck $<TARGET_FILE:upcheck>
      --service $<TARGET_FILE:velocore_demo_service> --port 8470 --portal-host www.g2b.test:8472)
    add_test(NAME demo_smoke COMMAND ${demo_smoke_command})
    set_tests_properties(demo_smoke PROPERTIES TIMEOUT 120 ENVIRONMENT "VELOCORE_DEMO_SMOKE=1")
    # Another version on the service: the stand-in updater starts and the program ends.
    add_test(NAME demo_smoke_update COMMAND ${demo_smoke_command})
    set_tests_properties(demo_smoke_update PROPERTIES TIMEOUT 120
      ENVIRONMENT "VELOCORE_DEMO_SMOKE=1;VELOCORE_DEMO_UPDATE=1")
    # The cef.app page in the program: meaningful once the program installs the extension.
    if(TARGET velocore_bridge)
      add_test(NAME demo_smoke_bridge COMMAND ${demo_smoke_command})
      set_tests_properties(demo_smoke_bridge PROPERTIES TIMEOUT 120
        ENVIRONMENT "VELOCORE_DEMO_SMOKE=1;VELOCORE_DEMO_SMOKE_BRIDGE=1")
    endif()
  endif()
endif()
