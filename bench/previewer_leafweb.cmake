# The leafweb command client against our leafweb.exe beside raw QNetworkAccessManager GETs to
# the same reader, in one run: 10 queued page turns per send. Target: within 1.2 times the raw
# GETs.
if(TARGET previewer AND TARGET leafweb)
  folimor_add_bench(previewer_leafweb_bench SOURCES ${CMAKE_CURRENT_LIST_DIR}/previewer_leafweb_bench.cpp LIBS previewer)
  set_target_properties(previewer_leafweb_bench PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/e2e-app)
  add_dependencies(previewer_leafweb_bench leafweb)
endif()
