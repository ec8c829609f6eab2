/*
 * Tests the book side of Core: the parser list that opens documents, and the small value classes
 * for page elements, page information, decorations and navigation events. The stubs record their
 * calls and give fixed answers, so a test can tell which overload or parser was reached without a
 * real book. The factory is one object for the whole process and holds plain pointers to parsers
 * that live on a test's stack, so its fixture empties it before and after each test. Interfaces
 * are checked with static assertions, which fail the build instead of a test.
 */
#include <Vesk/Core/Book.h>
#include <Vesk/Core/BookFactory.h>
#include <Vesk/Core/BookHandlers.h>
#include <Vesk/Core/BookParser.h>
#include <Vesk/Core/Exception.h>
#include <Vesk/Core/NavigationHandler.h>
#include <Vesk/Core/PageElement.h>
#include <Vesk/Core/SelectionManager.h>
#include <Vesk/Core/SettingsHandler.h>
#include <Vesk/Core/ThumbnailRenderer.h>
#include <Vesk/Types/NavigationControlNode.h>
#include <Vesk/Types/ResourceStream.h>
#include <Vesk/Types/WordIterator.h>

#include <type_traits>

#include <boost/make_shared.hpp>
#include <gtest/gtest.h>

#include <stdexcept>

using namespace Vesk::Core;
using Vesk::Types::Position;

namespace {

// A book that records what its overloads were called with.
class StubBook : public Book {
public:
    // Both records are mutable because the create functions that fill them are const. They stay
    // null until an overload taking an argument has run.
    mutable boost::shared_ptr<Position> wordStart;
    mutable boost::shared_ptr<ViewSettings> viewSettings;

    boost::shared_ptr<ContainerHandler> getContainerHandler() const override { return {}; }
    boost::shared_ptr<BookInfo> getBookInfo() const override { return {}; }
    using Book::createWordIterator;
    // Declaring this override would hide the overload without arguments, so the using line above
    // brings that one back into scope.
    boost::shared_ptr<Vesk::Types::WordIterator> createWordIterator(boost::shared_ptr<Position> p) const override
    {
        wordStart = p;
        return {};
    }
    using Book::createContentViewer;
    boost::shared_ptr<ContentViewer> createContentViewer(boost::shared_ptr<ViewSettings> s) const override
    {
        viewSettings = s;
        return {};
    }
    boost::shared_ptr<ThumbnailRenderer> createThumbnailRenderer(boost::shared_ptr<ViewSettings>,
                                                                 boost::shared_ptr<PageInfoProvider const>) const override
    {
        return {};
    }
    boost::shared_ptr<PageInfoProvider> createPageInfoProvider() const override { return {}; }
    boost::shared_ptr<NavigationControl> getNavigationControl() override { return {}; }
    void setResourceRequestListener(boost::shared_ptr<ResourceRequestListener>) override {}
    Position const createPositionFromLongPosition(boost::shared_ptr<std::string>) override { return Position(); }
    Position const createPositionFromShortPosition(int64_t) override { return Position(); }
    Position const createPositionFromPoint(PageInfoProvider const&, unsigned int, double, double) const override
    {
        return Position();
    }
    bool extractPointFromPosition(Position const&, double&, double&) const override { return false; }
    void setDecorationDataProvider(boost::shared_ptr<DecorationDataProvider>) override {}
    boost::shared_ptr<DecorationStyle> createGraphicalHighlightStyle(Vesk::Types::Color const&, float, float) override
    {
        return {};
    }
    boost::shared_ptr<DecorationStyle> createDecorationStyle(Vesk::Types::Color const&, Vesk::Types::Color const&,
                                                             Vesk::Types::Color const&, float, float) override
    {
        return {};
    }
    boost::shared_ptr<DecorationStyle> createDefaultDecorationStyle(eDefaultDecorationStyle) override { return {}; }
    void modifyDecorationStyle(boost::shared_ptr<DecorationStyle>, Vesk::Types::Color const&, Vesk::Types::Color const&,
                               Vesk::Types::Color const&, float, float) override
    {
    }
};

// A parser that answers a fixed book (or null, or throws) and counts its calls.
class StubParser : public BookParser {
public:
    // A null answer plays a parser that does not recognise the document. With throws set, the
    // answer is never returned.
    explicit StubParser(boost::shared_ptr<Book> answer, bool throws = false) : m_answer(answer), m_throws(throws) {}
    boost::shared_ptr<Book> openBook(boost::any& document) override
    {
        // Counted before the throw, so a call that fails is still seen.
        ++calls;
        // The pointer form of any_cast gives null on a type mismatch instead of throwing. A
        // document holding the int 42 is recorded as 42, and one holding anything else as -1.
        lastDocument = boost::any_cast<int>(&document) ? *boost::any_cast<int>(&document) : -1;
        if (m_throws)
            throw std::runtime_error("broken book");
        return m_answer;
    }
    int calls = 0;
    int lastDocument = 0;

private:
    boost::shared_ptr<Book> m_answer;
    bool m_throws;
};

// Every test leaves the process-wide factory empty.
class VeskBookFactory : public ::testing::Test {
protected:
    void SetUp() override { BookFactory::getInstance().clearParsers(); }
    // The parsers are locals of the test body, which has ended by now. Without this call their
    // addresses would stay in the list for whatever uses the factory next.
    void TearDown() override { BookFactory::getInstance().clearParsers(); }
    BookFactory& factory() { return BookFactory::getInstance(); }
};

} // namespace

TEST_F(VeskBookFactory, NoParserThrowsUnknownFormat)
{
    boost::any document = 7;
    EXPECT_THROW(factory().openBook(document), UnknownFormat);
    // EXPECT_THROW swallows the exception, so a second call is needed to look at its text.
    try {
        factory().openBook(document);
    } catch (Exception const& e) {
        // Caught through the base class, the UnknownFormat still reports the plain text
        // "Exception".
        EXPECT_STREQ("Exception", e.what());
    }
}

// Parsers are asked in the order they were added. The first answers null, so the search goes on;
// p2 answers b2, which ends it, and p3 is left with 0 calls.
TEST_F(VeskBookFactory, FirstBookWinsAndLaterParsersAreNotAsked)
{
    boost::shared_ptr<Book> b1 = boost::make_shared<StubBook>();
    boost::shared_ptr<Book> b2 = boost::make_shared<StubBook>();
    StubParser none{boost::shared_ptr<Book>()};
    StubParser p2(b2);
    StubParser p3(b1);
    factory().addParser(&none);
    factory().addParser(&p2);
    factory().addParser(&p3);
    boost::any document = 42;
    EXPECT_EQ(b2, factory().openBook(document));
    EXPECT_EQ(1, none.calls);
    // The document reaches the parser unchanged.
    EXPECT_EQ(42, none.lastDocument);
    EXPECT_EQ(1, p2.calls);
    EXPECT_EQ(0, p3.calls);
}

TEST_F(VeskBookFactory, AllNullThrowsAndParserExceptionsPassThrough)
{
    StubParser none{boost::shared_ptr<Book>()};
    factory().addParser(&none);
    boost::any document = 1;
    EXPECT_THROW(factory().openBook(document), UnknownFormat);

    // The parser that answers null is still registered in front. The second search therefore
    // passes it, reaches the broken one and ends there: its exception comes out as it is, not
    // turned into UnknownFormat, and the last parser is not asked.
    StubParser broken{boost::shared_ptr<Book>(), true};
    StubParser never(boost::make_shared<StubBook>());
    factory().addParser(&broken);
    factory().addParser(&never);
    EXPECT_THROW(factory().openBook(document), std::runtime_error);
    EXPECT_EQ(0, never.calls);
}

// Adding a, null, b and a leaves three entries, a, b, a: null is dropped but a duplicate is kept.
// One removal of a then takes out both of its entries and leaves b alone.
TEST_F(VeskBookFactory, ParserListKeepsOrderIgnoresNullAndRemovesEveryOccurrence)
{
    StubParser a{boost::shared_ptr<Book>()}, b{boost::shared_ptr<Book>()};
    factory().addParser(&a);
    factory().addParser(nullptr);
    factory().addParser(&b);
    factory().addParser(&a);
    ASSERT_EQ(3u, factory().getParsers().size());
    EXPECT_EQ(&a, factory().getParsers().front());
    factory().removeParser(&a);
    ASSERT_EQ(1u, factory().getParsers().size());
    EXPECT_EQ(&b, factory().getParsers().front());
    boost::any document = 1;
    EXPECT_THROW(factory().openBook(document), UnknownFormat); // no null parser was kept
    EXPECT_EQ(&BookFactory::getInstance(), &factory());
}

TEST(VeskBook, OverloadsWithoutArgumentsPassDefaults)
{
    StubBook book;
    // Calling through the base reference runs the overloads of Book that take no arguments. They
    // are expected to make default objects and hand them to the virtual overloads, where the stub
    // records them.
    Book const& base = book;
    base.createWordIterator();
    ASSERT_TRUE(book.wordStart);
    // The pointer is set, but the Position behind it is an empty one, which converts to false.
    EXPECT_FALSE(static_cast<bool>(*book.wordStart));
    base.createContentViewer();
    ASSERT_TRUE(book.viewSettings);
    // 600 and 400 are the defaults from the ViewSettings constructor.
    EXPECT_EQ(600, book.viewSettings->getWidth());
    EXPECT_EQ(400, book.viewSettings->getHeight());
}

TEST(VeskPageElement, WordsAndImages)
{
    // The two short positions differ, 3 and 4, so a mix-up of start and end would show below.
    Position start(3, boost::make_shared<std::string>("s"), 1, 2), end(4, boost::make_shared<std::string>("e"), 0, 0);
    PageElement::RectList rects;
    rects.push_back(Vesk::Types::Rect2D<float>(1, 2, 3, 4));
    WordPageElement word(start, end, rects, "word", true);
    PageElement const& element = word;
    // Words report type 1 and images, further down, type 2, asked here through the base class.
    EXPECT_EQ(1, element.getType());
    EXPECT_EQ("word", word.getText());
    EXPECT_TRUE(word.isFirstOnLine());
    EXPECT_EQ(3, element.getPositionRange().getStart().getShortPosition());
    EXPECT_EQ(4, element.getPositionRange().getEnd().getShortPosition());
    ASSERT_EQ(1u, element.getCoveringRects().size());
    EXPECT_TRUE(element.getCoveringRects().front() == Vesk::Types::Rect2D<float>(1, 2, 3, 4));

    ImagePageElement image(start, end, rects, "", "img-7");
    EXPECT_EQ(2, image.getType());
    // No picture comes from the element itself: createImage gives null, while the reference it was
    // built with stays readable.
    EXPECT_EQ(nullptr, image.createImage(Vesk::Types::Dimension2D(10, 10)));
    EXPECT_EQ("img-7", image.getImageReference());
}

TEST(VeskPageInfo, KeepsPositionIndexAndLabel)
{
    PageInfo info(Position(12, boost::make_shared<std::string>(), 0, 0), 5, "iv");
    EXPECT_EQ(12, info.getPosition().getShortPosition());
    EXPECT_EQ(5u, info.getPageIndex());
    EXPECT_EQ("iv", info.getLabel());

    SpeechBreaker breaker(SpeechBreaker::eBreak, info.getPosition());
    SpeechBreaker copy(breaker);
    // The break type has the value 1, and the copy carries both it and the position.
    EXPECT_EQ(1, copy.getType());
    EXPECT_EQ(12, copy.getPosition().getShortPosition());
}

namespace {
// The fixed ID lets the test below recognise this style after it has passed through a copy and an
// assignment.
class StubStyle : public DecorationStyle {
public:
    int32_t getStyleId() const override { return 9; }
};
} // namespace

// Styles and payloads are compared by address, which shows that copies point to the same objects
// instead of cloning them.
TEST(VeskDecoration, CopiesShareStyleAndPayload)
{
    boost::shared_ptr<DecorationStyle> style = boost::make_shared<StubStyle>();
    Decoration d(Position(), Position(1, boost::make_shared<std::string>(), 0, 0), style);
    EXPECT_FALSE(d.getPayload());
    Decoration copy(d);
    EXPECT_EQ(style.get(), copy.getStyle().get());
    // Only the copy gets a payload. Assigning it to a default decoration must then bring over
    // style, payload and end position together.
    copy.setPayload(boost::make_shared<std::string>("note"));
    Decoration assigned;
    EXPECT_FALSE(assigned.getStyle());
    assigned = copy;
    EXPECT_EQ(copy.getPayload().get(), assigned.getPayload().get());
    EXPECT_EQ(1, assigned.getEndPosition().getShortPosition());
    EXPECT_EQ(9, assigned.getStyle()->getStyleId());
}

TEST(VeskNavigationArgs, EmptyRangesGiveDefaultPositions)
{
    auto reached = boost::make_shared<Vesk::Types::PositionRange>(Position(5, boost::make_shared<std::string>(), 0, 0),
                                                                  Position(6, boost::make_shared<std::string>(), 0, 0));
    // The previous range is passed as a null pointer, yet its getter must still return a range,
    // one with empty positions. A reader of the event therefore needs no null check of its own.
    NavigationTransitionEndEventArgs args(boost::shared_ptr<Vesk::Types::PositionRange>(), reached, true);
    EXPECT_EQ(5, args.getPositionRange().getStart().getShortPosition());
    EXPECT_FALSE(static_cast<bool>(args.getPreviousPositionRange().getStart()));
    EXPECT_TRUE(args.isPageTurn());
}

TEST(VeskBookInterfaces, HandlersAreInterfacesAndTocNodesStartEmpty)
{
    // Each of these fails to compile once the interface has no pure virtual function left.
    static_assert(std::is_abstract<NavigationHandler>::value, "");
    static_assert(std::is_abstract<SettingsHandler>::value, "");
    static_assert(std::is_abstract<SelectionManager>::value, "");
    static_assert(std::is_abstract<SelectionHandler>::value, "");
    static_assert(std::is_abstract<ThumbnailRenderer>::value, "");
    static_assert(std::is_abstract<ThumbnailRenderer::BitmapProvider>::value, "");
    static_assert(std::is_abstract<PageInfoProvider>::value, "");
    static_assert(std::is_abstract<Vesk::Types::ResourceStream>::value, "");
    // Without a virtual destructor, deleting a derived object through a BookInfo pointer would be
    // undefined.
    static_assert(std::has_virtual_destructor<BookInfo>::value, "");
    // A copy made through the base would lose what the word and image elements add.
    static_assert(!std::is_copy_constructible<PageElement>::value, "");

    // A fresh node has an empty label, null pointers, no thumbnails and both flags off, so readers
    // must expect null for position and icon.
    Vesk::Types::NavigationControlNode node;
    EXPECT_EQ("", node.getLabel());
    EXPECT_FALSE(node.getPosition());
    EXPECT_FALSE(node.getIcon());
    EXPECT_TRUE(node.getPortraitThumbnails().empty());
    EXPECT_FALSE(node.getExtraFlag1());
    EXPECT_FALSE(node.getExtraFlag2());
}
