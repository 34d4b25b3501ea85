# The ZIP writer of the tests makes the benchmark's archive; the RAR comes from
# the test fixtures; unpack_tool is the program timed against the tools.
target_sources(${name} PRIVATE ${CMAKE_SOURCE_DIR}/tests/support/ZipWriter.cpp)
target_compile_definitions(${name} PRIVATE MOCHUAN_FIXTURES="${CMAKE_SOURCE_DIR}/tests/fixtures"
                                           MOCHUAN_UNPACK_TOOL="$<TARGET_FILE:unpack_tool>")
add_dependencies(${name} unpack_tool)
