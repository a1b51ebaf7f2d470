# What the native build (the root CMakeLists.txt) and the web build
# (web/CMakeLists.txt) share: the language standard, the warnings, the rule
# that makes the built-in pictures, and the libraries of the demo, its
# headless display and its players, each with its sources named one by one.
#
# Every library sees only the folders of src/ it may include: its own and
# those of the layers below it (HACKING.md draws them). An include names its
# folder ("core/vars.h"); each library's include folder in the build tree
# holds links to just those folders.

get_filename_component(QUEXAL_ROOT ${CMAKE_CURRENT_LIST_DIR}/.. ABSOLUTE)

set(CMAKE_CXX_STANDARD 20)
set(CMAKE_CXX_STANDARD_REQUIRED ON)
set(CMAKE_CXX_EXTENSIONS OFF)
set(CMAKE_EXPORT_COMPILE_COMMANDS ON)

option(QUEXAL_WERROR "Treat warnings as errors" OFF)
add_library(quexal_warnings INTERFACE)
target_compile_options(quexal_warnings INTERFACE -Wall -Wextra -Wpedantic)
if(QUEXAL_WERROR)
  target_compile_options(quexal_warnings INTERFACE -Werror)
endif()

# quexal_sees(TARGET PUBLIC|PRIVATE|INTERFACE FOLDER...): TARGET includes
# files of these folders of src/ ("backends/sdl", "core").
function(quexal_sees target scope)
  set(dir ${CMAKE_BINARY_DIR}/include/${target})
  foreach(folder ${ARGN})
    get_filename_component(parent ${dir}/${folder} DIRECTORY)
    file(MAKE_DIRECTORY ${parent})
    file(CREATE_LINK ${QUEXAL_ROOT}/src/${folder} ${dir}/${folder} SYMBOLIC)
  endforeach()
  target_include_directories(${target} ${scope} ${dir})
endfunction()

# The pictures made from art/ by the picture generator PICGEN (a target or a
# path), built into the demo: sets QUEXAL_BUILTIN_PICTURES to the source made.
# The pictures themselves go to the build folder's gfx/.
function(quexal_builtin_pictures picgen)
  file(GLOB_RECURSE art CONFIGURE_DEPENDS ${QUEXAL_ROOT}/art/*)
  list(FILTER art EXCLUDE REGEX "/art/(paths|gfx|icons)/")  # pen paths; what is made
  set(made ${CMAKE_BINARY_DIR}/generated/builtin_pictures.cpp)
  add_custom_command(
    OUTPUT ${made}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/generated
    COMMAND ${picgen} --art ${QUEXAL_ROOT}/art --out ${CMAKE_BINARY_DIR}/gfx --embed ${made}
    DEPENDS ${picgen} ${art}
    COMMENT "Making the pictures from art/")
  set(QUEXAL_ART_SOURCES ${art} PARENT_SCOPE)
  set(QUEXAL_BUILTIN_PICTURES ${made} PARENT_SCOPE)
endfunction()

# The demo: the sequence, its scenes and all they use. Knows nothing of the
# screen it plays on.
set(QUEXAL_DEMO_SOURCES
  src/core/frame.cpp
  src/core/random.cpp
  src/core/vars.cpp
  src/graphics/extended_real.cpp
  src/graphics/fonts13h.cpp
  src/graphics/lines.cpp
  src/graphics/maths.cpp
  src/graphics/mode13h.cpp
  src/graphics/pcx.cpp
  src/graphics/spans.cpp
  src/particles/motpart.cpp
  src/particles/trajfout.cpp
  src/particles/trajon.cpp
  src/particles/trajsen.cpp
  src/scenes/bt.cpp
  src/scenes/bt_trajectoire.cpp
  src/scenes/bump.cpp
  src/scenes/dxogl2.cpp
  src/scenes/egouttes.cpp
  src/scenes/egouttes_bricks.cpp
  src/scenes/engrenages.cpp
  src/scenes/glacons.cpp
  src/scenes/mot3d.cpp
  src/scenes/mot3d_sphere.cpp
  src/scenes/nuages.cpp
  src/scenes/scroll.cpp
  src/scenes/senfout.cpp
  src/scenes/titre.cpp
  src/sequence/quexal.cpp)
list(TRANSFORM QUEXAL_DEMO_SOURCES PREPEND ${QUEXAL_ROOT}/)
set(QUEXAL_DEMO_FOLDERS platform graphics core particles scenes sequence)

# The headless display, and the seekable show that players build on it with
# the time notation of their command lines.
set(QUEXAL_HEADLESS_SOURCES
  src/backends/headless/headless.cpp
  src/player/seekable_show.cpp
  src/player/show_time.cpp)
list(TRANSFORM QUEXAL_HEADLESS_SOURCES PREPEND ${QUEXAL_ROOT}/)

# The frame as a monitor shows it, sharp or with the VGA monitor's look, on
# the processor.
set(QUEXAL_PICTURE_SOURCES
  src/picture/crt_look.cpp
  src/picture/crt_look_avx2.cpp
  src/picture/crt_look_fast.cpp
  src/picture/crt_look_glow.cpp
  src/picture/crt_look_glow_fixed.cpp
  src/picture/picture_scaler.cpp)
list(TRANSFORM QUEXAL_PICTURE_SOURCES PREPEND ${QUEXAL_ROOT}/)

# quexal_demo_libraries([SUFFIX suffix] [OPTIONS option...]): the libraries
# quexal_demo, quexal_headless and quexal_picture, each name followed by
# suffix, compiled with the options (which their users compile and link
# with too), after quexal_builtin_pictures.
function(quexal_demo_libraries)
  cmake_parse_arguments(PARSE_ARGV 0 ARG "" "SUFFIX" "OPTIONS")
  set(demo quexal_demo${ARG_SUFFIX})
  set(headless quexal_headless${ARG_SUFFIX})
  set(picture quexal_picture${ARG_SUFFIX})

  add_library(${demo} STATIC ${QUEXAL_DEMO_SOURCES} ${QUEXAL_BUILTIN_PICTURES})
  quexal_sees(${demo} PUBLIC ${QUEXAL_DEMO_FOLDERS})
  target_link_libraries(${demo} PRIVATE quexal_warnings)

  add_library(${headless} STATIC ${QUEXAL_HEADLESS_SOURCES})
  quexal_sees(${headless} PUBLIC backends/headless player)
  target_link_libraries(${headless} PUBLIC ${demo} PRIVATE quexal_warnings)

  add_library(${picture} STATIC ${QUEXAL_PICTURE_SOURCES})
  quexal_sees(${picture} PUBLIC platform graphics picture)
  target_link_libraries(${picture} PRIVATE quexal_warnings)

  if(ARG_OPTIONS)
    foreach(library ${demo} ${picture})
      target_compile_options(${library} PUBLIC ${ARG_OPTIONS})
      target_link_options(${library} INTERFACE ${ARG_OPTIONS})
    endforeach()
  endif()
endfunction()
