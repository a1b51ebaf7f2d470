# The layer check fails on a tree with an include that reaches up (the
# graphics library including a scene), naming the file, the line and both
# layers; and on a source in a folder of no layer. A tree that keeps the
# layers passes. Run with -DCHECK=scripts/check-layers.py -DPYTHON=... -DWORK=dir.
function(check_tree name expected_rc expected_text)
  execute_process(COMMAND ${PYTHON} ${CHECK} ${WORK}/${name}
    RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
  if(NOT rc EQUAL expected_rc)
    message(FATAL_ERROR "${name}: exit ${rc}, not ${expected_rc}:\n${out}${err}")
  endif()
  if(expected_text AND NOT out MATCHES "${expected_text}")
    message(FATAL_ERROR "${name}: no line matching '${expected_text}' in:\n${out}")
  endif()
endfunction()

file(REMOVE_RECURSE ${WORK})
file(WRITE ${WORK}/upward/src/scenes/titre.h "#pragma once\n")
file(WRITE ${WORK}/upward/src/graphics/lines.h "#pragma once\n\n#include \"scenes/titre.h\"\n")
check_tree(upward 1
  "src/graphics/lines.h:3: includes src/scenes/titre.h, of the scenes, a layer above the graphics library")

file(WRITE ${WORK}/unplaced/src/extras/helper.cpp "int x;\n")
check_tree(unplaced 1 "src/extras/helper.cpp: in no layer")

file(WRITE ${WORK}/downward/src/graphics/lines.h "#pragma once\n")
file(WRITE ${WORK}/downward/src/scenes/titre.cpp "#include \"graphics/lines.h\"\n")
file(WRITE ${WORK}/downward/tests/any_test.cpp "#include \"scenes/titre.h\"\n")
check_tree(downward 0 "")
