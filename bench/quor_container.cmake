# Transform products, inverses and rectangle mapping per kind beside a plain 3x3 product;
# edge resolution of containers beside the raw SDK property lookup of the same ids.
if(TARGET quor_container)
  folimor_add_bench(quor_container_bench SOURCES ${CMAKE_CURRENT_LIST_DIR}/quor_container_bench.cpp
                    LIBS quor_renderer)
endif()
