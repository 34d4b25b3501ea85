# The ZIP writer of the tests makes the benchmark's archive; large.rar comes
# from the test fixtures.
target_sources(${name} PRIVATE ${CMAKE_SOURCE_DIR}/tests/support/ZipWriter.cpp)
target_compile_definitions(${name} PRIVATE MOCHUAN_FIXTURES="${CMAKE_SOURCE_DIR}/tests/fixtures")
