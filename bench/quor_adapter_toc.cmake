# The adapter's table of contents beside a walk of the SDK navigation it is built from.
if(TARGET quor_adapter)
  folimor_add_bench(quor_adapter_toc_bench SOURCES ${CMAKE_CURRENT_LIST_DIR}/quor_adapter_toc_bench.cpp
                    LIBS quor_adapter)
endif()
