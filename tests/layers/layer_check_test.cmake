# cmake -DCHECK=<check_layers.cmake> -DWORK=<scratch dir> -P layer_check_test.cmake
#
# Runs the layer check on small trees made here: one whose includes all go
# down the table, then one wrong include at a time (in a layer's folder or in
# a folder below it), each of which must fail with the line that names it.
cmake_minimum_required(VERSION 3.20)

set(table "low\nmid low\nhigh mid\nside low\nmain high side\n")

function(make_tree dir)
  file(REMOVE_RECURSE "${dir}")
  file(WRITE "${dir}/layers.txt" "${table}")
  file(WRITE "${dir}/src/low/a.hpp" "#pragma once\n#include <vector>\n")
  file(WRITE "${dir}/src/low/a.cpp" "#include \"low/a.hpp\"\n")
  file(WRITE "${dir}/src/mid/b.hpp" "#pragma once\n#include \"low/a.hpp\"\n")
  file(WRITE "${dir}/src/high/c.hpp" "#pragma once\n#include \"mid/b.hpp\"\n#include \"low/a.hpp\"\n")
  file(WRITE "${dir}/src/side/d.hpp" "#pragma once\n#include \"low/a.hpp\"\n#include \"local.hpp\"\n")
  file(WRITE "${dir}/src/main.cpp" "#include \"high/c.hpp\"\n#include \"side/d.hpp\"\n")
endfunction()

function(run_check dir result output)
  execute_process(COMMAND ${CMAKE_COMMAND} -DSOURCE_DIR=${dir}/src -DTABLE=${dir}/layers.txt
                          -DSTAMP=${dir}/checked -P ${CHECK}
                  RESULT_VARIABLE code OUTPUT_VARIABLE out ERROR_VARIABLE err)
  set(${result} ${code} PARENT_SCOPE)
  set(${output} "${out}${err}" PARENT_SCOPE)
endfunction()

make_tree("${WORK}/good")
run_check("${WORK}/good" code out)
if(NOT code EQUAL 0 OR NOT EXISTS "${WORK}/good/checked")
  message(FATAL_ERROR "a tree whose includes go down the table was refused:\n${out}")
endif()

# Each case: the file written, its text, and the line the check must give.
set(cases
  "low/a.hpp|#include \"mid/b.hpp\"|low/a.hpp includes mid/b.hpp: low may use none"
  "mid/b.hpp|#include \"high/c.hpp\"|mid/b.hpp includes high/c.hpp: mid may use low"
  "mid/e.cpp|#include \"side/d.hpp\"|mid/e.cpp includes side/d.hpp: mid may use low"
  "low/sub/g.cpp|#include \"mid/b.hpp\"|low/sub/g.cpp includes mid/b.hpp: low may use none"
  "high/c.hpp|#include \"other/x.hpp\"|high/c.hpp includes other/x.hpp, outside every layer"
  "extra/f.hpp|#pragma once|extra/ is no layer of the table")
foreach(case IN LISTS cases)
  string(REPLACE "|" ";" parts "${case}")
  list(GET parts 0 file)
  list(GET parts 1 text)
  list(GET parts 2 expected)
  make_tree("${WORK}/bad")
  file(APPEND "${WORK}/bad/src/${file}" "${text}\n")
  run_check("${WORK}/bad" code out)
  if(code EQUAL 0 OR EXISTS "${WORK}/bad/checked")
    message(FATAL_ERROR "${file} with '${text}' passed the check")
  endif()
  string(FIND "${out}" "${expected}" at)
  if(at EQUAL -1)
    message(FATAL_ERROR "${file} with '${text}': expected '${expected}' in:\n${out}")
  endif()
endforeach()

# A cycle in the table itself.
make_tree("${WORK}/cycle")
file(WRITE "${WORK}/cycle/layers.txt" "low mid\nmid low\nhigh mid\nside low\nmain high side\n")
run_check("${WORK}/cycle" code out)
string(FIND "${out}" "the table has a cycle" at)
if(code EQUAL 0 OR at EQUAL -1)
  message(FATAL_ERROR "a table with a cycle passed the check:\n${out}")
endif()
