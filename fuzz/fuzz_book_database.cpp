// A book database over any bytes: the bytes become book.ovlb in a book folder of its own,
// opened through the storage factory and the book factory as the program opens a book, then
// walked as a reader walks it: the default reading order and its sections (page templates,
// storylines, structures and paragraphs), every stored fragment's name asked for as a kind
// of object, the navigation, the positions (locations, position ids, ranges) and the
// words. Nothing may crash; failures come back as codes.
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include <boost/filesystem/operations.hpp>

#include "AuxiliaryData.h"
#include "BookContent.h"
#include "BookFactory.h"
#include "BookPositionInfo.h"
#include "Component.h"
#include "DocSection.h"
#include "IDBStorage.h"
#include "IDigitalBook.h"
#include "IReadingOrder.h"
#include "IStructure.h"
#include "PageLayouts.h"
#include "PropertyList.h"
#include "SDKLog.h"
#include "StoryLine.h"
#include "SymbolTable.h"
#include "UlxSymbols.h"

#include "FuzzBook.h"
#include "FuzzCheck.h"
#include "FuzzFiles.h"
#include "FuzzIon.h"

namespace {

using namespace quorsdk;

// Bounds of the walk.
const size_t kFragments = 32;
const int32_t kSections = 32;
const int kStructures = 256;
const uint32_t kLocations = 64;

std::string g_folder;  // holds the book folder "book"
std::string g_database;

void writeDatabase(const uint8_t *data, size_t size)
{
    // A journal left by an earlier input would be rolled back into this one.
    for (const char *suffix : {"", "-journal", "-wal", "-shm"}) unlink((g_database + suffix).c_str());
    FILE *f = std::fopen(g_database.c_str(), "wb");
    FUZZ_CHECK(f != nullptr);
    FUZZ_CHECK(size == 0 || std::fwrite(data, 1, size, f) == size);
    FUZZ_CHECK(std::fclose(f) == 0);
}

// Structures below a storyline's root, depth first, at most *budget of them.
void walkStructure(IStructure &structure, int depth, int *budget)
{
    if (--*budget < 0) return;
    structure.getType();
    ParagraphVector paragraphs = structure.getParagraphs();
    if (depth <= 0) return;
    StructureVector children = structure.getChildren();
    for (const SharedPtr<IStructure> &child : children)
        if (child) walkStructure(*child, depth - 1, budget);
}

void walkStoryLine(IBookContent &content, SymbolID id, int *budget)
{
    SharedPtr<IStoryLine> story;
    if (content.getStoryLine(story, id) != 0 || !story) return;
    SymbolID name = 0;
    story->getStoryName(name);
    SharedPtr<IStructure> root = story->getStructure();
    if (root) walkStructure(*root, 16, budget);
}

void walkSection(IBookContent &content, SymbolID id, int *budget)
{
    SharedPtr<IDocSection> section;
    if (content.getSection(section, id) != 0 || !section) return;
    section->getSectionName();
    ConditionalLayoutVector templates = section->getPageTemplates();
    for (const SharedPtr<IConditionalLayout> &layout : templates) {
        if (!layout || !layout->getProperties()) continue;
        PropertyValue story = layout->getProperties()->getProperty(kSym_story_name);
        if (story.isSymbol()) walkStoryLine(content, static_cast<SymbolID>(story.getPayload()), budget);
    }
}

// The sections in reading order, each once, and the order's own steps.
std::vector<SymbolID> walkReadingOrder(IBookContent &content, const SharedPtr<IReadingOrder> &order, int *budget)
{
    std::vector<SymbolID> sections;
    if (!order) return sections;
    ImmutableString title;
    order->getTitle(title);
    const int32_t count = order->getSectionCount();
    for (int32_t i = 0; i < count && i < kSections; ++i) {
        const int32_t id = order->getSectionAt(i);
        order->getNextSection(id);
        order->getPreviousSection(id);
        FUZZ_CHECK(order->indexOfSection(id) <= i);
        if (id == 0 || std::find(sections.begin(), sections.end(), SymbolID(id)) != sections.end()) continue;
        sections.push_back(static_cast<SymbolID>(id));
        walkSection(content, static_cast<SymbolID>(id), budget);
    }
    FUZZ_CHECK(order->getSectionAt(count) == 0);
    return sections;
}

// Every stored fragment's name as a symbol of the book, then asked for as one kind of
// object that the input picks (reading an object is costly: one kind per name keeps the
// runs quick, and other inputs pick the other kinds).
std::vector<SymbolID> walkFragments(IDBStorage &db, IDigitalBook &book, IBookContent &content,
                                    fuzz::Choices &choices, int *budget)
{
    std::vector<std::string> names;
    db.getAllFragmentIds(names);
    std::vector<SymbolID> ids;
    for (size_t i = 0; i < names.size() && i < kFragments; ++i) {
        SymbolID id = book.getSymbolTable()->addSymbol(names[i].c_str(), -1);
        if (id == 0) continue;
        ids.push_back(id);
        switch (choices.next(9)) {
        case 0: walkSection(content, id, budget); break;
        case 1: walkStoryLine(content, id, budget); break;
        case 2: {
            SharedPtr<IStructure> structure;
            if (content.getStructure(structure, id) == 0 && structure) walkStructure(*structure, 2, budget);
            break;
        }
        case 3: {
            SharedPtr<IAuxiliaryData> auxiliary;
            content.getAuxiliaryData(auxiliary, id);
            break;
        }
        case 4: {
            SharedPtr<IComponent> component;
            content.getComponent(component, id);
            break;
        }
        case 5: {
            SharedPtr<IComponentLayout> layout;
            content.getComponentLayout(layout, id);
            break;
        }
        case 6: {
            SharedPtr<__PropertyList> style;
            content.getStyle(style, id);
            break;
        }
        case 7: {
            SharedPtr<__TextBlock> block;
            content.getTextBlock(block, id);
            break;
        }
        default: fuzz::walkResources(content, {id}); break;
        }
    }
    return ids;
}

void walkPositions(IDigitalBook &book, IBookContent &content, const std::vector<SymbolID> &sections,
                   const std::vector<SymbolID> &ids)
{
    SharedPtr<IBookPositionInfo> info;
    if (book.getBookPositionInfo(info) != 0 || !info) return;
    uint32_t locations = 0;
    if (info->getLocationCount(locations) == 0) {
        Position first, last;
        for (uint32_t location = 1; location <= locations && location <= kLocations; ++location) {
            Position position;
            if (info->getPositionForLocation(location, position) != 0) continue;
            uint32_t back = 0;
            if (info->getLocationForPosition(position, back) == 0) FUZZ_CHECK(back >= 1 && back <= locations);
            uint32_t positionId = 0;
            info->getPositionIdFromPosition(position, positionId);
            uint32_t section = 0;
            info->getSectionIdForElement(position.elementId, section);
            int32_t holder = 0;
            content.getSectionIdForPosition(holder, static_cast<int32_t>(position.elementId), position.value);
            if (location == 1) first = position;
            last = position;
        }
        __PositionSet range;
        info->getPositionSetForRange(first, last, range);
        Position position;
        FUZZ_CHECK(info->getPositionForLocation(0, position) != 0);
    }
    uint32_t maximum = 0;
    if (info->getMaxPositionId(maximum) == 0) {
        for (uint32_t positionId : {0u, 1u, maximum / 2, maximum, maximum + 1}) {
            Position position;
            info->getPositionFromPositionId(positionId, position);
        }
    }
    for (SymbolID section : sections) info->getSectionStartLocation(section);
    std::vector<PositionIdEntry> entries;
    info->getPositionIdEntries(entries);
    for (size_t i = 0; i < ids.size() && i < 4; ++i) {
        AnchorRecord anchor;
        info->getAnchorRecord(ids[i], anchor);
    }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    setSdkLogSink(fuzz::formattingLogSink);
    char dir[] = "/tmp/folimor-fuzz-ovlb-XXXXXX";
    FUZZ_CHECK(mkdtemp(dir) != nullptr);
    g_folder = dir;
    FUZZ_CHECK(mkdir((g_folder + "/book").c_str(), 0700) == 0);
    g_database = g_folder + "/book/book.ovlb";
    std::atexit([] {
        boost::system::error_code ignored;
        boost::filesystem::remove_all(g_folder, ignored);
    });
    BookFactory::initialize();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size > (1u << 20)) return 0;
    writeDatabase(data, size);
    // Writes need not reach the disk: the file is rewritten for every input.
    DBStorageConfig config;
    config.setSynchronousMode(0);
    SharedPtr<IDBStorage> db;
    if (StorageFactory::createStorage(db, g_folder, "book", kLocalSqlLiteDB, &config, 1) != 0 || !db) return 0;
    SharedPtr<IDigitalBook> book;
    if (BookFactory::openWithStorage(book, db) != 0 || !book) return 0;
    SharedPtr<IBookContent> content;
    if (book->getBookContent(content) != 0 || !content) return 0;

    int budget = kStructures;
    SharedPtr<IReadingOrder> order;
    content->getDefaultReadingOrder(order);
    std::vector<SymbolID> sections = walkReadingOrder(*content, order, &budget);
    fuzz::Choices choices(data, size);
    std::vector<SymbolID> ids = walkFragments(*db, *book, *content, choices, &budget);
    fuzz::walkNavigation(book.get(), ids);
    walkPositions(*book, *content, sections, ids);
    fuzz::walkWords(*content, order);
    return 0;
}
