# The listening screen (ui) against the devserver in-process, playing through
# SDL's dummy audio driver.
target_link_libraries(listening_audio_bench PRIVATE ui render devserver)
