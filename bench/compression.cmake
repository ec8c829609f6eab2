folimor_add_bench(compression_bench SOURCES ${CMAKE_CURRENT_LIST_DIR}/compression_bench.cpp
                  LIBS sdk_decompression sdk_compression lzma_sdk)
