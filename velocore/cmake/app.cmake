# Start-up, the update gate and the browser host: the program `velocore` and its end-to-end
# variant `velocore_e2e` (loopback hosts, test hooks for message boxes).
add_library(velocore_app STATIC
  src/browser_host.cpp src/browser_host.h
  src/command_line.cpp src/command_line.h
  src/main_form.cpp src/main_form.h
  src/update_gate.cpp src/update_gate.h)
target_include_directories(velocore_app PUBLIC src)
target_link_libraries(velocore_app PUBLIC velocore_utils velocore_common Qt6::WebEngineWidgets
  ${CMAKE_DL_LIBS})
set_target_properties(velocore_app PROPERTIES AUTOMOC ON)
target_compile_options(velocore_app PRIVATE ${VELOCORE_WARNINGS})

add_executable(velocore src/main.cpp)
target_link_libraries(velocore PRIVATE velocore_app velocore_settings)
target_compile_options(velocore PRIVATE ${VELOCORE_WARNINGS})

# Same program on loopback hosts; the hooks only exist in this variant.
add_executable(velocore_e2e src/main.cpp tests/support/app_e2e_hooks.cpp)
target_link_libraries(velocore_e2e PRIVATE velocore_app velocore_test_settings)
target_compile_options(velocore_e2e PRIVATE ${VELOCORE_WARNINGS})
set_target_properties(velocore_e2e PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR})
