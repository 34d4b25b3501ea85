# The web view with its page process, the floor program it compares with,
# and a loopback server for the chapter.
target_link_libraries(web_page_bench PRIVATE webhost PkgConfig::HTTPLIB)
if(TARGET mochuan-page)
  add_dependencies(web_page_bench mochuan-page)
  target_compile_definitions(web_page_bench PRIVATE MOCHUAN_PAGE_PROGRAM="$<TARGET_FILE:mochuan-page>")
endif()
add_dependencies(web_page_bench web_page_floor)
target_compile_definitions(web_page_bench PRIVATE FLOOR_PROGRAM="$<TARGET_FILE:web_page_floor>")
