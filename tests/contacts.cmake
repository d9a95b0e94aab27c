# The address book and the recipients dialog: their rules, statements and dialogs.
if(TARGET tarnvel_storage)
  tarnvel_add_test(NAME test_contacts_db LABEL unit
    SOURCES unit/test_contacts_db.cpp LIBS tarnvel_storage)
endif()
if(TARGET tarnvel_forward_core)
  tarnvel_add_test(NAME test_recipient_rules LABEL unit
    SOURCES unit/test_recipient_rules.cpp LIBS tarnvel_forward_core)
endif()
if(TARGET tarnvel_forward)
  tarnvel_add_test(NAME test_contacts LABEL gui
    SOURCES gui/test_contacts.cpp LIBS tarnvel_forward)
endif()
