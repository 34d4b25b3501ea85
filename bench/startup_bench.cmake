# The devserver in-process, and the application program it starts.
target_link_libraries(startup_bench PRIVATE devserver)
if(TARGET mochuan)
  add_dependencies(startup_bench mochuan)
  target_compile_definitions(startup_bench PRIVATE MOCHUAN_PROGRAM="$<TARGET_FILE:mochuan>")
endif()
