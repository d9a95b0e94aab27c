# Forwarding to e-mail: the SMTP session, its socket driver, SASL and the MIME composition.
if(TARGET tarnvel_forward_core)
  tarnvel_add_test(NAME test_smtp_session LABEL unit
    SOURCES unit/test_smtp_session.cpp unit/SmtpDialogue.h LIBS tarnvel_forward_core)
  tarnvel_add_test(NAME test_smtp_sasl LABEL unit
    SOURCES unit/test_smtp_sasl.cpp unit/SmtpDialogue.h LIBS tarnvel_forward_core)
  tarnvel_add_test(NAME test_smtp_settings_rules LABEL unit
    SOURCES unit/test_smtp_settings_rules.cpp LIBS tarnvel_forward_core)
  tarnvel_add_test(NAME test_forward_export LABEL unit
    SOURCES unit/test_forward_export.cpp LIBS tarnvel_forward_core)
  tarnvel_add_test(NAME test_smtp_replies LABEL unit
    SOURCES unit/test_smtp_replies.cpp LIBS tarnvel_forward_core)
  # Reads what it composed back with Python's e-mail parser (tests/fakes/read_mail.py).
  tarnvel_add_test(NAME test_mail_compose LABEL unit
    SOURCES unit/test_mail_compose.cpp LIBS tarnvel_forward_core)
  # The socket side against scripted peers on 127.0.0.1 (tests/fakes/ScriptedSmtpServer).
  tarnvel_add_test(NAME test_smtp_client LABEL integration
    SOURCES integration/test_smtp_client.cpp LIBS tarnvel_forward_core)
  # Real submissions to aiosmtpd on 127.0.0.1 (tests/fakes/smtp_sink.py).
  tarnvel_add_test(NAME test_smtp_aiosmtpd LABEL integration
    SOURCES integration/test_smtp_aiosmtpd.cpp LIBS tarnvel_forward_core)
  # A 50 MB attachment through aiosmtpd, with the process's peak memory watched.
  tarnvel_add_test(NAME test_smtp_large LABEL integration
    SOURCES integration/test_smtp_large.cpp LIBS tarnvel_forward_core)
  # A forwarding run on its own: how each way of ending it ends, against aiosmtpd.
  tarnvel_add_test(NAME test_forward_run LABEL integration
    SOURCES integration/test_forward_run.cpp LIBS tarnvel_forward_core)
endif()

# The SMTP settings dialog and its connection test, against aiosmtpd on 127.0.0.1.
if(TARGET tarnvel_forward)
  tarnvel_add_test(NAME test_mailcfg LABEL gui
    SOURCES gui/test_mailcfg.cpp LIBS tarnvel_forward)
endif()

# Forwarding in the real main window against the simulator and aiosmtpd on 127.0.0.1.
if(TARGET tarnvel_mainwindow)
  tarnvel_add_test(NAME test_forward_sim LABEL integration
    SOURCES integration/test_forward_sim.cpp LIBS tarnvel_mainwindow)
endif()
