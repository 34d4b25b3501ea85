# Only the display libraries.
pkg_check_modules(FLOOR_DISPLAY REQUIRED IMPORTED_TARGET sdl2 cairo pangocairo)
target_link_libraries(startup_floor PRIVATE PkgConfig::FLOOR_DISPLAY)
