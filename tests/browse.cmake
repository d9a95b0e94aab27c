# The folder tree: the rule that builds a mailbox's branch, and the tree in the main window.
if(TARGET tarnvel_browse_core)
  tarnvel_add_test(NAME test_foldertree LABEL unit
    SOURCES unit/test_foldertree.cpp LIBS tarnvel_browse_core)
  tarnvel_add_test(NAME test_messagegrid LABEL unit
    SOURCES unit/test_messagegrid.cpp LIBS tarnvel_browse_core)
  tarnvel_add_test(NAME test_messagerun LABEL unit
    SOURCES unit/test_messagerun.cpp LIBS tarnvel_browse_core)
  tarnvel_add_test(NAME test_folderread LABEL unit
    SOURCES unit/test_folderread.cpp LIBS tarnvel_browse_core)
endif()
if(TARGET tarnvel_mainwindow AND TARGET edelivery-sim)
  tarnvel_add_test(NAME test_tree_sim LABEL integration
    SOURCES integration/test_tree_sim.cpp LIBS tarnvel_mainwindow)
  add_dependencies(test_tree_sim edelivery-sim)
endif()
if(TARGET tarnvel_mainwindow AND TARGET edelivery-sim)
  tarnvel_add_test(NAME test_list_sim LABEL integration
    SOURCES integration/test_list_sim.cpp LIBS tarnvel_mainwindow)
  add_dependencies(test_list_sim edelivery-sim)
endif()
if(TARGET tarnvel_browse_core)
  tarnvel_add_test(NAME test_treepath LABEL unit
    SOURCES unit/test_treepath.cpp LIBS tarnvel_browse_core)
endif()
if(TARGET tarnvel_browse)
  tarnvel_add_test(NAME test_treestate LABEL gui
    SOURCES gui/test_treestate.cpp LIBS tarnvel_browse)
endif()
if(TARGET tarnvel_browse_core)
  tarnvel_add_test(NAME test_messageview LABEL unit
    SOURCES unit/test_messageview.cpp LIBS tarnvel_browse_core)
  tarnvel_add_test(NAME test_attachmentfiles LABEL unit
    SOURCES unit/test_attachmentfiles.cpp LIBS tarnvel_browse_core)
  tarnvel_add_test(NAME test_tempfiles LABEL unit
    SOURCES unit/test_tempfiles.cpp LIBS tarnvel_browse_core)
endif()
if(TARGET tarnvel_mainwindow AND TARGET edelivery-sim)
  tarnvel_add_test(NAME test_view_sim LABEL integration
    SOURCES integration/test_view_sim.cpp LIBS tarnvel_mainwindow)
  add_dependencies(test_view_sim edelivery-sim)
endif()
if(TARGET tarnvel_mainwindow AND TARGET edelivery-sim)
  tarnvel_add_test(NAME test_attachments_sim LABEL integration
    SOURCES integration/test_attachments_sim.cpp LIBS tarnvel_mainwindow)
  add_dependencies(test_attachments_sim edelivery-sim)
endif()
# The list's controller while its view is destroyed, with its own code under the sanitizer's
# check of dynamic types (GCC and Clang both have it).
if(TARGET tarnvel_browse)
  tarnvel_add_test(NAME test_messagelistmodel LABEL gui
    SOURCES gui/test_messagelistmodel.cpp LIBS tarnvel_browse)
endif()
if(TARGET tarnvel_browse AND CMAKE_CXX_COMPILER_ID MATCHES "GNU|Clang")
  tarnvel_add_test(NAME test_messagelist_teardown LABEL gui
    SOURCES gui/test_messagelist_teardown.cpp ${CMAKE_SOURCE_DIR}/browse/MessageListController.cpp
    LIBS tarnvel_browse)
  target_compile_options(test_messagelist_teardown PRIVATE
    -fsanitize=vptr -fno-sanitize-recover=all)
  target_link_options(test_messagelist_teardown PRIVATE -fsanitize=vptr)
endif()
