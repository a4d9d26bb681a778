# One static library per engine layer folder of src/ (window code is in src/ui, the window
# library). qv_layer(name LINKS deps...) builds qv_<name> from src/<name>/**.cpp, linking only
# the layers below it that it names.
set(QV_ENGINE_LAYERS "" CACHE INTERNAL "")

# A library exports its own folder of src/ and nothing else: its users include "<folder>/x.h"
# through build/layer_include/<folder>/, which holds only a link to src/<folder>. A layer thus
# finds the headers of the layers it links and no others, so the compiler refuses an include
# up or across the stack as the layer check does.
function(qv_export_folder target folder)
  set(root ${CMAKE_BINARY_DIR}/layer_include/${folder})
  file(MAKE_DIRECTORY ${root})
  file(CREATE_LINK ${CMAKE_SOURCE_DIR}/src/${folder} ${root}/${folder} SYMBOLIC)
  target_include_directories(${target} PUBLIC ${root})
endfunction()

# The include check of the layer stack runs before any layer is compiled.
file(GLOB_RECURSE QV_ALL_SOURCES CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/src/*.cpp ${CMAKE_SOURCE_DIR}/src/*.h)
add_custom_command(
  OUTPUT ${CMAKE_BINARY_DIR}/layer_check.stamp
  COMMAND ${Python3_EXECUTABLE} ${CMAKE_SOURCE_DIR}/cmake/check_layers.py
          --stamp ${CMAKE_BINARY_DIR}/layer_check.stamp ${CMAKE_SOURCE_DIR}/src
  DEPENDS ${QV_ALL_SOURCES} ${CMAKE_SOURCE_DIR}/cmake/check_layers.py
  COMMENT "Checking the layer stack of src/")
add_custom_target(qv_layer_check DEPENDS ${CMAKE_BINARY_DIR}/layer_check.stamp)

# A library of src/ compiles its files in batches of 8 (a unity build): the headers and the
# templates they instantiate are compiled once a batch, not once a file, which makes a cold
# build several times quicker. A file whose anonymous-namespace names meet another's of its
# batch is compiled alone: it is listed in QV_NO_UNITY_SOURCES (CMakeLists.txt), or better, its
# names are made its own. QV_UNITY_LIBS=OFF compiles every file alone.
function(qv_unity_batches target)
  set_target_properties(${target} PROPERTIES UNITY_BUILD ${QV_UNITY_LIBS} UNITY_BUILD_BATCH_SIZE 8)
endfunction()

function(qv_layer name)
  cmake_parse_arguments(L "" "" "LINKS" ${ARGN})
  file(GLOB_RECURSE sources CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/src/${name}/*.cpp)
  if(NOT sources)
    return()
  endif()
  add_library(qv_${name} STATIC ${sources})
  qv_export_folder(qv_${name} ${name})
  qv_unity_batches(qv_${name})
  target_compile_definitions(qv_${name} PUBLIC QV_VERSION_TEXT="${PROJECT_VERSION}")
  target_link_libraries(qv_${name} PUBLIC ${L_LINKS})
  add_dependencies(qv_${name} qv_layer_check)
  set(QV_ENGINE_LAYERS ${QV_ENGINE_LAYERS} qv_${name} CACHE INTERNAL "")
endfunction()
