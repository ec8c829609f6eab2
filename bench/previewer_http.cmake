# The previewer's HTTP client against the render server's stand-in beside a minimal blocking
# POSIX client, in one run: 1,000 small exchanges and 20 bodies of 8 MiB. Targets: within
# 1.5 times the POSIX client, bodies at 200 MB/s or more.
if(TARGET previewer AND TARGET standin_server_vesk4)
  folimor_add_bench(previewer_http_bench SOURCES ${CMAKE_CURRENT_LIST_DIR}/previewer_http_bench.cpp LIBS previewer)
  set_target_properties(previewer_http_bench PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/e2e-app)
  add_dependencies(previewer_http_bench standin_server_vesk4)
endif()
