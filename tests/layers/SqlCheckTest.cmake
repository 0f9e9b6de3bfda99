# The SQL check on a small tree of its own: a statement in a literal outside
# config/ is refused with its file and line, in every shape the program's
# statements take; SQL inside config/, prose and comments pass.
# Run as: cmake -DVZ_CHECK=<CheckSqlText.cmake> -DVZ_WORK=<empty folder> -P SqlCheckTest.cmake
file(REMOVE_RECURSE ${VZ_WORK})
foreach(folder config/firebird discovery/check run/install app unattended)
  file(MAKE_DIRECTORY ${VZ_WORK}/${folder})
endforeach()

include(${CMAKE_CURRENT_LIST_DIR}/CheckTree.cmake)

# In config/ every statement is at home; elsewhere words that only look alike.
file(WRITE ${VZ_WORK}/config/Db.cpp "const auto a = QStringLiteral(\"SELECT FAJL FROM MODUL WHERE ID=99\");\n")
file(WRITE ${VZ_WORK}/config/firebird/Deep.cpp "q.setSql(\"UPDATE MODUL SET VERZIJA = :V\");\n")
file(WRITE ${VZ_WORK}/run/install/Clean.cpp [=[
// Select the rows from the list and update the table set by the user.
log(QStringLiteral("New version: db update"));
log(QStringLiteral("Update description refused (%1): %2").arg(a, b));
const QString s = QStringLiteral("Izaberite modul from \"%1\"");
if (c == '"') { x = "delete"; }
send(QStringLiteral("New version: db and reports update skiped. no new db updates"));
]=])
check_tree(FALSE "SQL in config/, prose elsewhere")

set(forms
  "discovery/check/Up.cpp|2|q(QStringLiteral(\"insert into web_msgs (a, b) values (:a, :b)\"));"
  "run/install/Up.cpp|2|m.executeWrite(QStringLiteral(\"UPDATE MODUL SET VERZIJA = :VERZIJA WHERE ID = :ID\"));"
  "run/install/Up.cpp|2|return QueryScalar(c, QStringLiteral(\"SELECT FAJL FROM MODUL WHERE ID=99\"), 0);"
  "app/Up.cpp|2|const char* sql = \"delete from PARAMETRI where NAZIV='x'\";"
  "app/Up.h|2|  \"select id, fajl\\n\"\n  \"from modul\\n\"\n  \"where koristi_se=1\";"
  "unattended/Up.cpp|2|x(\"SeLeCt\\tVREDNOST\\r\\nFROM\\tPARAMETRI\");"
  "unattended/Up.cpp|2|x(\"CREATE TABLE T (A INTEGER)\");"
  "unattended/Up.cpp|2|x(\"update or insert into PARAMETRI values (1)\");")
foreach(form ${forms})
  string(REPLACE "|" ";" parts "${form}")
  list(GET parts 0 file)
  list(GET parts 1 line)
  list(GET parts 2 code)
  file(WRITE ${VZ_WORK}/${file} "// a file\n${code}\n")
  check_tree(TRUE "${file}: ${code}")
  string(FIND "${last_output}" "${file}:${line}: " at)
  if(at EQUAL -1)
    message(FATAL_ERROR "${file}: ${code}: the refusal does not name the file and line:\n${last_output}")
  endif()
  file(REMOVE ${VZ_WORK}/${file})
endforeach()
check_tree(FALSE "the tree mended")
message(STATUS "SQL check: every statement outside config/ refused, the clean tree passes")
