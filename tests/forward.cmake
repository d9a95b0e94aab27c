# Forwarding to e-mail: the SMTP session, its socket driver, SASL and the MIME composition.
if(TARGET tarnvel_forward_core)
  tarnvel_add_test(NAME test_smtp_session LABEL unit
    SOURCES unit/test_smtp_session.cpp LIBS tarnvel_forward_core)
  tarnvel_add_test(NAME test_smtp_replies LABEL unit
    SOURCES unit/test_smtp_replies.cpp LIBS tarnvel_forward_core)
endif()
