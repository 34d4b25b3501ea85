# The home screen (ui) drawn by the painter.
target_link_libraries(home_list_bench PRIVATE ui render)
