# The adapter plug-in's frame calls beside the view's own update and draw.
if(TARGET quor_adapter)
  folimor_add_bench(quor_adapter_plugin_bench SOURCES ${CMAKE_CURRENT_LIST_DIR}/quor_adapter_plugin_bench.cpp
                    LIBS quor_adapter quor_adapter_testing)
endif()
