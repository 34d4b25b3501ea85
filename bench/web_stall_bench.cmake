# The web view with its page process, and a loopback server for the pages.
target_link_libraries(web_stall_bench PRIVATE webhost PkgConfig::HTTPLIB)
if(TARGET mochuan-page)
  add_dependencies(web_stall_bench mochuan-page)
  target_compile_definitions(web_stall_bench PRIVATE MOCHUAN_PAGE_PROGRAM="$<TARGET_FILE:mochuan-page>")
endif()
