# The event-loop check on a small tree of its own: every form of a nested
# loop is refused with its file and line; comments, calls with arguments and
# the allowed application loop pass.
# Run as: cmake -DVZ_CHECK=<CheckEventLoops.cmake> -DVZ_WORK=<empty folder> -P EventLoopCheckTest.cmake
file(REMOVE_RECURSE ${VZ_WORK})
foreach(folder cmake app run discovery unattended)
  file(MAKE_DIRECTORY ${VZ_WORK}/${folder})
endforeach()
file(WRITE ${VZ_WORK}/cmake/event-loop-allowlist.txt
  "# comment\napp/Main.cpp|QApplication::exec()\nunattended/Main.cpp|QCoreApplication::exec()\n")

include(${CMAKE_CURRENT_LIST_DIR}/CheckTree.cmake)

file(WRITE ${VZ_WORK}/app/Main.cpp "int run() { return QApplication::exec(); }\n")
file(WRITE ${VZ_WORK}/unattended/Main.cpp "    const int code = QCoreApplication::exec();\n")
file(WRITE ${VZ_WORK}/run/Clean.cpp
  "// never processEvents here, nor a QEventLoop, nor dialog.exec()\ndb->exec(QStringLiteral(\"DELETE\"));\nbox->open();\nexecute();\n")
check_tree(FALSE "the allowed loops, comments and calls with arguments")

set(forms
  "discovery/Bad.cpp|    QCoreApplication::processEvents();"
  "discovery/Bad.cpp|QApplication::processEvents(QEventLoop::AllEvents, 10);"
  "run/Bad.h|    QEventLoop loop;"
  "run/Bad.cpp|    if (dialog.exec() != QDialog::Accepted) {"
  "run/Bad.cpp|    make(parent)->exec();"
  "run/Bad.cpp|    box -> exec ( );"
  "run/Bad.cpp|    return QDialog::exec();"
  "discovery/Bad.cpp|    return QCoreApplication::exec();"
  "unattended/Other.cpp|    return QCoreApplication::exec();")
foreach(form ${forms})
  string(REPLACE "|" ";" parts "${form}")
  list(GET parts 0 file)
  list(GET parts 1 text)
  file(WRITE ${VZ_WORK}/${file} "int x;\n${text}\n")
  check_tree(TRUE "${file}: ${text}")
  string(STRIP "${text}" stripped)
  string(FIND "${last_output}" "${file}: ${stripped}" at)
  if(at EQUAL -1)
    message(FATAL_ERROR "${file}: ${text}: refused without naming the file and line:\n${last_output}")
  endif()
  file(REMOVE ${VZ_WORK}/${file})
endforeach()
check_tree(FALSE "the tree cleaned again")
message(STATUS "event-loop check: every form refused")
