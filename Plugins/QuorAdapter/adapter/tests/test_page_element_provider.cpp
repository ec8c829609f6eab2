/*
 * Checks how the nodes of a rendered page become word and image elements with text, position range
 * and rectangle. Each fixture test scripts the nodes, hands them to the view as a container walk
 * and asks the provider for its elements; the provider reaches the walk through the adapter that
 * owns the view. An element id plus an offset in the script comes back as one running position id.
 * The last test calls the UTF-8 conversion directly, without a page.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <string>
#include <vector>

#include <Vesk/Core/PageElement.h>

#include "FakePageContent.h"
#include "PageElementProviderQuor.h"
#include "QuorDocumentRenderAdapter.h"
#include "ScriptedRenderView.h"
#include "TextBook.h"

using Vesk::Core::ImagePageElement;
using Vesk::Core::PageElement;
using Vesk::Core::WordPageElement;
using Vesk::Plugin::PageElementProviderQuor;
using Vesk::Plugin::QuorDocumentRenderAdapter;
using quor_adapter_test::FakeContainerIterator;
using quor_adapter_test::FakeContentNode;
using quor_adapter_test::FakeWord;
using quor_adapter_test::ScriptedRenderView;

namespace {

// Element 10 holds position ids 0-6, 11 holds 7-9, 12 holds 10-11.
FakeWord word(int32_t element, int32_t offset, const std::u32string &text, uint8_t flags = 0, float x = 0)
{
    FakeWord w;
    w.word.x = x;
    w.word.y = 20.5f;
    w.word.width = 30.25f;
    w.word.height = 12;
    w.word.positionId = element;
    w.word.offset = offset;
    // Length follows the text here; a test that wants the two to disagree changes the fields
    // afterwards.
    w.word.length = uint16_t(text.size());
    w.word.flags = flags;
    w.text.assign(text.begin(), text.end());
    return w;
}

quor::ImageData imageAt(int32_t element, uint32_t resource)
{
    quor::ImageData image;
    image.bounds = quor::Rectangle(5, 6, 70, 80);
    image.position.elementId = uint32_t(element);
    // Offset 0 puts the image on the first position id of its element, which is 10 for element 12.
    image.position.value.tagged.setWord(0);
    image.resourceName = resource;
    return image;
}

const WordPageElement &asWord(const boost::shared_ptr<PageElement const> &element)
{
    // Casting to a reference throws std::bad_cast for an element that is not a word, so a wrong
    // type fails the test.
    return dynamic_cast<const WordPageElement &>(*element);
}

class PageElementProviderTest : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_text.open());
        std::unique_ptr<ScriptedRenderView> view(new ScriptedRenderView({quor_adapter_test::ScriptedPage()}));
        view->book = m_text.book;
        // Taken before the move below empties the unique_ptr; show() needs it later to change the
        // page's nodes.
        m_view = view.get();
        m_adapter.reset(new QuorDocumentRenderAdapter(std::move(view)));
        m_provider.reset(new PageElementProviderQuor(m_adapter.get()));
    }
    // The page shows these nodes.
    std::shared_ptr<FakeContainerIterator> show(std::vector<quor::ContentNodePtr> nodes)
    {
        auto walk = std::make_shared<FakeContainerIterator>(std::move(nodes));
        // Capturing by value keeps the walk alive. Every request gets this same object, so a test
        // that reads a second page calls show() again for a fresh one.
        m_view->containerIterator = [walk] { return walk; };
        return walk;
    }

    quor_adapter_test::TextBook m_text{"folimor-adapter-elements"};
    ScriptedRenderView *m_view = nullptr;
    std::unique_ptr<QuorDocumentRenderAdapter> m_adapter;
    // Declared after the adapter and so destroyed before it, because it holds a plain pointer to
    // the adapter.
    std::unique_ptr<PageElementProviderQuor> m_provider;
};

TEST_F(PageElementProviderTest, WordsInTextOrderThenTheImage)
{
    show({FakeContentNode::text({word(10, 0, U"One", quor::TextWord::kFirstOnLine, 1), word(10, 4, U"two", 0, 40),
                                 word(11, 0, U"six", quor::TextWord::kFirstOnLine | quor::TextWord::kLastOnLine, 80)}),
          FakeContentNode::text({}),
          FakeContentNode::image(imageAt(12, 4711))});
    PageElementProviderQuor::ElementList elements = m_provider->getPageElements();
    // Three words and the image; the empty text node adds no element.
    ASSERT_EQ(elements.size(), 4u);

    const char *texts[] = {"One", "two", "six"};
    const bool firsts[] = {true, false, true};
    // Ends are inclusive, start plus length minus one: "two" at offset 4 of element 10 covers 4 to
    // 6, and "six" starts element 11 at 7 and ends at 9.
    const int64_t starts[] = {0, 4, 7}, ends[] = {2, 6, 9};
    for (size_t i = 0; i < 3; ++i) {
        ASSERT_EQ(elements[i]->getType(), PageElement::eWord) << i;
        const WordPageElement &w = asWord(elements[i]);
        EXPECT_EQ(w.getText(), texts[i]);
        EXPECT_EQ(w.isFirstOnLine(), firsts[i]) << i;
        EXPECT_EQ(w.getPositionRange().getStart().getShortPosition(), starts[i]) << i;
        EXPECT_EQ(w.getPositionRange().getEnd().getShortPosition(), ends[i]) << i;
        ASSERT_TRUE(w.getPositionRange().getStart().getLongPosition());
        EXPECT_FALSE(w.getPositionRange().getStart().getLongPosition()->empty());
    }
    // The renderer's rectangle as it is.
    ASSERT_EQ(elements[1]->getCoveringRects().size(), 1u);
    EXPECT_EQ(elements[1]->getCoveringRects().front(), (Vesk::Types::Rect2D<float>(40, 20.5f, 30.25f, 12)));

    ASSERT_EQ(elements[3]->getType(), PageElement::eImage);
    const ImagePageElement &image = dynamic_cast<const ImagePageElement &>(*elements[3]);
    EXPECT_EQ(image.getText(), "");
    EXPECT_EQ(image.getImageReference(), "4711");
    EXPECT_EQ(image.getPositionRange().getStart().getShortPosition(), 10);
    // An image takes a single position, so its range starts and ends at 10.
    EXPECT_EQ(image.getPositionRange().getEnd(), image.getPositionRange().getStart());
    EXPECT_EQ(image.getCoveringRects().front(), (Vesk::Types::Rect2D<float>(5, 6, 70, 80)));

    // Built anew at every call.
    show({FakeContentNode::image(imageAt(12, 4294967295u))});
    elements = m_provider->getPageElements();
    ASSERT_EQ(elements.size(), 1u);
    // The largest 32-bit resource number must print as unsigned; taken as signed it would read -1.
    EXPECT_EQ(dynamic_cast<const ImagePageElement &>(*elements[0]).getImageReference(), "4294967295");
}

TEST_F(PageElementProviderTest, WordEndsAndTexts)
{
    std::u32string longWord(130, U'a');
    // The expected text keeps 128 of the 130 characters, so the z at index 127 is the last to
    // survive and shows exactly where the cut falls.
    longWord[127] = U'z';
    FakeWord empty = word(10, 3, U"");
    FakeWord unterminated = word(10, 6, U"");
    unterminated.word.length = 1;
    unterminated.text = {U'x', 0, U'y'};  // the text ends at the first zero
    show({FakeContentNode::text({word(10, 2, U"a"), empty, word(10, 0, longWord), word(11, 1, U"é日"),
                                 word(10, 1, {0x110000, 0xD800, 0xDFFF, U'k', 0x7FFFFFFF}), unterminated})});
    PageElementProviderQuor::ElementList elements = m_provider->getPageElements();
    ASSERT_EQ(elements.size(), 6u);

    // One character, and no character at all: the end is the start.
    EXPECT_EQ(asWord(elements[0]).getPositionRange().getStart().getShortPosition(), 2);
    EXPECT_EQ(asWord(elements[0]).getPositionRange().getEnd(), asWord(elements[0]).getPositionRange().getStart());
    EXPECT_EQ(asWord(elements[1]).getPositionRange().getEnd(), asWord(elements[1]).getPositionRange().getStart());
    // An empty word at offset 3 stays at 3, where start plus length minus one would give 2.
    EXPECT_EQ(asWord(elements[1]).getPositionRange().getEnd().getShortPosition(), 3);

    EXPECT_EQ(asWord(elements[2]).getText(), std::string(127, 'a') + "z");
    EXPECT_EQ(asWord(elements[3]).getText(), "\xC3\xA9\xE6\x97\xA5");
    // Lone surrogates and values above 0x10FFFF each become U+FFFD, the bytes EF BF BD, and the k
    // among them is kept.
    EXPECT_EQ(asWord(elements[4]).getText(), "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBDk\xEF\xBF\xBD");
    EXPECT_EQ(asWord(elements[5]).getText(), "x");
}

TEST_F(PageElementProviderTest, NoPageOrNoWalkGivesNothing)
{
    EXPECT_TRUE(m_provider->getPageElements().empty());  // the view hands out no walk
    show({});
    EXPECT_TRUE(m_provider->getPageElements().empty());
    // A null adapter gives an empty list too, not a crash.
    EXPECT_TRUE(PageElementProviderQuor(nullptr).getPageElements().empty());
}

TEST_F(PageElementProviderTest, TheWalkHoldsTheRenderLock)
{
    std::shared_ptr<FakeContainerIterator> walk = show({FakeContentNode::text({word(10, 0, U"a")}),
                                                        FakeContentNode::image(imageAt(12, 1))});
    std::atomic<int> steps{0}, lockedOut{0};
    walk->onNext = [&] {
        ++steps;
        // The attempt runs on another thread because the walking thread may own the lock itself: a
        // recursive mutex would let it in again, and with a plain one the call is undefined.
        // Waiting on get() holds the walk inside this step until the answer is in.
        bool got = std::async(std::launch::async, [&] {
                       bool taken = m_adapter->lock().try_lock();
                       if (taken) m_adapter->lock().unlock();
                       return taken;
                   }).get();
        if (!got) ++lockedOut;
    };
    EXPECT_EQ(m_provider->getPageElements().size(), 2u);
    // Two nodes take three steps, since the last one finds the end; the lock must still be held
    // then.
    EXPECT_EQ(steps.load(), 3);
    EXPECT_EQ(lockedOut.load(), 3);
}

TEST(PageElementTextTest, Utf8OfCodePoints)
{
    // The rows sit on the edges of the encoding: 0x7F is the last value of one byte, 0x80 and
    // 0x7FF bound two bytes, 0xFFFF ends three, and 0x10000 to 0x10FFFF take four. 0xD7FF and
    // 0xE000 border the surrogates and pass unchanged. In the last row the zero ends the text
    // before 0x63, although the count is 3.
    struct Case {
        std::vector<uint32_t> codePoints;
        std::string utf8;
    } const cases[] = {
        {{}, ""},
        {{0x41, 0x7F}, "A\x7F"},
        {{0x80, 0x7FF}, "\xC2\x80\xDF\xBF"},
        {{0xFFFF, 0x10000, 0x10FFFF}, "\xEF\xBF\xBF\xF0\x90\x80\x80\xF4\x8F\xBF\xBF"},
        {{0xD7FF, 0xD800, 0xDBFF, 0xDC00, 0xE000}, "\xED\x9F\xBF\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\xEE\x80\x80"},
        {{0x110000, 0xFFFFFFFF}, "\xEF\xBF\xBD\xEF\xBF\xBD"},
        {{0x62, 0, 0x63}, "b"},
    };
    // The first row passes a count of 0, for which data() may be null.
    for (const Case &c : cases)
        EXPECT_EQ(PageElementProviderQuor::utf8Of(c.codePoints.data(), c.codePoints.size()), c.utf8);
}

}  // namespace
