// Writes the seed corpora of the fuzz targets into <folder>/<target>/: Ion text, the same
// values in binary from the Ion writer, container files from the storage tests' builder,
// chunks from the chunk encoder, text-form books, PDFs from the PDF tests' writer and book
// databases written by the SDK, compiled hyphenation dictionaries of small pattern files,
// command arrays and outline steps of a few shapes, small images of every format the book
// decoders read, the font tests' fonts (one given a kern table) and text books with their
// resource files.
//   fuzz_make_seeds <folder>
#include <sqlite3.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <boost/filesystem/operations.hpp>

#include "BookFactory.h"
#include "BookNavigationInfo.h"
#include "ChunkCodec.h"
#include "DigitalBook.h"
#include "DocSection.h"
#include "IBookContent.h"
#include "IDBStorage.h"
#include "IReadingOrder.h"
#include "Navigation.h"
#include "PageLayouts.h"
#include "PdfWriter.h"
#include "PropertyList.h"
#include "SimpleIStream.h"  // before the builder, which reads streams
#include "ContainerBuilder.h"
#include "StoryLine.h"
#include "Structure.h"
#include "SymbolTable.h"
#include "UlxSymbols.h"
#include "ion.h"

#include "gfx/Canvas.h"
#include "gfx/ImageCodec.h"
#include <jpeglib.h>

#include "CraftedImages.h"
#include "FuzzIon.h"
#include "HyphenDictionaryFiles.h"

namespace {

using container_test::Bytes;

// The corpus folder from the command line, set by main before the first seed function runs; save
// and drawnPng build their paths on it.
std::string g_root;

// Writes one seed file, replacing one of the same name. A failure prints the path and ends the
// program with status 1, so callers have no result to test.
void save(const std::string &target, const std::string &name, const void *data, size_t size)
{
    std::string folder = g_root + "/" + target;
    // The mkdir results are not read because the folders already exist for later seeds of a
    // target; a folder that really could not be made shows as the failed fopen below. One level is
    // made at a time, so the parent of g_root must exist.
    mkdir(g_root.c_str(), 0755);
    mkdir(folder.c_str(), 0755);
    std::string path = folder + "/" + name;
    FILE *f = std::fopen(path.c_str(), "wb");
    // fclose is part of the test because buffered bytes may reach the disk only there, and a full
    // disk would otherwise go unnoticed. An empty seed passes, since fwrite then answers 0, which
    // equals size.
    if (!f || std::fwrite(data, 1, size, f) != size || std::fclose(f) != 0) {
        std::fprintf(stderr, "cannot write %s\n", path.c_str());
        std::exit(1);
    }
}

void save(const std::string &target, const std::string &name, const Bytes &bytes)
{
    save(target, name, bytes.data(), bytes.size());
}

// The length comes from the string object, not from a terminator, so seeds with zero bytes inside,
// such as PNGs, fonts and databases, are written whole.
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
    // The Ion calls answer nonzero on failure, so the chain stops at the first one that fails.
    // Finish and close must both come before sink.data is read, because the writer may hold output
    // back until then.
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

// The name becomes the file stem, so it must differ between entries, and the text must be valid
// Ion, or toBinary ends the program. chunkSeeds takes the first entry by its index, so reordering
// the table changes that seed too.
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

// Every text is saved in both forms. The round trip target takes either, so its folder holds both
// under one stem, told apart by the extensions .ion and .10n.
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
        // The id C0 is repeated in the entity map below, which lists 700 and 610 under it. The map
        // puts 611 under C9, although an entity 611 is added to this container too.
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
        // Two entities with the same id and type but different bytes, followed by an index entry
        // added directly, for which no entity is added, and by padding of the index.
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
    // The scalars text of kIonSeeds, used here as ordinary bytes to compress.
    const std::string ion = kIonSeeds[0].text;
    const std::vector<std::pair<std::string, std::string>> inputs = {
        {"text", "hello, hello, hello world"},
        {"repeats", std::string(3000, 'a') + std::string(100, 'b')},
        {"ion", ion},
        {"byte", "x"},
    };
    for (const auto &input : inputs) {
        // The extra 1024 bytes leave room for the encoder's overhead, which outweighs the saving
        // on tiny inputs: the one byte of "x" gets a buffer of 1025. The size goes in as the room
        // available and comes back as the length written, so the buffer is cut to it before it is
        // saved.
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
    // Here section_name appears inside a nested list (s1), at the top level of the same section
    // (s2), and in a book_metadata value that also has a name; the style value has no name field
    // at all.
    save("text_book_index", "nested_ids.ion",
         std::string("ZunaroDigitalBook section::{a:[1,{b:x},{section_name:s1}],section_name:s2} "
                     "book_metadata::{section_name:no,name:meta1} style::{font_size:3} "
                     "anchor::{anchor_name:a1, uri:\"http://x\"}"));
    // The symbol table stands between two entities. The Ion system symbols take ids 1 to 9, so $10
    // in the storyline after it means q, the first symbol of the new table. The last value carries
    // seven other annotations, a to g, before style.
    save("text_book_index", "symbol_tables.ion",
         std::string("ZunaroDigitalBook section::{section_name:s1}\n$ion_symbol_table::{symbols:[\"q\"]}\n"
                     "storyline::{story_name:$10} a::b::c::d::e::f::g::style::{style_name:s}"));
    // The section holds its text directly in its page template, and the reading order named
    // default lists only s1; nothing in the book refers to the storyline st1. The names s1, t1 and
    // default are among those the parser target looks up.
    save("text_book_parsers", "section_storyline.ion",
         std::string("ZunaroDigitalBook\nsection::{section_name:s1, page_templates:[{ulx_id:t1, type:text,"
                     " content_list:[\"One two three.\"]}]}\nstoryline::{story_name:st1, content_list:[{type:text,"
                     " content_list:[\"Four five\"]}]}\ndocument_data::{reading_orders:[{reading_order_name:default,"
                     " sections:[s1]}]}\n"));
    // The unit u1 and the group g2 both lead to u2, and toc1 names itself in its imports, so code
    // that follows imports meets a cycle. The section and the book refer to the same container.
    save("text_book_parsers", "navigation.ion",
         std::string("ZunaroDigitalBook\nnav_unit::{nav_unit_name:u1, landmark_type:toc, representation:{label:\"One\"},"
                     " target_position:{id:10, offset:2}, entries:[u2]}\nnav_unit::{nav_unit_name:u2}\n"
                     "conditional_nav_group_unit::{nav_unit_name:g2, entry_set:[{orientation:portrait, entries:[u2]}]}\n"
                     "nav_container::{nav_container_name:toc1, nav_type:toc, entries:[u1, g2], imports:[toc1]}\n"
                     "section_navigation::[{section_name:s1, nav_containers:[toc1]}]\n"
                     "book_navigation::[{nav_containers:[toc1]}]\n"));
    // The resource r1 refers to r2, which has a search path in place of a location, and the font
    // names the same f.ttf as r1. The files themselves are not part of the seed.
    save("text_book_parsers", "resources.ion",
         std::string("ZunaroDigitalBook\nexternal_resource::{resource_name:r1, location:\"f.ttf\","
                     " referred_resources:[\"r2\"]}\nexternal_resource::{resource_name:r2, search_path:\"two.png\"}\n"
                     "font::{location:\"f.ttf\", font_weight:bold}\ngradient::{gradient_name:g1, gradient_type:linear,"
                     " gradient_stops:[{gradient_stop:0}, {gradient_stop:1}]}\n"
                     "preview_images::{section_name:s1, orientation:landscape, thumbnails:[r2]}\n"));
    // Longer than the index's 8192-byte reads.
    std::string big = "ZunaroDigitalBook\n";
    // The loop tests the length before adding a line, so the text ends a little over 9000 bytes.
    // The header is 18 bytes, the ten lines with a one-digit number are 106 each and later ones
    // 107, which makes 85 storylines, t0 to t84, and 9103 bytes.
    for (int i = 0; big.size() < 9000; ++i)
        big += "storyline::{story_name:t" + std::to_string(i) + ", content_list:[\"" + std::string(60, 'w') +
               "\"]}\n";
    save("text_book_index", "many_entities.ion", big);
}

void pdfSeeds()
{
    using namespace pdftest;
    save("pdf_document", "one_page.pdf", onePage(200, 100, "1 0 0 rg 0 0 100 100 re f BT /F1 12 Tf 5 50 Td (Hi) Tj ET"));
    save("pdf_document", "three_pages.pdf", makePdf(widthPages({100, 300, 50})));
    {
        DocSpec d;
        PageSpec p;
        // The page is 300 by 200 and the image matrix in its content is 300 0 0 200, which
        // stretches the unit square of a PDF image over the whole page.
        p.mediaBox = {0, 0, 300, 200};
        p.rotate = 90;
        p.content = "q 300 0 0 200 0 0 cm /Im1 Do Q";
        p.withImage = true;
        d.pages.push_back(p);
        // push_back stored a copy, so changing p leaves the first page as it was. The second page
        // starts from the same values and therefore keeps the media box and withImage as well.
        p.rotate = 270;
        p.withShading = true;
        p.content = "/Sh1 sh";
        d.pages.push_back(p);
        save("pdf_document", "rotated.pdf", makePdf(d));
    }
    {
        DocSpec d;
        PageSpec p;
        p.mediaBox = {0, 0, 400, 400};
        // As corners, the crop box is 200 wide and 100 high inside a 400 by 400 page. The form is
        // placed at 60 70, ten units in from the lower left corner of the box, so its origin falls
        // inside it.
        p.cropBox = {50, 60, 250, 160};
        p.withForm = true;
        p.content = "q 2 0 0 2 60 70 cm /Fm1 Do Q";
        d.pages.push_back(p);
        save("pdf_document", "crop_box.pdf", makePdf(d));
    }
    save("pdf_document", "bad_startxref.pdf", withBadStartxref(makePdf(widthPages({120, 80}))));
    save("pdf_document", "shifted_offsets.pdf", withShiftedOffsets(onePage(90, 90, "0 0 1 rg 10 10 50 50 re f")));
    {
        DocSpec d = widthPages({60, 70});
        // The count given is 9 while the document has only two pages.
        d.countOverride = 9;
        d.kidsCycle = true;
        save("pdf_document", "kids_cycle.pdf", makePdf(d));
    }
}

// A book database written by the SDK in a folder of its own; the file is then repacked
// with small pages, which keeps the seeds small.
class SeedBook {
public:
    SeedBook()
    {
        // An array rather than a pointer to a literal, because mkdtemp writes the chosen name over
        // the X characters.
        char dir[] = "/tmp/folimor-seed-book-XXXXXX";
        if (!mkdtemp(dir)) fail("cannot make a folder");
        m_folder = dir;
        using namespace quorsdk;
        // The storage must exist before the book is opened over it. The reading order is fetched
        // once here and kept, since addSection inserts into it each time.
        if (StorageFactory::createStorage(m_db, m_folder, "book", kLocalSqlLiteDB, nullptr, 3) != 0 ||
            BookFactory::openWithStorage(m_book, m_db) != 0)
            fail("cannot open a new book database");
        SharedPtr<IBookContent> content;
        if (m_book->getBookContent(content) != 0 || !content || content->getDefaultReadingOrder(m_order) != 0 ||
            !m_order)
            fail("no reading order");
    }
    ~SeedBook()
    {
        // The book and its storage are let go before their folder is deleted. After finish both
        // are already empty and the resets do nothing. The error_code form of remove_all reports
        // failures there instead of throwing from a destructor.
        m_book.reset();
        m_db.reset();
        boost::system::error_code ignored;
        boost::filesystem::remove_all(m_folder, ignored);
    }

    quorsdk::IDigitalBook *book() { return m_book.get(); }

    // A new object name; named here rather than by the object factory's random ids, so
    // that the seeds come out the same every time.
    quorsdk::SymbolID newId(const char *kind)
    {
        // One counter serves all kinds, so the number depends on the order of the calls: the first
        // addSection with a single text makes story1, text2 and section3, and the next begins at
        // story4. Adding a newId call renames everything after it and changes the seed files.
        std::string name = kind + std::to_string(++m_names);
        quorsdk::SymbolID id = m_book->getSymbolTable()->addSymbol(name.c_str(), -1);
        if (id == 0) fail("no new id");
        return id;
    }

    // A section at the end of the reading order whose storyline holds a text structure with
    // each of the texts; answers the first structure's id.
    quorsdk::SymbolID addSection(const std::vector<const char *> &texts)
    {
        using namespace quorsdk;
        // The parts are linked step by step: the structures become children of the storyline's own
        // structure, the page template names the storyline through its story_name property, and
        // the section holds the template. Nothing is registered until all the links are in place.
        SharedPtr<StoryLine> story(new StoryLine(m_book.get(), newId("story")));
        std::vector<SharedPtr<UlxObject>> objects;
        SymbolID first = 0;
        for (const char *text : texts) {
            SymbolID id = newId("text");
            // The first id is kept for the caller, which may pass it to addContents as a target.
            // With no texts the answer stays 0.
            if (!first) first = id;
            SharedPtr<Structure> structure(new Structure(m_book.get(), id));
            structure->getPropertyList()->setProperty(kSym_type, PropertyValue::initSymbol(kSym_text), false);
            structure->addText(static_cast<int32_t>(std::strlen(text)), text);
            story->getStructure()->appendChild(structure);
            // The list keeps the structures for the loop at the end, which registers them first,
            // then the storyline, then the section.
            objects.push_back(structure);
        }
        SymbolID sectionId = newId("section");
        SharedPtr<DocSection> section(new DocSection(m_book.get(), sectionId));
        SharedPtr<IConditionalLayout> layout(new LayoutImpl(m_book.get()));
        SymbolID storyName = 0;
        story->getStoryName(storyName);
        layout->getProperties()->setProperty(kSym_story_name, PropertyValue::initSymbol(storyName), false);
        section->addPageTemplate(layout);
        m_order->insertSection(static_cast<int32_t>(sectionId), -1);
        objects.push_back(story);
        objects.push_back(section);
        for (const SharedPtr<UlxObject> &object : objects)
            if (object->registerObject() != 0) fail("cannot register an object");
        return first;
    }

    // A table of contents with one unit per target, each at an offset in its element.
    void addContents(const std::vector<quorsdk::SymbolID> &targets)
    {
        using namespace quorsdk;
        SharedPtr<__NavigationContainer> toc(new __NavigationContainer(m_book.get(), newId("toc")));
        toc->setNavType(kSym_toc);
        SharedPtr<IBookNavigationInfo> info;
        SharedPtr<INavigationProvider> provider;
        // The order of the tests matters: info is known to be set before it is asked for the
        // provider, and the provider is tested before it is used below.
        if (m_book->getBookNavigationInfo(info) != 0 || !info || info->getNavigationProvider(provider) != 0 || !provider)
            fail("no navigation");
        // The index counts places from 0, while offsets and labels count from 1: the first target
        // gets place 0, offset 1 and the label "Part 1". It is raised only in the insert call,
        // after the offset and label have been made from it.
        uint32_t index = 0;
        for (SymbolID target : targets) {
            SharedPtr<__NavigationUnit> unit(new __NavigationUnit(m_book.get()));
            Position position;
            position.elementId = target;
            position.value.tagged.setWord(index + 1);
            unit->setTargetPosition(position);
            std::string label = "Part " + std::to_string(index + 1);
            unit->setProperty(kSym_label, PropertyValue::makeString(m_book->getStringTable(), label.c_str(), -1));
            if (toc->insertNavigationUnit(SharedPtr<INavigationUnit>(unit), index++) != 0) fail("cannot add a unit");
        }
        // The container is handed over only once all its units are in it.
        if (provider->addNavigationContainer(SharedPtr<INavigationContainer>(toc)) != 0) fail("cannot add the toc");
    }

    // The database file once the book is committed (binary or text Ion).
    std::string finish(bool binary)
    {
        // Can be called once: it lets go of the order, the book and the storage, so no sections or
        // contents can be added afterwards. The releases come after the commit and before SQLite
        // opens the file, because VACUUM needs the database free of other users.
        if (m_book->commit(binary) != 0) fail("cannot commit");
        m_order.reset();
        m_book.reset();
        m_db.reset();
        std::string file = m_folder + "/book/book.ovlb";
        sqlite3 *db = nullptr;
        // SQLite applies a new page size to an existing database only when VACUUM rebuilds it, so
        // the two statements belong together and in this order. 512 is the smallest page size it
        // accepts.
        if (sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK ||
            sqlite3_exec(db, "PRAGMA page_size = 512; VACUUM;", nullptr, nullptr, nullptr) != SQLITE_OK)
            fail("cannot repack the database");
        // Closed before the file is read, so that the bytes returned are those of the finished
        // database.
        sqlite3_close_v2(db);
        std::ifstream in(file, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }

private:
    // It does not return, which lets callers go on without a branch for the failed case, as newId
    // does after testing its id.
    [[noreturn]] static void fail(const char *what)
    {
        std::fprintf(stderr, "seed book: %s\n", what);
        std::exit(1);
    }

    std::string m_folder;
    // Members are destroyed in reverse order of declaration, so the reading order goes before the
    // book and the book before the storage it was opened on.
    quorsdk::SharedPtr<quorsdk::IDBStorage> m_db;
    quorsdk::SharedPtr<quorsdk::IDigitalBook> m_book;
    quorsdk::SharedPtr<quorsdk::IReadingOrder> m_order;
    int m_names = 0;
};

void bookDatabaseSeeds()
{
    // The SDK is started before the first SeedBook and stopped after the last. The blocks matter:
    // they destroy each book, with its storage and folder, before terminate is called.
    quorsdk::BookFactory::initialize();
    {
        SeedBook b;
        b.addSection({"One two three."});
        b.addSection({"Four five", "six."});
        b.addSection({"Seven"});
        save("book_database", "three_sections.ovlb", b.finish(true));
    }
    {
        SeedBook b;
        quorsdk::SymbolID first = b.addSection({"Contents lead here."});
        quorsdk::SymbolID second = b.addSection({"A second part", "with two paragraphs."});
        b.addContents({first, second});
        save("book_database", "contents.ovlb", b.finish(true));
    }
    {
        SeedBook b;
        b.addSection({"Text fragments"});
        b.addSection({"are Ion text."});
        save("book_database", "text_ion.ovlb", b.finish(false));
    }
    quorsdk::BookFactory::terminate();
}

// Small pattern files, compiled through libhyphen: one level with no-hyphen entries, two levels,
// and a plain one with UTF-8 patterns.
void hyphenSeeds()
{
    // The UTF-8 entry splits its first literal after \xa9 because a hex escape takes in all the
    // hex digits that follow, and the 2 of the pattern would become part of it.
    struct Patterns {
        const char *name;
        const char *text;
    } files[] = {
        {"one_level", "UTF-8\nLEFTHYPHENMIN 2\nRIGHTHYPHENMIN 3\nNOHYPHEN -,'\n.ach4\n.ad4der\n1ba\nhy3ph\nhe2n\n"
                      "hena4\nhen5at\n1na\nn2at\n1tio\n2io\no2n\n"},
        {"two_levels", "ISO8859-1\n1-1\n1'1\nNEXTLEVEL\n.co4\n1ta\nb2l\n1le\n4op1er\n"},
        {"utf8", "UTF-8\n\xc3\xa9" "2t\n1\xc3\xa9\nt4\xc3\xa9.\n"},
    };
    // A random name, so that runs at the same time do not write over each other's pattern files.
    boost::filesystem::path folder = boost::filesystem::temp_directory_path() / boost::filesystem::unique_path();
    boost::filesystem::create_directories(folder);
    for (const Patterns &f : files) {
        std::string path = (folder / (std::string(f.name) + ".dic")).string();
        // The stream is a temporary that is destroyed at the end of this statement, which flushes
        // and closes the file before the next line has it compiled.
        std::ofstream(path) << f.text;
        Bytes compiled = hyphen_test::compilePatternFile(path.c_str());
        if (compiled.empty()) {
            std::fprintf(stderr, "libhyphen cannot load %s\n", f.name);
            std::exit(1);
        }
        save("hyphen_dictionary", std::string(f.name) + ".hyd", compiled);
    }
    boost::filesystem::remove_all(folder);
}

// Command arrays after an even byte and its scale byte; outline steps after an odd byte.
void pathSeeds()
{
    // The leading 0 is even and so picks the command builder in the target; the 2 after it gives a
    // scale of 2 % 5 * 0.5 = 1.0. The floats follow in the machine's own byte order, as the target
    // copies them back with memcpy.
    auto commands = [](const std::vector<float> &values) {
        Bytes out = {0, 2};
        const unsigned char *bytes = reinterpret_cast<const unsigned char *>(values.data());
        out.insert(out.end(), bytes, bytes + values.size() * sizeof(float));
        return out;
    };
    save("path_builders", "lines.cmd", commands({0, 1, 2, 1, 3, 4, 4}));
    save("path_builders", "curves.cmd", commands({0, 0, 0, 2, 1, 2, 3, 0, 3, 1, 1, 2, 2, 3, 3, 4, 7, 1}));
    // The 3 that is followed by six values in curves.cmd has only three after it here, so the
    // array ends in the middle of its values.
    save("path_builders", "short.cmd", commands({0, 1, 2, 3, 1, 1, 2}));
    // Steps: 0 x an on-curve point, 1 x a control point, 2 a close, 4n+3 n x 256 points.
    save("path_builders", "glyph.otl", Bytes{1, 0, 10, 1, 20, 0, 30, 1, 40, 1, 50, 0, 60, 2, 0, 5, 0, 6, 2});
    // The first 1 picks the outline builder. 0xFF has its low bits at 3 and 63 above them, so one
    // such step adds 63 * 256 = 16128 points and the four add 64512, close below what 16 bits can
    // count. Then come a close, one on-curve point with x 1, and another close.
    save("path_builders", "many_points.otl", Bytes{1, 0xFF, 0xFF, 0xFF, 0xFF, 2, 0, 1, 2});
}

// Qsh icon texts: a filled square, two shapes with curves and alpha, and one whose counts
// claim more lines than it has.
void qshSeeds()
{
    save("qsh_text", "square.qsh", std::string("24\n24\n1\nff0000\n00ff00\n2\n13\n0\n0\n0\n1\n24\n0\n1\n24\n24\n1\n0\n24\n4\n"));
    // This text has CRLF line ends, colours with an alpha part and with a 0x prefix, and numbers
    // with a fraction and an exponent. Its counts are right: 8 values in the first shape and 7 in
    // the second.
    save("qsh_text", "curves.qsh",
         std::string("32\r\n16\r\n2\r\n80ff0000\r\n0x00336699\r\n1\r\n8\r\n0\r\n1.5\r\n2\r\n2\r\n4\r\n0\r\n8.25\r\n"
                     "-1e1\r\n0\r\nff\r\n3\r\n7\r\n3\r\n1\r\n2\r\n3\r\n4\r\n5\r\n6\r\n"));
    // It claims 2000000000 shapes, and 2147483647 values for the first, but only two lines follow
    // that count.
    save("qsh_text", "claims.qsh", std::string("8\n8\n2000000000\n0\n0\n0\n2147483647\n0\n1\n"));
}

std::string readFile(const std::string &path)
{
    // Opened as binary so that fonts, PNGs and the like come back byte for byte. A file that
    // cannot be opened ends the program.
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        std::fprintf(stderr, "cannot read %s\n", path.c_str());
        std::exit(1);
    }
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// A PNG of a drawn 16 x 12 picture with half-transparent parts, through the PNG writer.
std::string drawnPng()
{
    gfx::Bitmap bitmap;
    bitmap.setConfig(gfx::PixelConfig::BGRA8888, 16, 12);
    if (!bitmap.tryAllocPixels()) std::exit(1);
    {
        gfx::Canvas canvas(bitmap);
        canvas.drawColor(0xFF204060u);
        gfx::Paint paint;
        paint.setColor(0x80FF8000u);
        canvas.drawRect(gfx::Rect{2, 2, 11, 9}, paint);
    }
    // The writer takes a path, so the PNG goes through a scratch file that is removed again. It
    // lies directly in g_root, which this function does not create: some save must have run before
    // it, as ionSeeds does in main.
    std::string path = g_root + "/drawn.png";
    if (!gfx::encodePngFile(bitmap, path.c_str())) std::exit(1);
    std::string bytes = readFile(path);
    std::remove(path.c_str());
    return bytes;
}

// A 16 x 8 JPEG of a gradient: grey or colour, baseline or progressive.
std::string gradientJpeg(bool colour, bool progressive)
{
    jpeg_compress_struct info;
    jpeg_error_mgr error;
    // libjpeg needs its error handler in place before jpeg_create_compress, which may already
    // report through it. The standard handler ends the program on an error, so the calls below
    // have no results to test.
    info.err = jpeg_std_error(&error);
    jpeg_create_compress(&info);
    unsigned char *buffer = nullptr;
    unsigned long size = 0;
    jpeg_mem_dest(&info, &buffer, &size);
    info.image_width = 16;
    info.image_height = 8;
    info.input_components = colour ? 3 : 1;
    info.in_color_space = colour ? JCS_RGB : JCS_GRAYSCALE;
    // The defaults depend on the input colour space, so that is set first. Quality and progression
    // change what the defaults put in, and would be overwritten if they came earlier.
    jpeg_set_defaults(&info);
    jpeg_set_quality(&info, 75, TRUE);
    if (progressive) jpeg_simple_progression(&info);
    jpeg_start_compress(&info, TRUE);
    std::vector<unsigned char> row(16 * size_t(info.input_components));
    while (info.next_scanline < info.image_height) {
        // The sum is cut to a byte, so the gradient wraps: the last sample of the first colour row
        // is 47 * 13 = 611, stored as 99. jpeg_write_scanlines moves next_scanline on, which ends
        // the loop.
        for (size_t i = 0; i < row.size(); ++i) row[i] = (unsigned char)(i * 13 + info.next_scanline * 29);
        JSAMPROW r = row.data();
        jpeg_write_scanlines(&info, &r, 1);
    }
    jpeg_finish_compress(&info);
    // The buffer and size are final only after jpeg_finish_compress. jpeg_mem_dest allocated the
    // buffer and jpeg_destroy_compress does not release it, so it is copied and then freed here.
    std::string out(reinterpret_cast<char *>(buffer), size);
    jpeg_destroy_compress(&info);
    std::free(buffer);
    return out;
}

// A GIF of two colours whose every pixel is coded, the index alternating: 3-bit codes, a clear
// code after every two pixels so that the code size never grows.
std::string wholeGif(uint32_t width, uint32_t height)
{
    // With a minimum code size of 2, 0 and 1 are the colours, 4 is the clear code and 5 the end
    // code. A 3 by 2 image gives 4 0 1 4 0 1 4 0 1 5: ten codes, 30 bits, four bytes.
    std::vector<unsigned> codes;
    for (uint32_t i = 0; i < width * height; ++i) {
        if (i % 2 == 0) codes.push_back(4);
        codes.push_back(i % 2);
    }
    codes.push_back(5);
    std::string data;
    unsigned bits = 0, count = 0;
    for (unsigned code : codes) {
        // Codes are packed from the lowest bit up, as GIF asks: 4, 0 and 1 give 4 + 64 = 0x44 as
        // the first byte, with one bit left over. At most 7 bits wait when a code is added, so the
        // inner loop leaves fewer than 8.
        bits |= code << count;
        count += 3;
        while (count >= 8) {
            data += char(bits & 0xFF);
            bits >>= 8;
            count -= 8;
        }
    }
    if (count) data += char(bits & 0xFF);
    std::string blocks;
    // GIF image data is a chain of blocks of at most 255 bytes, each after its length byte; the
    // zero byte before the final semicolon is the empty block that ends the chain.
    for (size_t at = 0; at < data.size(); at += 255) {
        std::string piece = data.substr(at, 255);
        blocks += char(piece.size()) + piece;
    }
    using folimor_test::littleEndian;
    // The strings with zero bytes in them need their lengths given, or they would stop at the
    // first zero. Signature, screen descriptor and two-colour palette take 6 + 7 + 6 = 19 bytes,
    // which is where imageSeeds inserts its extensions; a change here must move that offset too.
    return std::string("GIF89a") + littleEndian(width, 2) + littleEndian(height, 2) +
           std::string("\x80\x00\x00\x00\x00\x00\xFF\xFF\xFF", 9) + "," + littleEndian(0, 4) + littleEndian(width, 2) +
           littleEndian(height, 2) + std::string("\x00\x02", 2) + blocks + std::string("\x00;", 2);
}

// Images the book decoders read: PNG, JPEG (grey, colour, progressive), GIF (plain, and with
// transparency and a comment) and BMP (24-bit from the bottom and from the top, 8-bit with a
// palette); all small.
void imageSeeds()
{
    using folimor_test::littleEndian;
    save("image_decoders", "rows.png", folimor_test::pngClaiming(6, 4));
    save("image_decoders", "drawn.png", drawnPng());
    save("image_decoders", "grey.jpg", gradientJpeg(false, false));
    save("image_decoders", "colour.jpg", gradientJpeg(true, false));
    save("image_decoders", "progressive.jpg", gradientJpeg(true, true));
    save("image_decoders", "plain.gif", wholeGif(3, 2));
    std::string gif = wholeGif(4, 4);
    // A graphic control extension making colour 0 transparent and a comment, before the frame.
    gif.insert(19, std::string("\x21\xF9\x04\x01\x00\x00\x00\x00\x21\xFE\x03" "abc\x00", 15));
    save("image_decoders", "clear.gif", gif);
    // Two rows of two 3-byte pixels, each row filled up from 6 to 8 bytes, because BMP rows take a
    // multiple of four.
    const std::string pixels("\x20\x40\xF0\x20\x40\x00\x00\x00\x10\x80\x00\xFF\xFF\xFF\x00\x00", 16);
    std::string bmp = folimor_test::bmpClaiming(2, 2);
    // 54 bytes are the 14-byte file header and the 40-byte info header, so the pixels appended
    // next start right after them.
    bmp.resize(54);
    save("image_decoders", "bottom_up.bmp", bmp + pixels);
    // A negative height marks a BMP whose rows run from the top, so the same pixel bytes give the
    // picture with its rows swapped.
    bmp = folimor_test::bmpClaiming(2, -2);
    bmp.resize(54);
    save("image_decoders", "top_down.bmp", bmp + pixels);
    // 8 bits a pixel: two palette entries, rows of 4 bytes.
    std::string indexed = std::string("BM") + littleEndian(54 + 8 + 12, 4) + littleEndian(0, 4) + littleEndian(62, 4) +
                          littleEndian(40, 4) + littleEndian(3, 4) + littleEndian(3, 4) + littleEndian(1, 2) +
                          littleEndian(8, 2) + littleEndian(0, 4) + littleEndian(12, 4) + littleEndian(2835, 4) +
                          littleEndian(2835, 4) + littleEndian(2, 4) + littleEndian(0, 4) +
                          std::string("\x00\x00\xFF\x00\xFF\x00\x00\x00", 8) +
                          std::string("\x00\x01\x00\x00\x01\x00\x01\x00\x00\x00\x01\x00", 12);
    // The pixel offset 62 is 54 bytes of headers and 8 of palette, and the file size 74 adds three
    // rows of 4 bytes, each with 3 pixels and one byte of filling.
    save("image_decoders", "indexed.bmp", indexed);
}

// Reads a big-endian number of up to four bytes; more would push the first ones out. The caller
// must keep the range inside the string, as the index is not checked.
uint32_t readBig(const std::string &bytes, size_t at, int count)
{
    uint32_t v = 0;
    for (int i = 0; i < count; ++i) v = (v << 8) | uint8_t(bytes[at + size_t(i)]);
    return v;
}

// The lowest count bytes of v, highest first: big(10, 2) is 00 0A. Bits above them are dropped.
std::string big(uint32_t v, int count)
{
    std::string out;
    for (int i = count - 1; i >= 0; --i) out += char((v >> (8 * i)) & 0xFF);
    return out;
}

// The font with one more table, the directory sorted by tag and every table moved after it.
std::string withTable(const std::string &font, const std::string &tag, const std::string &table)
{
    // The table count is at byte 4, and the directory begins at byte 12 with 16 bytes per table:
    // tag, checksum, offset and length. Each table is cut out by the offset and length of its
    // record.
    const uint32_t count = readBig(font, 4, 2);
    std::vector<std::pair<std::string, std::string>> tables;
    for (uint32_t i = 0; i < count; ++i) {
        size_t record = 12 + 16 * size_t(i);
        tables.emplace_back(font.substr(record, 4), font.substr(readBig(font, record + 8, 4), readBig(font, record + 12, 4)));
    }
    tables.emplace_back(tag, table);
    // Pairs compare by tag first, which gives the tag order that font readers rely on for a binary
    // search. The font must not already have a table with the new tag, since both would be kept.
    std::sort(tables.begin(), tables.end());
    // The header needs the largest power of two not above the count, and its exponent. With ten
    // tables, power is 8 and log 3, so the three fields are 128, 3 and 160 - 128 = 32.
    uint32_t n = uint32_t(tables.size()), power = 1, log = 0;
    while (power * 2 <= n) power *= 2, ++log;
    std::string head = font.substr(0, 4) + big(n, 2) + big(power * 16, 2) + big(log, 2) + big(n * 16 - power * 16, 2);
    std::string body;
    size_t offset = 12 + 16 * size_t(n);
    for (const auto &t : tables) {
        // The offset is taken before the table is appended, so it points at its first byte. The
        // length is the true one, without the zeros that then fill the body up to a multiple of
        // four for the next table.
        head += t.first + big(0, 4) + big(uint32_t(offset + body.size()), 4) + big(uint32_t(t.second.size()), 4);
        body += t.second;
        while (body.size() % 4) body += '\0';
    }
    return head + body;
}

// The font tests' small fonts, and the plain one with a format-0 kern table of three pairs.
void fontSeeds()
{
    const std::string folder = FOLIMOR_FONT_FIXTURES;
    for (const char *name : {"F.ttf", "F-liga.ttf", "F-noliga.ttf", "F-c2sc.ttf", "GdefOnly.ttf", "CmapPastEnd.ttf",
                             "NoEllipsis.ttf"})
        save("embedded_font", name, readFile(folder + "/" + name));
    // A pair is two glyph numbers in one 32-bit value and a signed adjustment, 6 bytes in all; -40
    // is written as FF D8. The pairs must stay in rising order, because readers search them by
    // halving.
    std::string pairs;
    for (uint32_t pair : {0x00040004u, 0x00040005u, 0x00050004u})
        pairs += big(pair, 4) + big(uint16_t(-40), 2);
    // The 14 bytes of header and 18 of pairs give a length of 32. The search fields suit three
    // pairs: the largest power of two is 2, so 2 * 6 = 12, its exponent 1, and 18 - 12 = 6. Adding
    // a pair means working these out again.
    std::string subtable = big(0, 2) + big(uint32_t(14 + pairs.size()), 2) + big(1, 2) + big(3, 2) + big(12, 2) +
                           big(1, 2) + big(6, 2) + pairs;
    save("embedded_font", "F-kern.ttf", withTable(readFile(folder + "/F.ttf"), "kern", big(0, 2) + big(1, 2) + subtable));
}

// Text books for the renderer to page, each followed by a zero byte and its r.bin, then a
// zero byte and its s.bin: paragraphs over several pages, two sections with a blank one
// between them, an image and an embedded font.
void bookPageSeeds()
{
    // A comma goes before all paragraphs but the first, so the result can stand directly inside
    // the brackets of an Ion list.
    std::string paragraphs;
    for (int i = 0; i < 8; ++i)
        paragraphs += std::string(i ? ", " : "") + "\"Paragraph " + std::to_string(i) +
                      ": the renderer lays these words out in lines of a narrow page and turns its pages "
                      "forward and back, extraordinarily hyphenating where it may.\"";
    const std::string header = "ZunaroDigitalBook\n";
    // Left open on purpose: each book adds its section names and then the closing brackets.
    const std::string order = "document_data::{reading_orders:[{reading_order_name:default, sections:[";
    const std::string story = "section::{section_name:s1, page_templates:[{ulx_id:t1, type:text, story_name:st1}]}\n";
    save("text_book_pages", "paragraphs.ion",
         header + story + "storyline::{story_name:st1, content_list:[{type:text, content_list:[" + paragraphs +
             "]}]}\n" + order + "s1]}]}\n");
    save("text_book_pages", "sections.ion",
         header +
             "section::{section_name:s1, page_templates:[{ulx_id:t1, type:text, content_list:[\"One two.\"]}]}\n"
             "section::{section_name:b1, page_templates:[{ulx_id:t2, type:text}]}\n"
             "section::{section_name:s2, page_templates:[{ulx_id:t3, type:text, story_name:st1}]}\n"
             "storyline::{story_name:st1, content_list:[{type:text, content_list:[\"Three four five.\"]}]}\n" +
             order + "s1, b1, s2]}]}\n");
    // The resource size of 16 by 12 matches the picture drawnPng makes, and it is shown at 160 by
    // 120, ten times as large with the same proportions.
    std::string image = header +
                        "external_resource::{resource_name:img, location:\"r.bin\", format:png, resource_width:16,"
                        " resource_height:12}\n" + story +
                        "storyline::{story_name:st1, content_list:[{type:text, content_list:[\"Above.\"]},"
                        " {type:image, resource_name:img, width:160, height:120}, {type:text, content_list:"
                        "[\"Below.\"]}]}\n" +
                        order + "s1]}]}\n";
    image += '\0' + drawnPng() + '\0';
    save("text_book_pages", "image.ion", image);
    // The family name ties the two together: the font entity declares it for s.bin and the
    // paragraph asks for it.
    std::string font = header + "font::{location:\"s.bin\", font_family:\"Fuzz Face\"}\n" + story +
                       "storyline::{story_name:st1, content_list:[{type:text, font_family:\"Fuzz Face\","
                       " content_list:[\"AVA To fi Wa.\"]}]}\n" +
                       order + "s1]}]}\n";
    // Two zero bytes in a row end the book text and leave r.bin empty. The font then becomes
    // s.bin, which runs to the end of the input, so the zeros within the font do not cut it.
    font += std::string(2, '\0') + readFile(std::string(FOLIMOR_FONT_FIXTURES) + "/F-liga.ttf");
    save("text_book_pages", "font.ion", font);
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
    pdfSeeds();
    bookDatabaseSeeds();
    hyphenSeeds();
    pathSeeds();
    qshSeeds();
    imageSeeds();
    fontSeeds();
    bookPageSeeds();
    // A gtest check that failed in a helper is recorded without stopping the run; this turns it
    // into exit status 1.
    return testing::Test::HasFailure() ? 1 : 0;
}
