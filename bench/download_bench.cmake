# The loopback server.
target_link_libraries(download_bench PRIVATE PkgConfig::HTTPLIB)
