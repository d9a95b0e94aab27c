# The application shell's own windows: the splash screen and the About dialog.
if(TARGET tarnvel_shell_core)
  tarnvel_add_test(NAME test_shellrules LABEL unit
    SOURCES unit/test_shellrules.cpp LIBS tarnvel_shell_core)
endif()

if(TARGET tarnvel_mainwindow)
  tarnvel_add_test(NAME test_splash LABEL gui
    SOURCES gui/test_splash.cpp LIBS tarnvel_mainwindow)
  tarnvel_add_test(NAME test_about LABEL gui
    SOURCES gui/test_about.cpp LIBS tarnvel_mainwindow)
endif()

# Installing into a staging folder and building the Debian package.
if(TARGET tarnvel)
  add_test(NAME check_install COMMAND bash ${CMAKE_SOURCE_DIR}/tests/install/check_install.sh
    ${CMAKE_BINARY_DIR})
  set_tests_properties(check_install PROPERTIES LABELS integration TIMEOUT 120)
endif()
