# A text wrapper laying out 100 KB of justified, hyphenated English beside ICU line breaking,
# hb_shape over hb-ft and a greedy fill of the same text, same run.
if(TARGET quor_text AND TARGET quor_resource_bundle)
  if(NOT TARGET harfbuzz::harfbuzz)
    find_package(harfbuzz CONFIG REQUIRED)
  endif()
  find_package(Freetype REQUIRED)
  find_package(ICU 72 REQUIRED COMPONENTS uc data)
  folimor_add_bench(quor_text_wrapper_bench SOURCES ${CMAKE_CURRENT_LIST_DIR}/text_wrapper_bench.cpp
                    LIBS quor_renderer harfbuzz::harfbuzz Freetype::Freetype ICU::uc ICU::data)
  add_dependencies(quor_text_wrapper_bench quor_resource_bundle)
  target_compile_definitions(quor_text_wrapper_bench PRIVATE QUOR_RESOURCE_BUNDLE="${QUOR_RESOURCE_BUNDLE}")
endif()
