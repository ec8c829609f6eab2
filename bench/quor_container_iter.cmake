# The container iterator's post-order walk beside a plain recursive walk of the same tree.
if(TARGET quor_container_bench)
  target_sources(quor_container_bench PRIVATE ${CMAKE_CURRENT_LIST_DIR}/container_iterator_bench.cpp)
endif()
