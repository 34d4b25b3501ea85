# The player against SDL's dummy audio driver; the bench makes its MP3 with
# the audio tests' encoder (FFmpeg's libraries, linked here for that only).
target_sources(${name} PRIVATE ${CMAKE_SOURCE_DIR}/tests/platform/AudioFiles.cpp)
target_link_libraries(${name} PRIVATE platform PkgConfig::FFMPEG)
