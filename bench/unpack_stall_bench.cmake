# The loopback server, and the tests' ZIP writer for the archive.
target_link_libraries(unpack_stall_bench PRIVATE PkgConfig::HTTPLIB)
target_sources(unpack_stall_bench PRIVATE ${CMAKE_SOURCE_DIR}/tests/support/ZipWriter.cpp)
