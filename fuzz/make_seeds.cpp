// Writes the seed corpora of the fuzz targets into <folder>/<target>/: Ion text, the same
// values in binary from the Ion writer, container files from the storage tests' builder,
// chunks from the chunk encoder and text-form books.
//   fuzz_make_seeds <folder>
#include <sys/stat.h>

#include <cstdio>
#include <string>
#include <vector>

#include "ChunkCodec.h"
#include "SimpleIStream.h"  // before the builder, which reads streams
#include "ContainerBuilder.h"
#include "UlxSymbols.h"
#include "ion.h"

#include "FuzzIon.h"

namespace {

using container_test::Bytes;

std::string g_root;

void save(const std::string &target, const std::string &name, const void *data, size_t size)
{
    std::string folder = g_root + "/" + target;
    mkdir(g_root.c_str(), 0755);
    mkdir(folder.c_str(), 0755);
    std::string path = folder + "/" + name;
    FILE *f = std::fopen(path.c_str(), "wb");
    if (!f || std::fwrite(data, 1, size, f) != size || std::fclose(f) != 0) {
        std::fprintf(stderr, "cannot write %s\n", path.c_str());
        std::exit(1);
    }
}

void save(const std::string &target, const std::string &name, const Bytes &bytes)
{
    save(target, name, bytes.data(), bytes.size());
}

void save(const std::string &target, const std::string &name, const std::string &text)
{
    save(target, name, text.data(), text.size());
}

// The values of the Ion text copied by the Ion writer into binary.
Bytes toBinary(const std::string &text)
{
    ION_READER *r = nullptr;
    if (ion_reader_open_bytes(&r, (BYTE *)text.data(), (SIZE)text.size(), nullptr)) std::exit(1);
    fuzz::Sink sink;
    ION_WRITER_OPTIONS options = {};
    options.output_as_binary = 1;
    ION_WRITER *w = nullptr;
    if (ion_writer_open_stream(&w, fuzz::Sink::handler, &sink, &options) || ion_writer_write_all_values(w, r) ||
        ion_writer_finish(w, nullptr) || ion_writer_close(w)) {
        std::fprintf(stderr, "cannot copy to binary: %s\n", text.c_str());
        std::exit(1);
    }
    ion_reader_close(r);
    return Bytes(sink.data.begin(), sink.data.end());
}

struct IonSeed {
    const char *name;
    const char *text;
};

const IonSeed kIonSeeds[] = {
    {"scalars", "null true false 0 -17 0x1F 9223372036854775808 1.5e3 -0e0 +inf nan 0.5 1d3 -0d+0 1.50 "
                "2007T 2007-02-23T12:14:33.079-08:00 abc 'x y' \"str\\u00e9\" {{AQID}} {{\"clob\"}} null.int"},
    {"containers", "[1, [2, (3 a + b)], {a:1, 'b c':[x::y::2], \"d\":{}}] () {} []"},
    {"annotations", "a::b::5 x::[y::{z:w::null.struct}] '$ion_1_0' $ion_1_0 7"},
    {"symbol_table", "$ion_symbol_table::{symbols:[\"p\",\"q\"]} $10 $11 {$10:$11} "
                     "$ion_symbol_table::{imports:$ion_symbol_table, symbols:[\"r\"]} $12"},
    {"long_strings", "'''long ''' '''string''' \"a\\nb\\tc\\x41\\U0001F600\" /* comment */ // line\n "
                     "abcdefghijklmnopqrstuvwxyzabcdefghijklmnopqrstuvwxyz"},
    {"book", "ZunaroDigitalBook section::{section_name:s1, page_templates:[{type:text, "
             "story_name:t1}]} storyline::{story_name:\"t1\", content_list:[\"Hello\", 1.5, 2e0]}"},
};

void ionSeeds()
{
    for (const IonSeed &s : kIonSeeds) {
        save("ion_text_reader", std::string(s.name) + ".ion", std::string(s.text));
        Bytes binary = toBinary(s.text);
        save("ion_binary_reader", std::string(s.name) + ".10n", binary);
        save("ion_roundtrip", std::string(s.name) + ".ion", std::string(s.text));
        save("ion_roundtrip", std::string(s.name) + ".10n", binary);
    }
}

void containerSeeds()
{
    using namespace container_test;
    using namespace quorsdk;
    {
        ContainerBuilder b;
        b.entity(700, kSym_bcRawMedia, "media bytes");
        save("container_reader", "one_entity.cont", b.build());
    }
    {
        ContainerBuilder b;
        b.containerId = "C0";
        b.docSymbols = documentSymbols(609, {"res_a", "res_b"});
        b.capabilities = capabilityList({capability(ionString("ulxgen.textBlock"), ionInt(1))});
        b.entity(610, kSym_bcRawMedia, "resource a");
        b.entity(611, kSym_bcRawFont, Bytes(40, 0x5A));
        b.entity(700, kSym_section, ionDocument(ionStruct({{kSym_section_name, ionSymbol(700)}})));
        b.entity(720, kSym_container_entity_map,
                 entityMap({{ionString("C0"), {700, 610}}, {ionString("C9"), {611}}}, {{700, {610}, {611}}}));
        save("container_reader", "symbols_capabilities_map.cont", b.build());
    }
    {
        ContainerBuilder b;
        b.version = 1;
        b.entity(700, kSym_bcRawMedia, "first");
        b.entity(700, kSym_bcRawMedia, "second");
        b.extraEntries.push_back({701, kSym_bcRawFont, 0, 10});
        b.indexPadding = 5;
        save("container_reader", "shared_ranges.cont", b.build());
    }
}

void chunkSeeds()
{
    using namespace datacompressionsdk;
    const std::string ion = kIonSeeds[0].text;
    const std::vector<std::pair<std::string, std::string>> inputs = {
        {"text", "hello, hello, hello world"},
        {"repeats", std::string(3000, 'a') + std::string(100, 'b')},
        {"ion", ion},
        {"byte", "x"},
    };
    for (const auto &input : inputs) {
        std::vector<std::uint8_t> out(input.second.size() + 1024);
        std::size_t size = out.size();
        if (encodeChunk(out.data(), &size, reinterpret_cast<const std::uint8_t *>(input.second.data()),
                        input.second.size()) != kChunkOk) {
            std::fprintf(stderr, "cannot encode %s\n", input.first.c_str());
            std::exit(1);
        }
        out.resize(size);
        save("chunk_decompressor", input.first + ".lzma", Bytes(out.begin(), out.end()));
    }
}

void bookSeeds()
{
    save("text_book_index", "two_entities.ion",
         std::string("ZunaroDigitalBook section::{section_name:s1} storyline::{story_name:\"t1\"}"));
    save("text_book_index", "nested_ids.ion",
         std::string("ZunaroDigitalBook section::{a:[1,{b:x},{section_name:s1}],section_name:s2} "
                     "book_metadata::{section_name:no,name:meta1} style::{font_size:3} "
                     "anchor::{anchor_name:a1, uri:\"http://x\"}"));
    save("text_book_index", "symbol_tables.ion",
         std::string("ZunaroDigitalBook section::{section_name:s1}\n$ion_symbol_table::{symbols:[\"q\"]}\n"
                     "storyline::{story_name:$10} a::b::c::d::e::f::g::style::{style_name:s}"));
    save("text_book_parsers", "section_storyline.ion",
         std::string("ZunaroDigitalBook\nsection::{section_name:s1, page_templates:[{ulx_id:t1, type:text,"
                     " content_list:[\"One two three.\"]}]}\nstoryline::{story_name:st1, content_list:[{type:text,"
                     " content_list:[\"Four five\"]}]}\ndocument_data::{reading_orders:[{reading_order_name:default,"
                     " sections:[s1]}]}\n"));
    save("text_book_parsers", "navigation.ion",
         std::string("ZunaroDigitalBook\nnav_unit::{nav_unit_name:u1, landmark_type:toc, representation:{label:\"One\"},"
                     " target_position:{id:10, offset:2}, entries:[u2]}\nnav_unit::{nav_unit_name:u2}\n"
                     "conditional_nav_group_unit::{nav_unit_name:g2, entry_set:[{orientation:portrait, entries:[u2]}]}\n"
                     "nav_container::{nav_container_name:toc1, nav_type:toc, entries:[u1, g2], imports:[toc1]}\n"
                     "section_navigation::[{section_name:s1, nav_containers:[toc1]}]\n"
                     "book_navigation::[{nav_containers:[toc1]}]\n"));
    save("text_book_parsers", "resources.ion",
         std::string("ZunaroDigitalBook\nexternal_resource::{resource_name:r1, location:\"f.ttf\","
                     " referred_resources:[\"r2\"]}\nexternal_resource::{resource_name:r2, search_path:\"two.png\"}\n"
                     "font::{location:\"f.ttf\", font_weight:bold}\ngradient::{gradient_name:g1, gradient_type:linear,"
                     " gradient_stops:[{gradient_stop:0}, {gradient_stop:1}]}\n"
                     "preview_images::{section_name:s1, orientation:landscape, thumbnails:[r2]}\n"));
    // Longer than the index's 8192-byte reads.
    std::string big = "ZunaroDigitalBook\n";
    for (int i = 0; big.size() < 9000; ++i)
        big += "storyline::{story_name:t" + std::to_string(i) + ", content_list:[\"" + std::string(60, 'w') +
               "\"]}\n";
    save("text_book_index", "many_entities.ion", big);
}

}  // namespace

int main(int argc, char **argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <corpus folder>\n", argv[0]);
        return 2;
    }
    g_root = argv[1];
    ionSeeds();
    containerSeeds();
    chunkSeeds();
    bookSeeds();
    return testing::Test::HasFailure() ? 1 : 0;
}
