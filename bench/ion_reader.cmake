# msgpack-c decodes the same records beside the binary reader.
find_package(msgpack CONFIG REQUIRED)
folimor_add_bench(ion_reader_bench SOURCES ${CMAKE_CURRENT_LIST_DIR}/ion_reader_bench.cpp LIBS ion msgpackc)
