# A short show started from the repository's root, as a newcomer starts it:
# the committed pictures there are the build's data, not a viewer's gfx
# folder, so nothing is printed on either stream.
#   cmake -DCAPTURE=path/to/quexal-capture -DROOT=repository -P silent_root_run.cmake

execute_process(
  COMMAND "${CAPTURE}" --seed 1 --keys 60:space,120:esc --raw /dev/null
  WORKING_DIRECTORY "${ROOT}"
  RESULT_VARIABLE code OUTPUT_VARIABLE out ERROR_VARIABLE err)
if(NOT code EQUAL 0)
  message(FATAL_ERROR "the show from ${ROOT} exited with ${code}: ${err}")
endif()
if(NOT out STREQUAL "" OR NOT err STREQUAL "")
  message(FATAL_ERROR "the show from ${ROOT} printed:\n${out}${err}")
endif()
