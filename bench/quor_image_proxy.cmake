# A million fetches from an image proxy holding its image beside a million copies of a
# shared pointer under a recursive mutex.
if(TARGET quor_resource)
  folimor_add_bench(quor_image_proxy_bench SOURCES ${CMAKE_CURRENT_LIST_DIR}/quor_image_proxy_bench.cpp
                    LIBS quor_renderer)
endif()
