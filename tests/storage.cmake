# Storage: database key, configuration and data databases, text helpers.
if(TARGET tarnvel_storage)
  tarnvel_add_test(NAME test_storage_key LABEL unit
    SOURCES unit/test_storage_key.cpp LIBS tarnvel_storage)
  tarnvel_add_test(NAME test_storage_start LABEL unit
    SOURCES unit/test_storage_start.cpp LIBS tarnvel_storage)
  tarnvel_add_test(NAME test_config LABEL unit
    SOURCES unit/test_config.cpp LIBS tarnvel_storage)
  tarnvel_add_test(NAME test_storage_db LABEL unit
    SOURCES unit/test_storage_db.cpp LIBS tarnvel_storage)
  # Local time far from UTC, so that the local-as-UTC rule of the cache cannot pass by chance.
  set_property(TEST test_storage_db APPEND PROPERTY ENVIRONMENT "TZ=XST-14")
  tarnvel_add_test(NAME test_texthelpers LABEL unit
    SOURCES unit/test_texthelpers.cpp LIBS tarnvel_storage)
  tarnvel_add_test(NAME test_mailaddresses LABEL unit
    SOURCES unit/test_mailaddresses.cpp LIBS tarnvel_storage)
endif()

# The real Secret Service: scripts/test provides one in a private session bus.
if(TARGET tarnvel_storage)
  tarnvel_add_test(NAME test_storage_keyring LABEL integration
    SOURCES integration/test_storage_keyring.cpp
    LIBS tarnvel_storage Qt6::DBus Qt6Keychain::Qt6Keychain)
  # It locks the session's keyring and replaces its daemon: any test using the keyring at the
  # same moment would meet a locked or vanished store.
  set_tests_properties(test_storage_keyring PROPERTIES RUN_SERIAL TRUE)
endif()

if(TARGET tarnvel_storage)
  tarnvel_add_test(NAME test_messagecache LABEL unit
    SOURCES unit/test_messagecache.cpp LIBS tarnvel_storage)
endif()

# Kills a saving process at random moments; the keys come from the test session's Secret
# Service.
if(TARGET tarnvel_storage)
  tarnvel_add_test(NAME test_kill_during_save LABEL integration
    SOURCES integration/test_kill_during_save.cpp LIBS tarnvel_storage Qt6::DBus)
endif()
