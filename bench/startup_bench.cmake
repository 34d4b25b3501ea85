# The devserver in-process, the application program it starts and the floor
# program it compares with.
target_link_libraries(startup_bench PRIVATE devserver)
if(TARGET mochuan)
  add_dependencies(startup_bench mochuan)
  target_compile_definitions(startup_bench PRIVATE MOCHUAN_PROGRAM="$<TARGET_FILE:mochuan>")
endif()
add_dependencies(startup_bench startup_floor)
target_compile_definitions(startup_bench PRIVATE FLOOR_PROGRAM="$<TARGET_FILE:startup_floor>")
