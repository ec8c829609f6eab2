# One over-limit report to the cache manager with 10,000 registered proxies beside a stable
# sort of 10,000 floats.
if(TARGET quor_resource)
  folimor_add_bench(quor_cache_manager_bench SOURCES ${CMAKE_CURRENT_LIST_DIR}/quor_cache_manager_bench.cpp
                    LIBS quor_renderer)
endif()
