# The devserver in-process, private Xvfb servers, the application program it
# starts and the floor program it compares with.
target_link_libraries(startup_bench PRIVATE devserver)
target_sources(startup_bench PRIVATE ${CMAKE_SOURCE_DIR}/tests/support/Xvfb.cpp)
if(TARGET mochuan)
  add_dependencies(startup_bench mochuan)
  target_compile_definitions(startup_bench PRIVATE MOCHUAN_PROGRAM="$<TARGET_FILE:mochuan>")
endif()
add_dependencies(startup_bench startup_floor)
target_compile_definitions(startup_bench PRIVATE FLOOR_PROGRAM="$<TARGET_FILE:startup_floor>")
