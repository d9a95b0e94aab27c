# The forward log and the history dialog.
if(TARGET tarnvel_storage)
  tarnvel_add_test(NAME test_forwardlog LABEL unit
    SOURCES unit/test_forwardlog.cpp LIBS tarnvel_storage)
endif()
if(TARGET tarnvel_forward)
  tarnvel_add_test(NAME test_fwd_history LABEL gui
    SOURCES gui/test_fwd_history.cpp LIBS tarnvel_forward)
endif()
