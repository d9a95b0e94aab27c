# Forwarding to e-mail: the SMTP session, its socket driver, SASL and the MIME composition.
if(TARGET tarnvel_forward_core)
  tarnvel_add_test(NAME test_smtp_session LABEL unit
    SOURCES unit/test_smtp_session.cpp LIBS tarnvel_forward_core)
  tarnvel_add_test(NAME test_smtp_replies LABEL unit
    SOURCES unit/test_smtp_replies.cpp LIBS tarnvel_forward_core)
  # Reads what it composed back with Python's e-mail parser (tests/fakes/read_mail.py).
  tarnvel_add_test(NAME test_mail_compose LABEL unit
    SOURCES unit/test_mail_compose.cpp LIBS tarnvel_forward_core)
endif()
