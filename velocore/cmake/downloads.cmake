# Saving downloads. The saver asks for a path through download_ui.h, which the program links
# with the real dialog (velocore_save_dialog) and the end-to-end tests with a scripted
# stand-in (velocore_scripted_save_dialog). Link exactly one of the two after
# velocore_downloads.
add_library(velocore_downloads STATIC
  src/download_saving.cpp src/download_saving.h src/download_ui.h)
set_target_properties(velocore_downloads PROPERTIES AUTOMOC ON)
target_include_directories(velocore_downloads PUBLIC src)
target_link_libraries(velocore_downloads PUBLIC Qt6::WebEngineCore Qt6::Widgets velocore_common)
target_compile_options(velocore_downloads PRIVATE ${VELOCORE_WARNINGS})

add_library(velocore_save_dialog STATIC src/save_dialog.cpp src/save_dialog.h src/download_ui.h)
target_include_directories(velocore_save_dialog PUBLIC src)
target_link_libraries(velocore_save_dialog PUBLIC Qt6::Widgets)
target_compile_options(velocore_save_dialog PRIVATE ${VELOCORE_WARNINGS})

add_library(velocore_scripted_save_dialog STATIC tests/support/download_scripted_ui.cpp)
target_include_directories(velocore_scripted_save_dialog PUBLIC src)
target_link_libraries(velocore_scripted_save_dialog PUBLIC Qt6::Core)
target_compile_options(velocore_scripted_save_dialog PRIVATE ${VELOCORE_WARNINGS})

if(VELOCORE_BUILD_TESTS)
  # A window with a browser and the saver, answered by the scripted dialog.
  add_executable(velocore_download_host tests/support/download_host.cpp)
  target_link_libraries(velocore_download_host PRIVATE
    velocore_downloads velocore_scripted_save_dialog velocore_test_settings
    Qt6::WebEngineWidgets)
  target_compile_options(velocore_download_host PRIVATE ${VELOCORE_WARNINGS})
endif()

if(VELOCORE_BUILD_TESTS)
  add_executable(velocore_download_e2e_tests tests/download_e2e_test.cpp)
  target_link_libraries(velocore_download_e2e_tests PRIVATE
    Qt6::Core GTest::gtest PkgConfig::HTTPLIB)
  target_compile_definitions(velocore_download_e2e_tests PRIVATE
    DOWNLOAD_HOST="$<TARGET_FILE:velocore_download_host>")
  target_compile_options(velocore_download_e2e_tests PRIVATE ${VELOCORE_WARNINGS})
  add_dependencies(velocore_download_e2e_tests velocore_download_host)
  # The program itself, once it is part of the build.
  if(TARGET velocore_e2e AND TARGET app_upcheck_200)
    target_compile_definitions(velocore_download_e2e_tests PRIVATE
      VELOCORE_E2E="$<TARGET_FILE:velocore_e2e>" UPCHECK_SAME="$<TARGET_FILE:app_upcheck_200>")
    add_dependencies(velocore_download_e2e_tests velocore_e2e app_upcheck_200)
  endif()
  add_test(NAME download_e2e COMMAND ${VELOCORE_ISOLATED} $<TARGET_FILE:velocore_download_e2e_tests>)
  set_tests_properties(download_e2e PROPERTIES TIMEOUT 400)
endif()

if(VELOCORE_BUILD_TESTS)
  # The real dialog, driven on an offscreen screen.
  add_executable(velocore_download_dialog_tests tests/download_dialog_test.cpp)
  target_link_libraries(velocore_download_dialog_tests PRIVATE
    velocore_save_dialog Qt6::Widgets GTest::gtest)
  target_compile_options(velocore_download_dialog_tests PRIVATE ${VELOCORE_WARNINGS})
  add_test(NAME download_dialog COMMAND velocore_download_dialog_tests)
  set_tests_properties(download_dialog PROPERTIES TIMEOUT 120)
endif()

if(VELOCORE_BUILD_TESTS)
  # Benchmark, never run by ctest: run_isolated.sh build/velocore/velocore_download_bench [MB] [rounds]
  add_executable(velocore_download_bench bench/download_bench.cpp)
  target_link_libraries(velocore_download_bench PRIVATE Qt6::Core PkgConfig::HTTPLIB)
  target_compile_definitions(velocore_download_bench PRIVATE
    DOWNLOAD_HOST="$<TARGET_FILE:velocore_download_host>")
  target_compile_options(velocore_download_bench PRIVATE ${VELOCORE_WARNINGS})
  add_dependencies(velocore_download_bench velocore_download_host)
endif()
