# The adapter's conversions beside the SDK operations they wrap.
if(TARGET quor_adapter)
  folimor_add_bench(quor_adapter_bench SOURCES ${CMAKE_CURRENT_LIST_DIR}/quor_adapter_bench.cpp
                    ${CMAKE_CURRENT_LIST_DIR}/quor_adapter_render_bench.cpp
                    ${CMAKE_CURRENT_LIST_DIR}/quor_adapter_pages_bench.cpp
                    LIBS quor_adapter quor_adapter_testing)
endif()
