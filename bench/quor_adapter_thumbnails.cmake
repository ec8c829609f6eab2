# The thumbnail renderer beside the render view's own steps and jumps.
if(TARGET quor_adapter)
  folimor_add_bench(quor_adapter_thumbnails_bench SOURCES ${CMAKE_CURRENT_LIST_DIR}/quor_adapter_thumbnails_bench.cpp
                    LIBS quor_adapter quor_adapter_testing)
  target_include_directories(quor_adapter_thumbnails_bench PRIVATE ${PROJECT_SOURCE_DIR}/Plugins/QuorAdapter/adapter/tests)
endif()
