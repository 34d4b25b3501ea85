# The home screen (ui) drawn by the painter, its list from a local server.
target_link_libraries(home_list_bench PRIVATE ui render PkgConfig::HTTPLIB)
