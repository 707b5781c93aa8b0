# The main window's skin: frameless frame, top panel images, their handlers.
add_library(velocore_skin STATIC
  src/skin/skin_pictures.cpp src/skin/skin_pictures.h
  src/skin/skin_image.cpp src/skin/skin_image.h
  src/skin/title_panel.cpp src/skin/title_panel.h
  src/skin/window_frame.cpp src/skin/window_frame.h
  src/skin/main_form_skin.cpp src/skin/main_form_skin.h)
set_target_properties(velocore_skin PROPERTIES AUTOMOC ON)
target_include_directories(velocore_skin PUBLIC src)
target_link_libraries(velocore_skin PUBLIC velocore_common Qt6::Widgets)
target_compile_options(velocore_skin PRIVATE ${VELOCORE_WARNINGS})

if(VELOCORE_BUILD_TESTS)
  # The logo's browser is a recording stand-in, so a click can be checked without a browser.
  velocore_settings_library(velocore_skin_test_settings
    "127.0.0.1:8470" "127.0.0.1:8471" "www.g2b.test:8472" "g2b.test"
    "${CMAKE_CURRENT_SOURCE_DIR}/tests/support/skin_record_browser.sh")

  add_executable(velocore_skin_tests tests/skin_pictures_test.cpp tests/skin_window_test.cpp
    tests/support/skin_test_form.h tests/support/skin_test_main.cpp)
  set_target_properties(velocore_skin_tests PROPERTIES AUTOMOC ON)
  target_include_directories(velocore_skin_tests PRIVATE tests/support)
  target_compile_definitions(velocore_skin_tests PRIVATE
    SKIN_SCREENS_CONFIG="${CMAKE_CURRENT_SOURCE_DIR}/tests/support/skin_screens.json")
  target_link_libraries(velocore_skin_tests PRIVATE velocore_skin velocore_skin_test_settings
    Qt6::Test GTest::gtest)
  target_compile_options(velocore_skin_tests PRIVATE ${VELOCORE_WARNINGS})
  gtest_discover_tests(velocore_skin_tests PROPERTIES TIMEOUT 60)
  # Once more on screens of device pixel ratio 2.
  gtest_discover_tests(velocore_skin_tests TEST_PREFIX "2x." PROPERTIES TIMEOUT 60
    ENVIRONMENT "QT_QPA_PLATFORM=offscreen:configfile=${CMAKE_CURRENT_SOURCE_DIR}/tests/support/skin_screens_2x.json")
endif()

if(VELOCORE_BUILD_TESTS)
  # Screenshot check under Xvfb with a window manager: the test form with the skin, at its
  # start size and maximised, driven by the real mouse and keyboard. The screenshots stay in
  # the build folder.
  add_executable(velocore_skin_test_host tests/support/skin_test_host.cpp
    tests/support/skin_test_form.h)
  target_include_directories(velocore_skin_test_host PRIVATE tests/support)
  target_link_libraries(velocore_skin_test_host PRIVATE velocore_skin velocore_skin_test_settings)
  target_compile_options(velocore_skin_test_host PRIVATE ${VELOCORE_WARNINGS})

  add_executable(velocore_skin_pixel_check tests/support/skin_pixel_check.cpp)
  target_link_libraries(velocore_skin_pixel_check PRIVATE Qt6::Gui)
  target_compile_options(velocore_skin_pixel_check PRIVATE ${VELOCORE_WARNINGS})

  set(SKIN_SCREENSHOT_CHECK ${CMAKE_CURRENT_SOURCE_DIR}/tests/support/skin_screenshot_check.sh)
  add_test(NAME skin_screenshot_start
    COMMAND ${VELOCORE_ISOLATED} ${SKIN_SCREENSHOT_CHECK}
      ${CMAKE_CURRENT_BINARY_DIR}/skin-window.png $<TARGET_FILE:velocore_skin_pixel_check>
      --content 255,255,255 --mouse -- $<TARGET_FILE:velocore_skin_test_host>)
  add_test(NAME skin_screenshot_maximised
    COMMAND ${VELOCORE_ISOLATED} ${SKIN_SCREENSHOT_CHECK}
      ${CMAKE_CURRENT_BINARY_DIR}/skin-window-maximised.png
      $<TARGET_FILE:velocore_skin_pixel_check>
      --maximised --panel top --content 255,255,255 --close-key
      -- $<TARGET_FILE:velocore_skin_test_host> --maximised)
  # With a panel at the left the window starts right of it, and maximises beside it.
  add_test(NAME skin_screenshot_panel_left
    COMMAND ${VELOCORE_ISOLATED} ${SKIN_SCREENSHOT_CHECK}
      ${CMAKE_CURRENT_BINARY_DIR}/skin-window-panel-left.png
      $<TARGET_FILE:velocore_skin_pixel_check>
      --panel left --content 255,255,255 --mouse -- $<TARGET_FILE:velocore_skin_test_host>)
  set_tests_properties(skin_screenshot_start skin_screenshot_maximised skin_screenshot_panel_left
    PROPERTIES TIMEOUT 180)
endif()

# Figures for the skin's drawing; a program, not a test.
add_executable(velocore_skin_bench bench/skin_bench.cpp)
target_link_libraries(velocore_skin_bench PRIVATE velocore_skin velocore_settings)
target_compile_options(velocore_skin_bench PRIVATE ${VELOCORE_WARNINGS})

# The real program's window under openbox: pixels, caption and the mouse-driven behaviour;
# the screenshot is kept as build/velocore/main-window.png.
if(VELOCORE_BUILD_TESTS AND TARGET velocore_e2e)
  add_test(NAME skin_main_window_screenshot
    COMMAND ${VELOCORE_ISOLATED} ${SKIN_SCREENSHOT_CHECK}
      ${CMAKE_CURRENT_BINARY_DIR}/main-window.png $<TARGET_FILE:velocore_skin_pixel_check> --mouse
      -- sh -c "d=$(mktemp -d) && cp \"$1\" \"$2\" \"$d\"/ && cd / && \"$d/velocore_e2e\"; s=$?; rm -rf \"$d\"; exit $s"
      sh $<TARGET_FILE:velocore_e2e> $<TARGET_FILE:upcheck>)
  set_tests_properties(skin_main_window_screenshot PROPERTIES TIMEOUT 180)
endif()
