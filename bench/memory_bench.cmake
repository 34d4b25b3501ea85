# The devserver in-process, a private Xvfb server, the application (its
# screens run in a process of its own), the application program and the
# floor program it compares with.
target_link_libraries(memory_bench PRIVATE devserver app)
target_sources(memory_bench PRIVATE ${CMAKE_SOURCE_DIR}/tests/support/Xvfb.cpp
                                    ${CMAKE_SOURCE_DIR}/tests/support/EveryScreen.cpp)
set_target_properties(memory_bench PROPERTIES ENABLE_EXPORTS ON)
if(TARGET mochuan)
  add_dependencies(memory_bench mochuan mochuan-page)
  target_compile_definitions(memory_bench PRIVATE MOCHUAN_PAGE_PROGRAM="$<TARGET_FILE:mochuan-page>")
  target_compile_definitions(memory_bench PRIVATE MOCHUAN_PROGRAM="$<TARGET_FILE:mochuan>")
endif()
add_dependencies(memory_bench startup_floor)
target_compile_definitions(memory_bench PRIVATE FLOOR_PROGRAM="$<TARGET_FILE:startup_floor>")
