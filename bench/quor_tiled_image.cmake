# A 4096 x 4096 PNG resource at scale 1.0 as tiles, decoded and composed for the first time,
# beside one decode of the same file.
if(TARGET quor_resource)
  find_package(Qt5 5.15 REQUIRED COMPONENTS Gui)
  folimor_add_bench(quor_tiled_image_bench SOURCES ${CMAKE_CURRENT_LIST_DIR}/quor_tiled_image_bench.cpp
                    LIBS quor_renderer Qt5::Gui)
endif()
