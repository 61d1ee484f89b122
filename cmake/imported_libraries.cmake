# Imported targets for the libraries that ship no CMake or pkg-config files of their own.

# StormLib reads and writes the map archives.
find_path(KELDRA_STORM_INCLUDE_DIR StormLib.h REQUIRED)
find_library(KELDRA_STORM_LIBRARY storm REQUIRED)
add_library(StormLib::StormLib UNKNOWN IMPORTED)
set_target_properties(StormLib::StormLib PROPERTIES
  IMPORTED_LOCATION ${KELDRA_STORM_LIBRARY}
  INTERFACE_INCLUDE_DIRECTORIES ${KELDRA_STORM_INCLUDE_DIR})

# libjpeg is linked statically, so pictel runs on its own when the main program writes it out.
find_path(KELDRA_JPEG_INCLUDE_DIR jpeglib.h REQUIRED)
find_library(KELDRA_JPEG_STATIC NAMES libjpeg.a REQUIRED)
add_library(JPEG::static STATIC IMPORTED)
set_target_properties(JPEG::static PROPERTIES
  IMPORTED_LOCATION ${KELDRA_JPEG_STATIC}
  INTERFACE_INCLUDE_DIRECTORIES ${KELDRA_JPEG_INCLUDE_DIR})
