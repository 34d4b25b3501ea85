# The painter and cairo, which makes the reference figure.
target_link_libraries(render_bench PRIVATE render)
