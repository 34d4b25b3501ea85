# Only the display libraries, and the program's own PNG writer.
pkg_check_modules(FLOOR_DISPLAY REQUIRED IMPORTED_TARGET sdl2 cairo pangocairo libpng)
target_sources(startup_floor PRIVATE ${CMAKE_SOURCE_DIR}/platform/render/PngFile.cpp)
target_link_libraries(startup_floor PRIVATE PkgConfig::FLOOR_DISPLAY)
