# Each script refuses an argument it does not take before it installs or
# builds anything: exit status 2, one line on standard error that begins with
# the script's name, nothing on standard output.
#   cmake -DROOT=repository -P scripts_refuse.cmake

set(cases
  "scripts/fuzz.sh|abc|'abc' is not a positive whole number of seconds"
  "scripts/fuzz.sh|0|'0' is not a positive whole number of seconds"
  "scripts/fuzz.sh|20,30|one argument at most"
  "scripts/bench-window.sh|-5|'-5' is not a positive whole number of seconds"
  "scripts/leaks.sh|--quick|unknown argument '--quick'"
  "scripts/test.sh|build-test|unknown argument 'build-test'"
  "scripts/bench.sh|3|unknown argument '3'"
  "scripts/install-deps.sh|-y|unknown argument '-y'"
  "scripts/web.sh|99999|'99999' is not a port"
  "scripts/web.sh|--build,now|--build takes nothing more"
  "scripts/golden-frames.sh|-x|unknown option '-x'"
  "scripts/golden-frames.sh|a,b|one folder at most"
  "tests/fuzz/make_corpus.sh|pcx|unknown argument 'pcx'")
foreach(case IN LISTS cases)
  string(REPLACE "|" ";" parts "${case}")
  list(GET parts 0 script)
  list(GET parts -1 said)
  list(SUBLIST parts 1 -1 args)
  list(POP_BACK args)
  string(REPLACE "," ";" args "${args}")
  get_filename_component(name "${script}" NAME)
  execute_process(COMMAND "${ROOT}/${script}" ${args} WORKING_DIRECTORY "${ROOT}"
    RESULT_VARIABLE code OUTPUT_VARIABLE out ERROR_VARIABLE err TIMEOUT 30)
  if(NOT code EQUAL 2 OR NOT out STREQUAL ""
     OR NOT err MATCHES "^${name}: [^\n]*\n$" OR NOT err MATCHES "${said}")
    message(FATAL_ERROR "${script} ${args}: exit ${code}, said:\n${out}${err}\n"
      "expected exit 2 and one line with: ${said}")
  endif()
endforeach()
