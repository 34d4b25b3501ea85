# The floor program: the web documents alone.
target_link_libraries(web_page_floor PRIVATE web)
