// Text contents paginated end to end: a story of paragraphs laid out page after page by the
// section paginator, with a greedy paragraph engine over FixedFont metrics.
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "Structure.h"
#include "interface/Settings.h"
#include "render/container/ContentFactoryTable.h"
#include "render/container/FlexContainer.h"
#include "render/container/LayoutState.h"
#include "render/container/RenderDocPage.h"
#include "render/container/TextLine.h"
#include "render/container/tests/GreedyText.h"
#include "render/property/tests/PropertyFixture.h"
#include "render/structure/AdaptiveLayoutState.h"
#include "render/structure/RenderDocSection.h"
#include "render/structure/tests/SectionTemplates.h"
#include "services/testing/FixedFont.h"

using quor::Container;
using quor::LayoutResult;
using quor::TextLine;
using quorsdk::PropertyValue;
using StructurePtr = quorsdk::SharedPtr<quorsdk::IStructure>;
namespace sym = quorsdk;

namespace {

// One number in two roles: the key under which the flow is added, and, cast to a symbol, the story
// name in the page template. The box finds its story because both are the same.
const quor::FlowKey kStory = 900;

// The engine's texts and the page roots' result flags, page after page.
struct Book : quor_test::GreedyBook {
    // Gets one entry for each layout of the page root, in page order, so back() belongs to the
    // page laid out last.
    std::vector<uint8_t> rootFlags;
};
// The factory table takes plain functions, which cannot carry a fixture with them, so the boxes
// reach the current book through this pointer. It is null outside SetUp and TearDown.
Book *g_book = nullptr;

const uint32_t kRootId = 100;

// A vertical box that records the page root's result.
class RootBox : public quor::StandardContainer {
public:
    explicit RootBox(const quor::RenderPropertyListPtr &list) : StandardContainer(sym::kSym_vertical, list) {}
    void doLayout(LayoutResult &out, const std::shared_ptr<quor::__LayoutState> &state,
                  const std::shared_ptr<quor::__ContentFlowIterator> &flow) override
    {
        // The base class has to run first, as it fills in the flags recorded below. createBox
        // makes every container a RootBox, the story's box included, so the id picks out the page
        // root.
        StandardContainer::doLayout(out, state, flow);
        if (g_book && getId() == kRootId) g_book->rootFlags.push_back(out.flags);
    }
};

Container *createBox(const quor::RenderPropertyListPtr &node) { return new RootBox(node); }

// Wires up a paginator without a book or an owner: a layout state, one story flow and a section
// with a single template. Tests append blocks and paragraphs to story, then call layoutNextPage
// until it gives null. Some tests call SetUp and TearDown themselves to get a fresh paginator for
// each case.
class TextPaginationTest : public quor_test::PropertyTest {
protected:
    void SetUp() override
    {
        PropertyTest::SetUp();
        g_book = &book;
        quor_test::GreedyBook::current() = &book;
        ON_CALL(fakes.fonts, getFontInstance(::testing::_)).WillByDefault([](const quor::__RenderPropertyList &) {
            return new quor::testing::FixedFont(quor_test::kGreedyFontSize);
        });
        quor::ContentFactoryTable::add(sym::kSym_container, createBox);
        quor::ContentFactoryTable::add(sym::kSym_text, quor_test::createGreedyText);
        view = node();
        view->setProperty(sym::kSym_PRIVATE_view_width, number(400));
        view->setProperty(sym::kSym_PRIVATE_view_height, number(500));
        settings = std::make_shared<quor::Settings>();
        settings->setWidth(400);
        settings->setHeight(500);
        layoutState = std::make_shared<quor::__LayoutState>(false, quorsdk::SharedPtr<quorsdk::IDigitalBook>(), settings,
                                                            view, quorsdk::SharedPtr<quorsdk::__PropertyList>());
        state = std::make_shared<quor::__AdaptiveLayoutState>(layoutState);
        // Still empty when the flow is created. The flow is given this very structure, so what a
        // test appends before the first page becomes part of the story.
        story = structure(500, sym::kSym_container);
        state->addStoryFlow(kStory, std::make_shared<quor::__ContentFlowIterator>(state, kStory, story));
        // A box over the whole page continues the story of text blocks.
        StructurePtr root = structure(kRootId, sym::kSym_container, {{sym::kSym_layout, symbol(sym::kSym_vertical)}});
        root->appendChild(structure(101, sym::kSym_container,
                                    {{sym::kSym_layout, symbol(sym::kSym_vertical)},
                                     {sym::kSym_story_name, symbol(static_cast<sym::SymbolID>(kStory))},
                                     {sym::kSym_break_inside, symbol(sym::kSym_auto)}}));
        // The template has no condition, so it serves every page.
        state->setSection(std::make_shared<quor::__RenderDocSection>(
            nullptr, settings, quor::testing::sectionOf(nullptr, static_cast<sym::SymbolID>(1), {{root, nullptr}}), 1));
    }
    void TearDown() override
    {
        // The paginator goes first, while the book and the factories it works with are still in
        // place.
        state.reset();
        g_book = nullptr;
        quor_test::GreedyBook::current() = nullptr;
        quor::ContentFactoryTable::destroy();
        PropertyTest::TearDown();
    }
    StructurePtr structure(uint32_t id, sym::SymbolID type,
                           std::initializer_list<std::pair<sym::SymbolID, PropertyValue>> properties = {})
    {
        StructurePtr s(new quorsdk::Structure(nullptr, static_cast<sym::SymbolID>(id)));
        s->setType(type);
        for (const auto &p : properties) s->getPropertyList()->setProperty(p.first, p.second, false);
        return s;
    }
    // A text block of the story, ids 1000 on.
    StructurePtr block(std::initializer_list<std::pair<sym::SymbolID, PropertyValue>> properties = {})
    {
        // The id is taken from the number of children before appending: the first block is 1000,
        // the next 1001.
        StructurePtr s = structure(static_cast<uint32_t>(1000 + story->getChildren().size()), sym::kSym_text, properties);
        story->appendChild(s);
        return s;
    }
    // A paragraph of the block, ids 100000 on.
    StructurePtr paragraph(const StructurePtr &parent, const std::string &text,
                           std::initializer_list<std::pair<sym::SymbolID, PropertyValue>> properties = {})
    {
        StructurePtr s = structure(static_cast<uint32_t>(100000 + book.texts.size()), sym::kSym_text, properties);
        parent->appendChild(s);
        // The text is filed under the structure's plain pointer. That pointer stays valid because
        // the parent, and through it the story, holds the paragraph.
        book.add(s.get(), text);
        return s;
    }
    // The lines of a page in tree order.
    static std::vector<const TextLine *> lines(const Container &page)
    {
        std::vector<const TextLine *> out;
        std::vector<const Container *> pending(1, &page);
        while (!pending.empty()) {
            const Container *at = pending.back();
            pending.pop_back();
            if (at->isTextLine()) out.push_back(static_cast<const TextLine *>(at));
            for (auto it = at->getChildren().rbegin(); it != at->getChildren().rend(); ++it) pending.push_back(*it);
        }
        return out;
    }

    Book book;
    quor::RenderPropertyListPtr view;
    std::shared_ptr<quor::Settings> settings;
    std::shared_ptr<quor::__LayoutState> layoutState;
    std::shared_ptr<quor::__AdaptiveLayoutState> state;
    StructurePtr story;
};

TEST_F(TextPaginationTest, AForcedBreakStartsTheNextPage)
{
    const std::pair<sym::SymbolID, PropertyValue> before{sym::kSym_break_before, symbol(sym::kSym_always)};
    const std::pair<sym::SymbolID, PropertyValue> after{sym::kSym_break_after, symbol(sym::kSym_always)};
    const char *const cases[] = {"a block breaking before", "a paragraph breaking before",
                                 "a paragraph breaking after"};
    for (int c = 0; c < 3; ++c) {
        SCOPED_TRACE(cases[c]);
        // Every case needs its own story and paginator, since a finished one makes no more pages.
        // The SetUp after the loop leaves a complete fixture for the TearDown that gtest runs
        // after the body.
        SetUp();
        StructurePtr first, second;
        if (c == 0) {
            first = paragraph(block(), std::string(100, 'a'));
            second = paragraph(block({before}), std::string(100, 'b'));
        } else {
            StructurePtr one = block();
            if (c == 1) {
                first = paragraph(one, std::string(100, 'a'));
                second = paragraph(one, std::string(100, 'b'), {before});
            } else {
                first = paragraph(one, std::string(100, 'a'), {after});
                second = paragraph(one, std::string(100, 'b'));
            }
        }
        auto page1 = state->layoutNextPage();
        ASSERT_TRUE(page1);
        // One entry means the root was laid out once: a forced break is not taken for a failed
        // attempt that has to be repeated.
        ASSERT_EQ(1u, book.rootFlags.size());
        EXPECT_EQ(LayoutResult::kIncomplete | LayoutResult::kForcedBreak,
                  book.rootFlags.back() & (LayoutResult::kIncomplete | LayoutResult::kForcedBreak));
        std::vector<const TextLine *> on1 = lines(*page1);
        // 100 characters make lines of 80 and 20. The second paragraph's two lines would fit on
        // the page as well, so it is the break, not a lack of room, that keeps them off.
        ASSERT_EQ(2u, on1.size());  // 80 characters a line
        for (const TextLine *line : on1) EXPECT_EQ(first.get(), line->paragraph->getStructure().get());

        auto page2 = state->layoutNextPage();
        ASSERT_TRUE(page2);
        std::vector<const TextLine *> on2 = lines(*page2);
        ASSERT_EQ(2u, on2.size());
        EXPECT_EQ(second.get(), on2.front()->paragraph->getStructure().get());
        // The second paragraph begins with its first character, so nothing of it was used up while
        // the first page was being made.
        EXPECT_EQ(0, on2.front()->firstCharIndex);
        EXPECT_FALSE(book.rootFlags.back() & LayoutResult::kForcedBreak);
        EXPECT_EQ(nullptr, state->layoutNextPage());
        TearDown();
        // Clears texts and flags, so that paragraph ids start again at 100000 and rootFlags counts
        // from zero. It follows TearDown, when nothing refers to the book's contents any more.
        book = Book();
    }
    SetUp();
}

TEST_F(TextPaginationTest, TwoBalancedColumnsDifferByOneLineAtMostUnlessAFootnoteTakesRoom)
{
    for (bool footnote : {false, true}) {
        SCOPED_TRACE(footnote ? "with a footnote" : "balanced");
        SetUp();
        StructurePtr text = block({{sym::kSym_column_count, number(2)},
                                   {sym::kSym_column_min_width, number(50)},
                                   {sym::kSym_column_balance, number(1)}});
        // Added before the other paragraphs, so the note is met at the very start of the text. The
        // set holds a plain pointer, kept valid by the block that owns the paragraph.
        if (footnote) book.footnotes.insert(paragraph(text, "note").get());
        // Each paragraph is a single line, 20 characters being a quarter of the 80 that fit the
        // full width, so counting lines is counting paragraphs.
        for (int i = 0; i < 40; ++i) paragraph(text, std::string(20, 'a'));
        auto page = state->layoutNextPage();
        ASSERT_TRUE(page);
        size_t left = 0, right = 0, notes = 0;
        for (const TextLine *line : lines(*page)) {
            if (book.footnotes.count(line->paragraph->getStructure().get())) {
                ++notes;
                continue;
            }
            // The page is 400 wide, so the second of two columns starts well beyond 100 and the
            // first well before it.
            ++(line->resolveOffsetX() < 100 ? left : right);
        }
        EXPECT_EQ(40u, left + right);
        if (footnote) {
            EXPECT_EQ(1u, notes);
            // With a footnote the columns are not evened out: the first takes all 40 lines and the
            // second none.
            EXPECT_EQ(40u, left);
        } else {
            // The smaller count is taken from the larger because both are unsigned: 19 - 21 would
            // wrap round to a huge number.
            EXPECT_LE(left > right ? left - right : right - left, 1u) << left << " " << right;
        }
        EXPECT_EQ(nullptr, state->layoutNextPage());
        TearDown();
        book = Book();
    }
    SetUp();
}

TEST_F(TextPaginationTest, EveryCharacterOfALongStoryLandsOnExactlyOnePage)
{
    // 2,000 paragraphs of 1 to 6 lines, words of varying length.
    std::string words;
    // Word lengths run through 1 to 11 in a mixed order, beginning 1, 8, 4, 11, so lines break at
    // changing places. With the spaces the string has 2800 characters.
    for (int i = 0; i < 400; ++i) words += std::string(static_cast<size_t>(1 + (i * 7) % 11), 'x') + ' ';
    std::vector<StructurePtr> paragraphs;
    StructurePtr at;
    for (int i = 0; i < 2000; ++i) {
        if (i % 100 == 0) at = block();
        // Lengths lie between 20 and 479. With a start of at most 36 the piece ends by 515, far
        // inside the string, so substr does not cut it short.
        const size_t length = static_cast<size_t>(20 + (i * 131) % 460);
        paragraphs.push_back(paragraph(at, words.substr(static_cast<size_t>(i % 37), length)));
    }
    std::map<const quorsdk::IStructure *, std::vector<int>> seen;
    // Every character starts at 0, including those of paragraphs that may not turn up on any page,
    // so a lost paragraph shows as well.
    for (const auto &entry : book.texts) seen[entry.first].assign(entry.second.size(), 0);
    int pages = 0;
    while (auto page = state->layoutNextPage()) {
        ++pages;
        ASSERT_LT(pages, 5000);
        for (const TextLine *line : lines(*page)) {
            std::vector<int> &count = seen[line->paragraph->getStructure().get()];
            // Both indices are inclusive, so a line holds at least one character, and the last
            // index must stay below the text's length for the counting below to be valid.
            ASSERT_LE(line->firstCharIndex, line->lastCharIndex);
            ASSERT_LT(line->lastCharIndex, static_cast<int32_t>(count.size()));
            for (int32_t c = line->firstCharIndex; c <= line->lastCharIndex; ++c) ++count[static_cast<size_t>(c)];
        }
    }
    // The section is finished: every flow reached its end.
    EXPECT_GT(pages, 50);
    EXPECT_EQ(2, state->getPhase());
    // Having finished, the paginator reports -1 instead of the number of pages made, which is why
    // the test keeps its own count.
    EXPECT_EQ(-1, state->getPageCount());
    for (size_t i = 0; i < paragraphs.size(); ++i) {
        const std::vector<int> &count = seen[paragraphs[i].get()];
        // A 0 is a character lost at a break, a 2 one laid out twice. Spaces count too, so those
        // at the end of a line must belong to exactly one line.
        for (size_t c = 0; c < count.size(); ++c) ASSERT_EQ(1, count[c]) << "paragraph " << i << " character " << c;
    }
}

}  // namespace
