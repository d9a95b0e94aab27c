# Moving and trashing: the rules without widgets, the folder chooser, and the moves of the
# main window against the simulator.
if(TARGET tarnvel_folders_core)
  tarnvel_add_test(NAME test_moverules LABEL unit
    SOURCES unit/test_moverules.cpp LIBS tarnvel_folders_core)
endif()
if(TARGET tarnvel_folders)
  tarnvel_add_test(NAME test_folders_lst LABEL gui
    SOURCES gui/test_folders_lst.cpp LIBS tarnvel_folders)
endif()
if(TARGET tarnvel_mainwindow AND TARGET edelivery-sim)
  tarnvel_add_test(NAME test_move_sim LABEL integration
    SOURCES integration/test_move_sim.cpp LIBS tarnvel_mainwindow)
  add_dependencies(test_move_sim edelivery-sim)
endif()
