#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include <boost/make_shared.hpp>

#include <Vesk/Core/EventHandler.h>

#include "BookInfoQuor.h"
#include "BookPlacesQuor.h"
#include "BookPositionInfo.h"
#include "IDigitalBook.h"
#include "LogCapture.h"
#include "NavigationHandlerQuor.h"
#include "PositionQuor.h"
#include "QuorDocumentRenderAdapter.h"
#include "ScriptedRenderView.h"
#include "SdkBookFakes.h"
#include "SymbolTable.h"
#include "TextBook.h"

using Vesk::Plugin::PositionQuor;
using quorsdk::Position;
using quorsdk::PositionValue;
using quorsdk::TaggedValue;

namespace {

const char kLoggedFailure[] = "ERROR::Failed to create Quor Position from Vesk Position. Returning empty Quor position.\r";

// A book that has no position information.
class BookWithoutPositions : public quortest::PartlessBook {};

// Elements 10, 11 and 12: position ids 0-6 lie in 10, 7-9 in 11, 10-11 in 12.
class PositionQuorTest : public testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(m_text.open()); }

    quorsdk_test::LogCapture m_log;
    quor_adapter_test::TextBook m_text{"folimor-adapter-positions"};
    quorsdk::SharedPtr<quorsdk::IDigitalBook> &m_book = m_text.book;
};

Position pointIn(uint32_t element, double x, double y)
{
    Position p;
    p.elementId = element;
    p.value = quorsdk::fromPoint(x, y);
    return p;
}

// Standard Base64 with padding.
std::string base64Of(const std::vector<unsigned char> &bytes)
{
    static const char alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    for (size_t i = 0; i < bytes.size(); i += 3) {
        uint32_t group = uint32_t(bytes[i]) << 16;
        if (i + 1 < bytes.size()) group |= uint32_t(bytes[i + 1]) << 8;
        if (i + 2 < bytes.size()) group |= bytes[i + 2];
        for (size_t k = 0; k < 4; ++k)
            out.push_back(i + k <= bytes.size() ? alphabet[(group >> (18 - 6 * k)) & 63] : '=');
    }
    return out;
}

// The long form of the header 0x01, the element id and the value bytes.
std::string longFormOf(uint32_t element, const std::vector<unsigned char> &value)
{
    std::vector<unsigned char> bytes{0x01};
    for (int i = 0; i < 4; ++i) bytes.push_back(static_cast<unsigned char>(element >> (8 * i)));
    bytes.insert(bytes.end(), value.begin(), value.end());
    return base64Of(bytes);
}

std::vector<unsigned char> decoded(const std::string &text)
{
    quorsdk::__SerializedPosition s(text);
    return std::vector<unsigned char>(s.bytes(), s.bytes() + s.length());
}

std::vector<unsigned char> valueBytes(const Position &p)
{
    const unsigned char *data = static_cast<const unsigned char *>(p.value.tagged.data());
    return data ? std::vector<unsigned char>(data, data + p.value.tagged.size()) : std::vector<unsigned char>();
}

void expectEmpty(const Position &p)
{
    EXPECT_EQ(p.elementId, 0u);
    EXPECT_EQ(p.value.kind, PositionValue::kOffset);
    EXPECT_EQ(p.value.tagged.tag, TaggedValue::kOneWord);
    EXPECT_EQ(p.value.tagged.first, 0u);
}

TEST_F(PositionQuorTest, PointPositionRoundTripsThroughTheLongForm)
{
    Position sdk = pointIn(11, 1.5, 2.5);
    ASSERT_EQ(sdk.value.tagged.first, 0x18000u);
    ASSERT_EQ(sdk.value.tagged.second, 0x28000u);

    PositionQuor position(sdk, *m_book);
    EXPECT_EQ(position.getShortPosition(), 7);
    EXPECT_DOUBLE_EQ(position.getX(), 1.5);
    EXPECT_DOUBLE_EQ(position.getY(), 2.5);
    ASSERT_TRUE(position.getLongPosition());
    const std::vector<unsigned char> serialised{0x01, 11, 0, 0, 0, 0x00, 0x80, 0x01, 0x00, 0x00, 0x80, 0x02, 0x00};
    EXPECT_EQ(decoded(*position.getLongPosition()), serialised);
    EXPECT_EQ(*position.getLongPosition(), base64Of(serialised));

    Position back = PositionQuor::createQuorPositionFromVeskPosition(position, *m_book);
    EXPECT_EQ(back.elementId, 11u);
    EXPECT_EQ(back.value.kind, PositionValue::kPair);
    EXPECT_EQ(back.value.tagged.size(), 8u);
    EXPECT_EQ(back, sdk);
    EXPECT_TRUE(m_log.taken().empty());
}

TEST_F(PositionQuorTest, ShortIdGivesTheLongFormOfTheBooksPosition)
{
    PositionQuor position(8, *m_book, 3.0, 4.0);
    EXPECT_EQ(position.getShortPosition(), 8);
    EXPECT_EQ(position.getX(), 3.0);
    EXPECT_EQ(position.getY(), 4.0);
    Position expected;
    ASSERT_EQ(quorsdk::__SerializedPosition(*position.getLongPosition()).toPosition(expected), 0);
    EXPECT_EQ(expected.elementId, 11u);
    EXPECT_EQ(expected.value.tagged.first, 1u);

    // Only the low 32 bits of the short form are an id.
    PositionQuor wide((int64_t(1) << 32) | 8, *m_book, 0, 0);
    EXPECT_EQ(*wide.getLongPosition(), *position.getLongPosition());
    EXPECT_TRUE(m_log.taken().empty());

    PositionQuor unmapped(99, *m_book, 0, 0);
    EXPECT_EQ(unmapped.getShortPosition(), 99);
    ASSERT_TRUE(unmapped.getLongPosition());
    EXPECT_EQ(*unmapped.getLongPosition(), "");
    EXPECT_EQ(m_log.taken(), std::vector<std::string>{kLoggedFailure});
}

TEST_F(PositionQuorTest, UnmappedSdkPositionIsInvalidButKeepsItsPoint)
{
    PositionQuor position(pointIn(55, 0.25, 65535.5), *m_book);
    EXPECT_EQ(position.getShortPosition(), -1);
    EXPECT_FALSE(static_cast<bool>(position));
    ASSERT_TRUE(position.getLongPosition());
    EXPECT_EQ(*position.getLongPosition(), "");
    EXPECT_DOUBLE_EQ(position.getX(), 0.25);
    EXPECT_DOUBLE_EQ(position.getY(), 65535.5);

    Position offset;
    offset.elementId = 11;
    offset.value.tagged.setWord(2);
    PositionQuor mapped(offset, *m_book);
    EXPECT_EQ(mapped.getShortPosition(), 9);
    EXPECT_EQ(mapped.getX(), 0.0);
    EXPECT_EQ(mapped.getY(), 0.0);
    EXPECT_EQ(*mapped.getLongPosition(), quorsdk::__SerializedPosition(offset).text());
}

TEST_F(PositionQuorTest, FrameworkValuesAreKeptAndNullLongFormBecomesEmpty)
{
    auto text = boost::make_shared<std::string>("AQsAAAA=");
    PositionQuor given(5, text, 1.0, 2.0);
    EXPECT_EQ(given.getLongPosition(), text);
    PositionQuor null(5, boost::shared_ptr<std::string>(), 1.0, 2.0);
    ASSERT_TRUE(null.getLongPosition());
    EXPECT_EQ(*null.getLongPosition(), "");

    PositionQuor copy(given);
    EXPECT_EQ(copy.getLongPosition(), text);
    copy = null;
    EXPECT_EQ(copy.getLongPosition(), null.getLongPosition());
    EXPECT_TRUE(copy == null);
}

TEST_F(PositionQuorTest, LongFormOrShortIdDecidesTheSdkPosition)
{
    Position ofId8;
    ASSERT_EQ(quorsdk::__SerializedPosition(*PositionQuor(8, *m_book, 0, 0).getLongPosition()).toPosition(ofId8), 0);

    struct Case {
        const char *name;
        std::string longForm;
        bool fallsBack;         // to the position of short id 8
        int32_t kind;
        std::vector<unsigned char> value;
    };
    const std::vector<Case> cases = {
        {"empty text", "", true, 0, {}},
        {"element 0, first byte 0", longFormOf(0, {0, 1, 0, 0}), true, 0, {}},
        {"element 0, first byte 5", longFormOf(0, {5, 0, 0, 0}), false, PositionValue::kOffset, {5, 0, 0, 0}},
        {"three-byte value", longFormOf(12, {1, 2, 3}), false, PositionValue::kOffset, {1, 2, 3}},
        {"no value bytes, element set", longFormOf(12, {}), false, PositionValue::kOffset, {}},
        {"header only", "AQ==", true, 0, {}},
        {"header and two id bytes", base64Of({0x01, 12, 0}), true, 0, {}},
        {"another major version", base64Of({0x11, 12, 0, 0, 0, 1, 0, 0, 0}), true, 0, {}},
        {"header of 0xFF only", base64Of({0xFF, 0xFF}), true, 0, {}},
        {"not Base64", "%%%%", true, 0, {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Vesk::Types::Position framework(8, boost::make_shared<std::string>(c.longForm), 0, 0);
        Position sdk = PositionQuor::createQuorPositionFromVeskPosition(framework, *m_book);
        if (c.fallsBack) {
            EXPECT_EQ(sdk, ofId8);
            continue;
        }
        EXPECT_EQ(sdk.value.kind, c.kind);
        EXPECT_EQ(valueBytes(sdk), c.value);
    }
    EXPECT_TRUE(m_log.taken().empty());
}

TEST_F(PositionQuorTest, InvalidPositionGivesTheEmptySdkPositionAndOneLogLine)
{
    for (bool nullLongForm : {false, true}) {
        SCOPED_TRACE(nullLongForm);
        quorsdk_test::LogCapture log;
        Vesk::Types::Position invalid(Vesk::Types::Position::kInvalidPosition,
                                      nullLongForm ? boost::shared_ptr<std::string>() : boost::make_shared<std::string>(),
                                      0, 0);
        expectEmpty(PositionQuor::createQuorPositionFromVeskPosition(invalid, *m_book));
        EXPECT_EQ(log.taken(), std::vector<std::string>{kLoggedFailure});
    }
    // The default framework position too.
    quorsdk_test::LogCapture log;
    expectEmpty(PositionQuor::createQuorPositionFromVeskPosition(Vesk::Types::Position(), *m_book));
    EXPECT_EQ(log.taken().size(), 1u);
}

TEST(PositionQuorWithoutPositionInfo, EverythingFallsToDefaultsWithoutLogging)
{
    quorsdk_test::LogCapture log;
    BookWithoutPositions book;
    PositionQuor fromId(3, book, 1.0, 2.0);
    EXPECT_EQ(fromId.getShortPosition(), 3);
    EXPECT_EQ(*fromId.getLongPosition(), "");
    EXPECT_EQ(fromId.getX(), 1.0);

    PositionQuor fromSdk(pointIn(11, 1.5, 2.5), book);
    EXPECT_EQ(fromSdk.getShortPosition(), -1);
    EXPECT_EQ(*fromSdk.getLongPosition(), "");
    EXPECT_DOUBLE_EQ(fromSdk.getX(), 1.5);

    expectEmpty(PositionQuor::createQuorPositionFromVeskPosition(fromId, book));
    // A usable long form needs no book.
    Position sdk = pointIn(11, 1.5, 2.5);
    Vesk::Types::Position framework(3, boost::make_shared<std::string>(quorsdk::__SerializedPosition(sdk).text()), 0, 0);
    EXPECT_EQ(PositionQuor::createQuorPositionFromVeskPosition(framework, book), sdk);
    EXPECT_TRUE(log.taken().empty());
}

// Delivers nothing; navigation needs a live bus to report.
class SilentBus : public Vesk::Core::EventHandler {
public:
    void postEvent(Vesk::Core::Event const &) override {}
    void registerListener(Vesk::Core::Event::EventType, boost::shared_ptr<Vesk::Core::EventObserver>) override {}
};

// The short start positions of every page change, as "left->reached".
class ChangeLog : public Vesk::Core::NavigationListener {
public:
    void onPageTransitionStart(Vesk::Core::NavigationTransitionEventArgs const &) override {}
    void onPageTransitionAnimationEnd(bool) override {}
    void onPageTransitionEnd(Vesk::Core::NavigationTransitionEndEventArgs const &) override {}
    void onGotoTransitionStart(Vesk::Core::NavigationTransitionEventArgs const &) override {}
    void onGotoTransitionEnd(Vesk::Core::NavigationTransitionEndEventArgs const &) override {}
    void onNavigationLayoutEnd(Vesk::Core::NavigationTransitionEndEventArgs const &) override {}
    void onPageChange(Vesk::Core::NavigationTransitionEndEventArgs const &a) override
    {
        changes.push_back(std::to_string(a.getPreviousPositionRange().getStart().getShortPosition()) + "->" +
                          std::to_string(a.getPositionRange().getStart().getShortPosition()));
    }
    void onExternalFullscreenViewOpened() override {}
    void onExternalFullscreenViewClosed() override {}
    void onViewportChanged() override {}
    void onExternalLinkClicked(char const *) override {}

    std::vector<std::string> changes;
};

// Three sections of a page template and a text of three letters each, with and without the
// position maps a book may store: with them the book's ids and locations hold; without them
// every structure has a place, from the first section on, and every section a location.
class SectionsBookTest : public testing::Test {
protected:
    bool open(bool withMaps)
    {
        std::string content;
        for (const char *n : {"1", "2", "3"})
            content += std::string("section::{section_name:s") + n + ", page_templates:[{ulx_id:t" + n +
                       ", content_list:[{ulx_id:p" + n + ", type:text, content_list:[\"abc\"]}]}]}\n";
        content += "document_data::{reading_orders:[{reading_order_name:default, sections:[s1, s2, s3]}]}\n";
        if (!m_text.open(content)) return false;
        for (const char *name : {"t1", "p1", "t2", "p2", "t3", "p3"}) m_ids.push_back(symbol(name));
        if (!withMaps) return true;
        std::string map = "position_map::[";
        std::string ids = "position_id_map::[";
        for (int s = 0; s < 3; ++s) {
            const std::string t = std::to_string(m_ids[size_t(2 * s)]), p = std::to_string(m_ids[size_t(2 * s + 1)]);
            const std::string pid = std::to_string(3 * s);
            map += std::string(s ? ", " : "") + "{section_name:s" + std::to_string(s + 1) + ", contains:[" + t + ", " + p +
                   "]}";
            ids += "{pid:" + pid + ", eid:" + t + "}, {pid:" + pid + ", eid:" + p + "}, ";
        }
        return m_text.open(content + map + "]\n" + ids + "{pid:9, eid:" + std::to_string(m_ids[5] + 1) + "}]\n");
    }
    uint32_t symbol(const char *name) { return m_text.book->getSymbolTable()->findSymbol(name, -1); }
    // The element's letter at the offset.
    Position letter(size_t element, uint32_t offset)
    {
        Position p;
        p.elementId = m_ids[element];
        p.value.tagged.setWord(offset);
        return p;
    }

    // The page changes of turning from the first section's text to the last and back, a page
    // per section from the text's first letter to its last.
    std::vector<std::string> turns()
    {
        std::vector<quor_adapter_test::ScriptedPage> pages(3);
        for (size_t i = 0; i < 3; ++i) {
            pages[i].first = letter(2 * i + 1, 0);
            pages[i].last = letter(2 * i + 1, 2);
        }
        std::unique_ptr<quor_adapter_test::ScriptedRenderView> view(new quor_adapter_test::ScriptedRenderView(pages));
        view->book = m_text.book;
        boost::shared_ptr<Vesk::Plugin::QuorDocumentRenderAdapter> adapter =
            boost::make_shared<Vesk::Plugin::QuorDocumentRenderAdapter>(std::move(view));
        boost::shared_ptr<Vesk::Plugin::NavigationHandlerQuor> handler = Vesk::Plugin::NavigationHandlerQuor::create(
            adapter, Vesk::Core::BookInfo::eHorizontalLeftToRight, quorsdk::SharedPtr<quorsdk::IBookLandmarks>());
        adapter->setNavigationHandler(handler);
        handler->setEventHandler(m_bus);
        boost::shared_ptr<ChangeLog> log = boost::make_shared<ChangeLog>();
        handler->addNavigationListener(log);
        for (int i = 0; i < 2; ++i) EXPECT_TRUE(handler->gotoNextPage());
        for (int i = 0; i < 2; ++i) EXPECT_TRUE(handler->gotoPreviousPage());
        return log->changes;
    }

    quor_adapter_test::TextBook m_text{"folimor-adapter-sections"};
    std::vector<uint32_t> m_ids;
    boost::shared_ptr<SilentBus> m_bus = boost::make_shared<SilentBus>();
};

TEST_F(SectionsBookTest, ABookWithPositionMapsKeepsItsIdsAndLocations)
{
    ASSERT_TRUE(open(true));
    quorsdk::SharedPtr<quorsdk::IBookPositionInfo> info;
    ASSERT_EQ(m_text.book->getBookPositionInfo(info), 0);
    uint32_t maxId = 0;
    ASSERT_EQ(info->getMaxPositionId(maxId), 0);
    EXPECT_FALSE(Vesk::Plugin::BookPlacesQuor::of(*m_text.book));

    Vesk::Plugin::BookInfoQuor book(m_text.book);
    for (size_t element : {1, 3, 5})
        for (uint32_t offset : {0u, 2u}) {
            SCOPED_TRACE("element " + std::to_string(element) + " offset " + std::to_string(offset));
            Position const sdk = letter(element, offset);
            uint32_t id = 0, location = 0;
            ASSERT_EQ(info->getPositionIdFromPosition(sdk, id), 0);
            EXPECT_EQ(id, uint32_t(element / 2 * 3 + offset));
            PositionQuor const position(sdk, *m_text.book);
            EXPECT_EQ(position.getShortPosition(), int64_t(id));
            EXPECT_EQ(*position.getLongPosition(), quorsdk::__SerializedPosition(sdk).text());
            EXPECT_EQ(PositionQuor::createQuorPositionFromVeskPosition(position, *m_text.book), sdk);
            ASSERT_EQ(info->getLocationForPosition(sdk, location), 0);
            EXPECT_EQ(book.getLocationFromPosition(position), int64_t(location));
        }
    uint32_t count = 0;
    ASSERT_EQ(info->getLocationCount(count), 0);
    EXPECT_EQ(book.getMaxLocation(), int64_t(count));
    // Pages change from id to id.
    EXPECT_EQ(turns(), (std::vector<std::string>{"0->3", "3->6", "6->3", "3->0"}));
}

TEST_F(SectionsBookTest, ABookWithoutPositionMapsPlacesItsStructuresInReadingOrder)
{
    ASSERT_TRUE(open(false));
    boost::shared_ptr<Vesk::Plugin::BookPlacesQuor const> places = Vesk::Plugin::BookPlacesQuor::of(*m_text.book);
    ASSERT_TRUE(places);
    EXPECT_EQ(Vesk::Plugin::BookPlacesQuor::of(*m_text.book), places);

    Vesk::Plugin::BookInfoQuor book(m_text.book);
    std::vector<PositionQuor> seen;
    for (size_t element = 0; element < 6; ++element)
        for (uint32_t offset : {0u, 2u}) {
            SCOPED_TRACE("element " + std::to_string(element) + " offset " + std::to_string(offset));
            Position const sdk = letter(element, offset);
            PositionQuor const position(sdk, *m_text.book);
            EXPECT_EQ(position.getShortPosition(), (int64_t(element) << 32) | offset);
            EXPECT_EQ(*position.getLongPosition(), quorsdk::__SerializedPosition(sdk).text());
            if (!seen.empty()) {
                EXPECT_GT(position, seen.back());
            }
            seen.push_back(position);
            EXPECT_EQ(PositionQuor::createQuorPositionFromVeskPosition(position, *m_text.book), sdk);
            // The short form alone names the same position.
            Vesk::Types::Position const shortOnly(position.getShortPosition(), boost::shared_ptr<std::string>(), 0, 0);
            EXPECT_EQ(PositionQuor::createQuorPositionFromVeskPosition(shortOnly, *m_text.book), sdk);
            PositionQuor const fromShort(position.getShortPosition(), *m_text.book, 0, 0);
            EXPECT_EQ(*fromShort.getLongPosition(), *position.getLongPosition());
            EXPECT_EQ(book.getLocationFromPosition(position), int64_t(element / 2 + 1));
            int32_t section = 0;
            ASSERT_TRUE(places->sectionOf(sdk.elementId, section));
            EXPECT_EQ(uint32_t(section), symbol(("s" + std::to_string(element / 2 + 1)).c_str()));
        }
    EXPECT_EQ(book.getMaxLocation(), 3);
    // Pages change from place to place.
    std::vector<std::string> const p = {std::to_string(int64_t(1) << 32), std::to_string(int64_t(3) << 32),
                                        std::to_string(int64_t(5) << 32)};
    EXPECT_EQ(turns(), (std::vector<std::string>{p[0] + "->" + p[1], p[1] + "->" + p[2], p[2] + "->" + p[1],
                                                 p[1] + "->" + p[0]}));
    for (uint32_t location = 1; location <= 3; ++location) {
        Position at;
        ASSERT_EQ(Vesk::Plugin::BookPlacesQuor::positionForLocation(*m_text.book, location, at), 0);
        EXPECT_EQ(at, letter(2 * (location - 1), 0));
    }
    Position none;
    EXPECT_EQ(Vesk::Plugin::BookPlacesQuor::positionForLocation(*m_text.book, 0, none), 13);
    EXPECT_EQ(Vesk::Plugin::BookPlacesQuor::positionForLocation(*m_text.book, 4, none), 13);

    // What the reading order does not reach stays invalid.
    quorsdk_test::LogCapture log;
    EXPECT_EQ(PositionQuor(pointIn(m_ids[5] + 100, 1, 1), *m_text.book).getShortPosition(), -1);
    EXPECT_EQ(PositionQuor(Position(), *m_text.book).getShortPosition(), -1);
    Vesk::Types::Position const past(int64_t(6) << 32, boost::shared_ptr<std::string>(), 0, 0);
    expectEmpty(PositionQuor::createQuorPositionFromVeskPosition(past, *m_text.book));
    expectEmpty(PositionQuor::createQuorPositionFromVeskPosition(Vesk::Types::Position(), *m_text.book));
    EXPECT_EQ(log.taken(), std::vector<std::string>(2, kLoggedFailure));
}

}  // namespace
