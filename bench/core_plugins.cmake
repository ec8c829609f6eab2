# Loading a folder of 20 plug-in libraries through the plug-in manager beside raw dlopen and
# dlsym of the same files, and a second pass over the loaded folder.
if(TARGET Core)
  set(CORE_BENCH_PLUGIN_FOLDER ${CMAKE_BINARY_DIR}/bench-plugins)
  set(CORE_BENCH_PLUGINS)
  foreach(i RANGE 1 20)
    add_library(core_bench_plugin_${i} MODULE ${PROJECT_SOURCE_DIR}/vesk/core/tests/plugins/TestPlugin.cpp)
    target_link_libraries(core_bench_plugin_${i} PRIVATE Core)
    target_compile_options(core_bench_plugin_${i} PRIVATE -fno-gnu-unique)
    target_compile_definitions(core_bench_plugin_${i} PRIVATE TEST_PLUGIN_ID="Bench${i}")
    set_target_properties(core_bench_plugin_${i} PROPERTIES PREFIX "" OUTPUT_NAME bench${i}
      LIBRARY_OUTPUT_DIRECTORY ${CORE_BENCH_PLUGIN_FOLDER})
    list(APPEND CORE_BENCH_PLUGINS core_bench_plugin_${i})
  endforeach()
  folimor_add_bench(core_plugins_bench SOURCES ${CMAKE_CURRENT_LIST_DIR}/core_plugins_bench.cpp
                    LIBS Core ${CMAKE_DL_LIBS})
  target_compile_definitions(core_plugins_bench PRIVATE BENCH_PLUGIN_FOLDER="${CORE_BENCH_PLUGIN_FOLDER}")
  add_dependencies(core_plugins_bench ${CORE_BENCH_PLUGINS})
endif()
