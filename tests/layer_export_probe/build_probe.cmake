# Builds the export probe once the header it expects the compiler to miss is known to exist
# below src/: a probe whose header is gone would pass on "No such file" whatever the layers
# export.
#   cmake -DSOURCE_DIR=... -DBUILD_DIR=... -DHEADER=listing/listing_host.h -P build_probe.cmake
if(NOT EXISTS "${SOURCE_DIR}/src/${HEADER}")
  message(FATAL_ERROR "src/${HEADER} does not exist: the probe would prove nothing")
endif()
execute_process(COMMAND ${CMAKE_COMMAND} --build "${BUILD_DIR}" --target qv_layer_export_probe
  OUTPUT_VARIABLE out ERROR_VARIABLE out)
message("${out}")
