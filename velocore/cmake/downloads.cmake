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
