# Plays one whole show through quexal-capture with a key script and checks its
# exit code, its --stats table and every line of its timeline; then a short
# show with raw and PNG outputs, and the answers to bad command lines and to
# outputs that cannot be written.
#   cmake -DCAPTURE=path/to/quexal-capture -DWORK=scratch/folder -DKEYS=R:KEY,...
#         [-DESCAPE_AT=R] -P capture_show.cmake
# With ESCAPE_AT the script's Escape at that refresh must end the show; without
# it the show must play its whole sequence through.

file(REMOVE_RECURSE "${WORK}")
file(MAKE_DIRECTORY "${WORK}")
set(timeline "${WORK}/timeline.tsv")

execute_process(
  COMMAND "${CAPTURE}" --keys ${KEYS} --timeline "${timeline}" --stats
  WORKING_DIRECTORY "${WORK}"
  RESULT_VARIABLE code OUTPUT_VARIABLE out ERROR_VARIABLE err)
if(NOT code EQUAL 0)
  message(FATAL_ERROR "the show exited with ${code}: ${err}")
endif()
if(NOT out MATCHES "\nfarewell +Farewell +[0-9]+ +[0-9]+ "
   OR NOT out MATCHES "\nsimulated [0-9.]+ ms, wall [0-9.]+ ms")
  message(FATAL_ERROR "--stats printed no table:\n${out}")
endif()

set(scenes DoTitre DoMot3D DoDxogl DoNuages DoEngrenages DoGlacons DoGouttes DoTitre DoMot3D
  DoDxogl DoNuages DoEngrenages DoGlacons DoGouttes DoSenfout DoBump DoScroll DoBt)

file(STRINGS "${timeline}" lines)
list(POP_FRONT lines header)
if(NOT header STREQUAL "refresh\ttime_ms\tstep\tscene\tloop")
  message(FATAL_ERROR "bad timeline header '${header}'")
endif()
list(LENGTH lines count)
if(count EQUAL 0)
  message(FATAL_ERROR "the timeline has no refresh")
endif()

set(n 0)
set(last_step 1)
set(last_loop -1)
set(farewells 0)
set(farewell_from -1)
set(highest_step 0)
foreach(line IN LISTS lines)
  if(NOT line MATCHES "^([0-9]+)\t([0-9]+)\\.([0-9][0-9][0-9])\t([0-9]+|farewell)\t([A-Za-z0-9]+)\t(-?[0-9]+)$")
    message(FATAL_ERROR "timeline line ${n} is malformed: '${line}'")
  endif()
  set(refresh ${CMAKE_MATCH_1})
  math(EXPR us "${CMAKE_MATCH_2} * 1000 + 1${CMAKE_MATCH_3} - 1000")
  set(step ${CMAKE_MATCH_4})
  set(scene ${CMAKE_MATCH_5})
  set(loop ${CMAKE_MATCH_6})
  if(NOT refresh EQUAL n)
    message(FATAL_ERROR "timeline line ${n} is refresh ${refresh}")
  endif()
  # Refresh n begins at n * 1000 / 70.086 ms, in microseconds rounded.
  math(EXPR want "(${n} * 2000000000 / 70086 + 1) / 2")
  math(EXPR off "${us} - ${want}")
  if(off GREATER 1 OR off LESS -1)
    message(FATAL_ERROR "refresh ${n} at ${us} us, not ${want}")
  endif()
  if(step STREQUAL "farewell")
    set(step_number 19)
    set(want_scene Farewell)
    if(NOT loop EQUAL -1)
      message(FATAL_ERROR "refresh ${n}: the farewell has loop ${loop}")
    endif()
    math(EXPR farewells "${farewells} + 1")
    if(farewell_from EQUAL -1)
      set(farewell_from ${n})
    endif()
  else()
    set(step_number ${step})
    if(step LESS 1 OR step GREATER 18)
      message(FATAL_ERROR "refresh ${n} reports step ${step}")
    endif()
    # Within a timed step Loop only grows (the bonus track counts its phases anew).
    if(step EQUAL last_step AND step LESS 18 AND loop LESS last_loop)
      message(FATAL_ERROR "refresh ${n}: step ${step} goes back from loop ${last_loop} to ${loop}")
    endif()
    math(EXPR at "${step} - 1")
    list(GET scenes ${at} want_scene)
    if(loop LESS -1)
      message(FATAL_ERROR "refresh ${n}: loop ${loop}")
    endif()
  endif()
  if(NOT scene STREQUAL want_scene)
    message(FATAL_ERROR "refresh ${n}: step ${step} is ${want_scene}, not ${scene}")
  endif()
  if(step_number LESS last_step)
    message(FATAL_ERROR "refresh ${n}: step ${step} after step ${last_step}")
  endif()
  set(last_step ${step_number})
  if(step_number LESS 19 AND step_number GREATER highest_step)
    set(highest_step ${step_number})
  endif()
  set(last_loop ${loop})
  math(EXPR n "${n} + 1")
endforeach()

# The farewell ends the timeline: 700 ms, 49 whole refreshes and the one in
# which text mode returns.
if(NOT last_step EQUAL 19 OR NOT farewells EQUAL 50)
  message(FATAL_ERROR "${farewells} farewell refreshes at the end of the timeline")
endif()
if(DEFINED ESCAPE_AT)
  math(EXPR latest "${ESCAPE_AT} + 10")
  if(farewell_from GREATER latest)
    message(FATAL_ERROR "Escape at refresh ${ESCAPE_AT}, yet the farewell starts at refresh ${farewell_from}")
  endif()
elseif(highest_step LESS 14)
  message(FATAL_ERROR "the show ended after step ${highest_step}, with no Escape")
endif()

# A short show with the frame outputs: refreshes 2, 6 and 10 are kept.
execute_process(
  COMMAND "${CAPTURE}" --keys 0:esc --raw "${WORK}/show.raw" --png "${WORK}/png" --scale 1
    --from refresh:2 --to refresh:10 --every 4
  WORKING_DIRECTORY "${WORK}" RESULT_VARIABLE code ERROR_VARIABLE err)
if(NOT code EQUAL 0)
  message(FATAL_ERROR "the short show exited with ${code}: ${err}")
endif()
file(SIZE "${WORK}/show.raw" raw_size)
if(NOT raw_size EQUAL 194304)
  message(FATAL_ERROR "the raw file holds ${raw_size} bytes, not 3 x 64768")
endif()
file(GLOB pngs RELATIVE "${WORK}/png" "${WORK}/png/*")
list(SORT pngs)
if(NOT pngs STREQUAL "000002.png;000006.png;000010.png")
  message(FATAL_ERROR "PNGs written: ${pngs}")
endif()

# A bad command line: exit 2 and one line naming the problem; an output that
# cannot be written: exit 1 and one line naming it.
foreach(bad "2;--every;0" "2;--keys;5:nokey" "2;--frobnicate" "2;--fps;60"
    "1;--timeline;${WORK}/no/such/folder/t.tsv" "1;--video;${WORK}/no/such/folder/v.mp4")
  list(POP_FRONT bad want)
  execute_process(COMMAND "${CAPTURE}" ${bad} RESULT_VARIABLE code ERROR_VARIABLE err
    OUTPUT_VARIABLE out)
  string(REPLACE ";" " " shown "${bad}")
  if(NOT code EQUAL want OR NOT err MATCHES "^quexal-capture: [^\n]+\n$")
    message(FATAL_ERROR "'${shown}' gave exit ${code} and '${err}'")
  endif()
endforeach()
execute_process(COMMAND "${CAPTURE}" --help RESULT_VARIABLE code OUTPUT_VARIABLE out)
if(NOT code EQUAL 0 OR NOT out MATCHES "--keys LIST")
  message(FATAL_ERROR "--help gave exit ${code}")
endif()
