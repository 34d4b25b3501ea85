# The listening screen (ui) against the devserver in-process, playing through
# SDL's dummy audio driver.
target_link_libraries(listening_audio_bench PRIVATE ui render devserver)
# The decoder alone is timed through the same loaded libsndfile.
target_include_directories(listening_audio_bench PRIVATE
  $<TARGET_PROPERTY:PkgConfig::SNDFILE,INTERFACE_INCLUDE_DIRECTORIES>
  $<TARGET_PROPERTY:PkgConfig::SDL2,INTERFACE_INCLUDE_DIRECTORIES>)
