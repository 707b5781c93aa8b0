# Start-up, the update gate and the browser host: the program `velocore` and its end-to-end
# variant `velocore_e2e` (loopback hosts, test hooks for message boxes).
add_library(velocore_app STATIC
  src/application.cpp src/application.h
  src/browser_host.cpp src/browser_host.h
  src/command_line.cpp src/command_line.h
  src/main_form.cpp src/main_form.h
  src/update_gate.cpp src/update_gate.h)
target_include_directories(velocore_app PUBLIC src)
target_link_libraries(velocore_app PUBLIC velocore_utils velocore_common Qt6::WebEngineWidgets
  velocore_skin velocore_bridge velocore_downloads velocore_portal ${CMAKE_DL_LIBS})
set_target_properties(velocore_app PROPERTIES AUTOMOC ON)
target_compile_options(velocore_app PRIVATE ${VELOCORE_WARNINGS})

add_executable(velocore src/main.cpp)
target_link_libraries(velocore PRIVATE velocore_app velocore_downloads velocore_save_dialog
  velocore_settings)
target_compile_options(velocore PRIVATE ${VELOCORE_WARNINGS})
set_target_properties(velocore PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${VELOCORE_PROGRAM_DIR})

# Same program on loopback hosts; the hooks only exist in this variant.
add_executable(velocore_e2e src/main.cpp tests/support/app_e2e_hooks.cpp)
# Its save dialog is answered from the test's environment.
target_link_libraries(velocore_e2e PRIVATE velocore_app velocore_downloads velocore_scripted_save_dialog
  velocore_test_settings)
target_compile_options(velocore_e2e PRIVATE ${VELOCORE_WARNINGS})
set_target_properties(velocore_e2e PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR})

if(VELOCORE_BUILD_TESTS)
  # Stand-in update-check libraries: VersionCmp answering 200, 201 or 400, or no export.
  set(app_stub_dir ${CMAKE_CURRENT_BINARY_DIR}/app_test_libs)
  foreach(stub 200 201 400 noexport)
    add_library(app_upcheck_${stub} SHARED tests/support/app_upcheck_stub.c)
    if(NOT stub STREQUAL "noexport")
      target_compile_definitions(app_upcheck_${stub} PRIVATE STUB_CODE=${stub})
    endif()
    set_target_properties(app_upcheck_${stub} PROPERTIES
      LIBRARY_OUTPUT_DIRECTORY ${app_stub_dir} C_VISIBILITY_PRESET hidden)
    target_compile_options(app_upcheck_${stub} PRIVATE ${VELOCORE_WARNINGS})
  endforeach()
  set(app_test_paths
    APP_STUB_200="$<TARGET_FILE:app_upcheck_200>"
    APP_STUB_201="$<TARGET_FILE:app_upcheck_201>"
    APP_STUB_400="$<TARGET_FILE:app_upcheck_400>"
    APP_STUB_NOEXPORT="$<TARGET_FILE:app_upcheck_noexport>"
    APP_RENOVEX_STANDIN="${CMAKE_CURRENT_SOURCE_DIR}/tests/support/app_renovex_standin.sh")

  add_executable(app_tests tests/app_unit_test.cpp tests/app_gate_test.cpp
    tests/app_application_test.cpp)
  target_link_libraries(app_tests PRIVATE velocore_app velocore_test_settings GTest::gtest_main)
  target_include_directories(app_tests PRIVATE tests)
  target_compile_definitions(app_tests PRIVATE ${app_test_paths})
  target_compile_options(app_tests PRIVATE ${VELOCORE_WARNINGS})
  set_target_properties(app_tests PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR})
  add_dependencies(app_tests app_upcheck_200 app_upcheck_201 app_upcheck_400 app_upcheck_noexport)
  gtest_discover_tests(app_tests PROPERTIES TIMEOUT 60)

  # The real program in a private network namespace with its own display.
  pkg_check_modules(XCB REQUIRED IMPORTED_TARGET xcb)
  add_executable(app_e2e_tests tests/app_e2e_test.cpp tests/support/app_recording_server.h)
  target_link_libraries(app_e2e_tests PRIVATE Qt6::Core GTest::gtest PkgConfig::HTTPLIB
    Threads::Threads PkgConfig::XCB)
  target_compile_definitions(app_e2e_tests PRIVATE ${app_test_paths}
    VELOCORE_E2E="$<TARGET_FILE:velocore_e2e>")
  target_include_directories(app_e2e_tests PRIVATE tests)
  target_compile_options(app_e2e_tests PRIVATE ${VELOCORE_WARNINGS})
  set_target_properties(app_e2e_tests PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR})
  add_dependencies(app_e2e_tests velocore_e2e app_upcheck_200 app_upcheck_201 app_upcheck_400
    app_upcheck_noexport)
  add_test(NAME app_e2e COMMAND ${VELOCORE_ISOLATED} $<TARGET_FILE:app_e2e_tests>)
  set_tests_properties(app_e2e PROPERTIES TIMEOUT 300)
endif()
