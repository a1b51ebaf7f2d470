# Installs the build into a scratch prefix and runs what was installed from
# there, as a user who put PREFIX/bin on the PATH would: quexal --version,
# quexal-capture --help, and a few refreshes of video, which needs the video
# module found beside the installed tool. The desktop entry must pass
# desktop-file-validate (when it is installed) and name an icon that is there.
#   cmake -DBUILD=build -DPREFIX=scratch -DWINDOW=ON|OFF [-DVALIDATE=path] -P install_test.cmake

cmake_minimum_required(VERSION 3.20)

file(REMOVE_RECURSE "${PREFIX}")
execute_process(COMMAND "${CMAKE_COMMAND}" --install "${BUILD}" --prefix "${PREFIX}"
  RESULT_VARIABLE code OUTPUT_VARIABLE out ERROR_VARIABLE err)
if(NOT code EQUAL 0)
  message(FATAL_ERROR "cmake --install failed (${code}):\n${out}${err}")
endif()

function(expect_file path)
  if(NOT EXISTS "${PREFIX}/${path}")
    message(FATAL_ERROR "not installed: ${PREFIX}/${path}")
  endif()
endfunction()
expect_file(bin/quexal-capture)
expect_file(bin/quexal-capture-video.so)

# From a folder of its own, so that nothing of the build is found beside it.
set(run "${PREFIX}/run")
file(MAKE_DIRECTORY "${run}")
set(ENV{PATH} "${PREFIX}/bin:$ENV{PATH}")
execute_process(COMMAND quexal-capture --help WORKING_DIRECTORY "${run}"
  RESULT_VARIABLE code OUTPUT_VARIABLE out ERROR_VARIABLE err)
if(NOT code EQUAL 0 OR NOT out MATCHES "quexal-capture")
  message(FATAL_ERROR "the installed quexal-capture --help: exit ${code}\n${out}${err}")
endif()
execute_process(COMMAND quexal-capture --seed 1 --video "${run}/few.mkv" --from 0 --to refresh:3
  WORKING_DIRECTORY "${run}" RESULT_VARIABLE code OUTPUT_VARIABLE out ERROR_VARIABLE err)
if(NOT code EQUAL 0 OR NOT EXISTS "${run}/few.mkv")
  message(FATAL_ERROR "the installed quexal-capture wrote no video: exit ${code}\n${out}${err}")
endif()

if(WINDOW)
  expect_file(bin/quexal)
  expect_file(share/applications/quexal.desktop)
  foreach(size 16 32 48 64 128 256)
    expect_file(share/icons/hicolor/${size}x${size}/apps/quexal.png)
  endforeach()
  execute_process(COMMAND quexal --version WORKING_DIRECTORY "${run}"
    RESULT_VARIABLE code OUTPUT_VARIABLE out ERROR_VARIABLE err)
  if(NOT code EQUAL 0 OR NOT out MATCHES "^quexal [0-9]+\\.[0-9]+\\.[0-9]+\n$")
    message(FATAL_ERROR "the installed quexal --version: exit ${code}\n${out}${err}")
  endif()
  execute_process(COMMAND quexal --help WORKING_DIRECTORY "${run}"
    RESULT_VARIABLE code OUTPUT_VARIABLE out ERROR_VARIABLE err)
  if(NOT code EQUAL 0 OR NOT out MATCHES "^Usage: quexal")
    message(FATAL_ERROR "the installed quexal --help: exit ${code}\n${out}${err}")
  endif()
  file(STRINGS "${PREFIX}/share/applications/quexal.desktop" entry)
  if(NOT "Icon=quexal" IN_LIST entry OR NOT "Exec=quexal" IN_LIST entry)
    message(FATAL_ERROR "the desktop entry names another program or icon:\n${entry}")
  endif()
  if(VALIDATE)
    execute_process(COMMAND "${VALIDATE}" "${PREFIX}/share/applications/quexal.desktop"
      RESULT_VARIABLE code OUTPUT_VARIABLE out ERROR_VARIABLE err)
    if(NOT code EQUAL 0 OR NOT out STREQUAL "" OR NOT err STREQUAL "")
      message(FATAL_ERROR "desktop-file-validate: exit ${code}\n${out}${err}")
    endif()
  endif()
endif()
