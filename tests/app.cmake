# The application shell: pane rules, message boxes and the main window's start-up.
tarnvel_add_test(NAME test_panerules LABEL unit
  SOURCES unit/test_panerules.cpp LIBS tarnvel_panerules)

if(TARGET tarnvel_uikit)
  tarnvel_add_test(NAME test_mojdbox LABEL gui
    SOURCES gui/test_mojdbox.cpp LIBS tarnvel_uikit)
endif()

if(TARGET tarnvel_mainwindow)
  tarnvel_add_test(NAME test_mainwindow LABEL gui
    SOURCES gui/test_mainwindow.cpp LIBS tarnvel_mainwindow)
  tarnvel_add_test(NAME test_guarded LABEL gui
    SOURCES gui/test_guarded.cpp LIBS tarnvel_mainwindow)
endif()

if(TARGET tarnvel_uikit)
  tarnvel_add_test(NAME test_busywait LABEL gui
    SOURCES gui/test_busywait.cpp LIBS tarnvel_uikit)
endif()

# Keyboard and screen-reader use of the main window and its dialogs.
if(TARGET tarnvel_mainwindow AND TARGET tarnvel_mailboxes AND TARGET tarnvel_forward)
  tarnvel_add_test(NAME test_keyboard LABEL gui
    SOURCES gui/test_keyboard.cpp LIBS tarnvel_mainwindow tarnvel_mailboxes tarnvel_forward)
endif()

# Two program processes on one storage folder.
if(TARGET tarnvel)
  tarnvel_add_test(NAME test_instances LABEL integration
    SOURCES integration/test_instances.cpp LIBS tarnvel_mainwindow Qt6::DBus)
  add_dependencies(test_instances tarnvel)
endif()
