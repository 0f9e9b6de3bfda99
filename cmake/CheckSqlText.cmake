# SQL belongs to config/ (behind ConfigDatabase): a string literal that holds a
# statement anywhere else in the product stops the build with its file and
# line. A statement split over adjacent literals ("SELECT ID\n" "FROM MODUL")
# is read as one.
# Run as: cmake -DVZ_SOURCE_DIR=<tree> -P CheckSqlText.cmake
set(folders platform support logging discovery run unattended app)
# Inside a literal: a keyword pair that only a statement has.
set(statements
  "select[ \t][^\"]*[ \t]from[ \t]"
  "insert[ \t]+into[ \t]"
  "update[ \t]+[a-z0-9_$]+[ \t]+set[ \t]"
  "delete[ \t]+from[ \t]"
  "merge[ \t]+into[ \t]"
  "execute[ \t]+(procedure|block)"
  "(create|alter|drop)[ \t]+(table|view|index|procedure|trigger|generator|sequence|domain)[ \t]"
  "set[ \t]+term[ \t]")
set(failures "")
foreach(folder ${folders})
  file(GLOB_RECURSE sources RELATIVE ${VZ_SOURCE_DIR} ${VZ_SOURCE_DIR}/${folder}/*.h ${VZ_SOURCE_DIR}/${folder}/*.cpp)
  foreach(source ${sources})
    file(READ ${VZ_SOURCE_DIR}/${source} content)
    string(TOLOWER "${content}" content)
    # An escaped or a character quote is no literal's end; ';' and brackets
    # would split or hold the list of lines.
    string(REPLACE "\\\"" "" content "${content}")
    string(REPLACE "'\"'" "" content "${content}")
    string(REGEX REPLACE "[][;]" "," content "${content}")
    # Escaped line ends and tabs inside a literal part words as blanks do.
    string(REGEX REPLACE "\\\\[nrt]" " " content "${content}")
    string(REPLACE "\n" ";" lines "${content}")
    set(number 0)
    set(carry "")
    foreach(line IN LISTS lines)
      math(EXPR number "${number} + 1")
      string(STRIP "${line}" stripped)
      if(NOT carry STREQUAL "" AND stripped MATCHES "^\"")
        # The literal goes on: join its pieces without the quotes between.
        string(REGEX REPLACE "\"$" "" carry "${carry}")
        string(SUBSTRING "${stripped}" 1 -1 rest)
        set(text "${carry}${rest}")
      else()
        set(text "${stripped}")
        set(start ${number})
      endif()
      set(found "")
      foreach(statement ${statements})
        if(found STREQUAL "" AND text MATCHES "\"[^\"]*(${statement})")
          set(found "${CMAKE_MATCH_1}")
        endif()
      endforeach()
      if(NOT found STREQUAL "")
        list(APPEND failures "${source}:${start}: ${found}")
        set(carry "")
      elseif(text MATCHES "\"$")
        set(carry "${text}")
      else()
        set(carry "")
      endif()
    endforeach()
  endforeach()
endforeach()
if(failures)
  list(JOIN failures "\n  " text)
  message(FATAL_ERROR "SQL outside config/ (give ConfigDatabase an operation for it):\n  ${text}")
endif()
