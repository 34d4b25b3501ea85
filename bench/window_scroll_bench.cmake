# The home screen (ui) in the desktop window (render) on a private Xvfb server
# (tests/support/Xvfb), its list and covers from the devserver in-process.
target_sources(window_scroll_bench PRIVATE ${PROJECT_SOURCE_DIR}/tests/support/Xvfb.cpp)
target_link_libraries(window_scroll_bench PRIVATE ui render devserver PkgConfig::SDL2)
