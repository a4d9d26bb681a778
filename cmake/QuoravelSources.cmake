# Source lists are globbed so that a new file needs no edit here.
# Engine sources: every .cpp under src/ except gui/ folders, src/ui and src/apps.
function(qv_engine_sources out)
  file(GLOB_RECURSE all CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/src/*.cpp)
  list(FILTER all EXCLUDE REGEX "/gui/")
  list(FILTER all EXCLUDE REGEX "/src/ui/")
  list(FILTER all EXCLUDE REGEX "/src/apps/")
  list(FILTER all EXCLUDE REGEX "/stand_ins/")
  set(${out} ${all} PARENT_SCOPE)
endfunction()

# Window sources: gui/ folders and src/ui.
function(qv_window_sources out)
  file(GLOB_RECURSE gui CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/src/*/gui/*.cpp ${CMAKE_SOURCE_DIR}/src/*/*/gui/*.cpp)
  file(GLOB_RECURSE ui CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/src/ui/*.cpp)
  set(${out} ${gui} ${ui} PARENT_SCOPE)
endfunction()
