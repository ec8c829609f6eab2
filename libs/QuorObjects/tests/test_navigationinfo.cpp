/*
 * Opens small books from Ion text and checks what the navigation info makes of them: providers by
 * reading order and by section, landmarks, and navigation that is written out and read back. Data
 * runs from the text given to open() into m_info, and from there to provider and landmark objects
 * or to a serialized string. The members m_book and m_info come from the base fixture and belong
 * to the book opened last, so each test opens a book before using the other helpers. The last test
 * requests new reading orders from several threads and expects one shared map per name.
 */
#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "BookFactory.h"
#include "BookNavigationInfo.h"
#include "IDigitalBook.h"
#include "IonWriter.h"
#include "LogCapture.h"
#include "NavigationFixtures.h"
#include "SimpleOStream.h"
#include "SymbolTable.h"

using namespace quorsdk;

namespace {

// Containers refer to units by name, and book_navigation refers to containers by name, while u3 is
// written in place inside u1. The marks container has two toc landmarks and one entry without a
// type, which the landmark and round-trip tests rely on.
const char kBook[] =
    "nav_unit::{nav_unit_name:u1, representation:{label:\"One\"}, target_position:{id:10, offset:2},"
    " entries:[{nav_unit_name:u3, representation:{label:\"Three\"}, target_position:{id:11, offset:0}}]}\n"
    "nav_unit::{nav_unit_name:u2, representation:{label:\"Two\"}, target_position:{id:20, offset:0}}\n"
    "nav_container::{nav_container_name:toc1, nav_type:toc, entries:[u1, u2]}\n"
    "nav_container::{nav_container_name:marks, nav_type:landmarks, entries:["
    "{landmark_type:toc, representation:{label:\"First toc\"}, target_position:{id:10, offset:0}},"
    " {landmark_type:srl, representation:{label:\"Start\"}, target_position:{id:20, offset:0}},"
    " {landmark_type:toc, representation:{label:\"Second toc\"}, target_position:{id:11, offset:0}},"
    " {representation:{label:\"Untyped\"}}]}\n"
    "book_navigation::[{reading_order_name:x, nav_containers:[toc1, marks]}]\n";

class NavigationInfoTest : public book_test::NavigationBookTest {
protected:
    NavigationInfoTest() : NavigationBookTest("folimor-navinfo") {}
    // Tests that open more than one book give each its own file name.
    BookNavigationInfo *open(const std::string &entities, const char *file = "book.ion")
    {
        return openBook(entities, file);
    }
    // Gives the id the book already uses for a known text such as x, and an id for a name the book
    // lacks, such as y.
    SymbolID symbol(const char *text) { return m_book->getSymbolTable()->addSymbol(text, -1); }
    std::string text(SymbolID id)
    {
        int32_t length = 0;
        const char *name = m_book->getSymbolTable()->getSymbolName(id, &length);
        return name ? std::string(name, length) : "?";
    }
    // A null unit and a unit without a label both read as a dash.
    std::string label(const SharedPtr<INavigationUnit> &unit)
    {
        ImmutableString text;
        if (!unit || unit->getLabel(text) != 0) return "-";
        return std::string(text.c_str(), text.length());
    }
    // With false the containers are listed by name and defined separately; with true they are
    // written in place inside book_navigation.
    std::string write(bool inlineContainers)
    {
        SharedPtr<ByteVector> bytes(new ByteVector());
        SharedPtr<IIonWriter> writer;
        ION_WRITER_OPTIONS options{};
        EXPECT_EQ(createIonWriter(writer, m_book->getSymbolTable()->getIonSymbolTable(), m_book->getStringTable(),
                                  SharedPtr<__ISimpleOStream>(new __SimpleOStream_SharedBuffer(bytes)), options),
                  0);
        EXPECT_EQ(m_info->serialize(writer, inlineContainers), 0);
        // Closing comes before the bytes are read, so that output still held by the writer reaches
        // the buffer.
        EXPECT_EQ(writer->close(), 0);
        return std::string(bytes->begin(), bytes->end());
    }
    // Per reading order and container: names, labels, targets and children, in order.
    std::string describe()
    {
        // One string for the whole navigation lets two books be compared in a single check.
        // Symbols are turned into text because an id has meaning only within a symbol table.
        std::string out;
        SharedPtr<BookNavigation> navigation = m_info->getBookNavigation();
        if (!navigation) return "none";
        for (const auto &order : *navigation) {
            out += text(order.first) + ":";
            for (const auto &typed : *order.second) {
                SymbolID name = 0;
                typed.second->getName(name);
                out += " " + text(typed.first) + "/" +
                       (name ? text(name) : "-") + "(";
                NavigationUnitVector units;
                typed.second->getNavigationUnits(units);
                for (const auto &unit : units) out += unitText(unit);
                out += ")";
            }
        }
        return out;
    }
    std::string unitText(const SharedPtr<INavigationUnit> &unit)
    {
        PropertyValue name;
        std::string out = " ";
        if (unit->getProperty(kSym_nav_unit_name, name) == 0)
            out += text(name.getPayload()) + "=";
        out += label(unit);
        Position target;
        if (unit->getTargetPosition(target) == 0) {
            uint32_t offset = 0;
            valueWord(target.value, offset);
            out += "@" + std::to_string(target.elementId) + "." + std::to_string(offset);
        }
        NavigationUnitVector children;
        if (unit->getChildren(children) == 0) {
            out += "[";
            for (const auto &child : children) out += unitText(child);
            out += "]";
        }
        return out;
    }
};

TEST_F(NavigationInfoTest, ProvidersByReadingOrder)
{
    ASSERT_NE(open(kBook), nullptr);
    // The sole reading order "x" answers for default.
    SharedPtr<INavigationProvider> provider;
    ASSERT_EQ(m_info->getNavigationProvider(provider), 0);
    EXPECT_TRUE(provider->hasNavigationContainer(kSym_toc));
    EXPECT_FALSE(provider->hasNavigationContainer(kSym_page_list));
    SharedPtr<INavigationContainer> toc;
    ASSERT_EQ(provider->getNavigationContainer(toc, kSym_toc), 0);
    SharedPtr<INavigationContainer> untouched = toc;
    // Preset with the toc container to show that a miss returns 13 and leaves the out parameter as
    // it was.
    EXPECT_EQ(provider->getNavigationContainer(untouched, kSym_thumbnails), 13);
    EXPECT_EQ(untouched.get(), toc.get());
    NavigationContainerVector all;
    provider->getNavigationContainers(all);
    provider->getNavigationContainers(all);  // appends
    // The book has two containers, toc1 and marks, so two appending calls give 4.
    EXPECT_EQ(all.size(), 4u);

    // Position ids come from the book's position maps; this book has none.
    uint32_t id = 0;
    NavigationUnitVector units;
    toc->getNavigationUnits(units);
    EXPECT_NE(units[0]->getTargetPositionId(id), 0);

    // Adding replaces the container of the type, in the book's own navigation.
    SharedPtr<__NavigationContainer> replacement;
    ASSERT_EQ(__NavigationContainer::create(m_book.get(), kSym_toc, replacement), 0);
    EXPECT_EQ(provider->addNavigationContainer(SharedPtr<INavigationContainer>(replacement)), 0);
    SharedPtr<INavigationProvider> again;
    // Asked for by name this time: finding the replacement shows that the default provider and the
    // one for x work on the same map.
    m_info->getNavigationProvider(again, symbol("x"));
    ASSERT_EQ(again->getNavigationContainer(toc, kSym_toc), 0);
    EXPECT_EQ(toc.get(), static_cast<INavigationContainer *>(replacement.get()));
    // Containers are stored by their type, so one without a type has no place in the map and is
    // refused with 1.
    SharedPtr<__NavigationContainer> untyped(new __NavigationContainer(m_book.get(), symbol("bare")));
    EXPECT_EQ(provider->addNavigationContainer(SharedPtr<INavigationContainer>(untyped)), 1);

    // An unknown reading order gets an empty map, kept in the book's navigation.
    ASSERT_EQ(m_info->getNavigationProvider(provider, symbol("y")), 0);
    // Cleared by hand because getNavigationContainers appends.
    all.clear();
    provider->getNavigationContainers(all);
    EXPECT_TRUE(all.empty());
    // Asking for a provider was enough to add y next to x.
    EXPECT_EQ(m_info->getBookNavigation()->size(), 2u);
    ASSERT_EQ(m_info->getNavigationProvider(provider), 0);  // default is still the first
    EXPECT_TRUE(provider->hasNavigationContainer(kSym_landmarks));
}

TEST_F(NavigationInfoTest, SectionsAndTheirAbsence)
{
    ASSERT_NE(open(kBook), nullptr);
    quorsdk_test::LogCapture log;
    SharedPtr<INavigationProvider> provider;
    EXPECT_EQ(m_info->getSectionNavigationProvider(provider, symbol("s1")), 13);
    // Asked twice because the message is expected on each call, not just on the first.
    EXPECT_EQ(m_info->getSectionNavigationProvider(provider, symbol("s1")), 13);
    EXPECT_FALSE(provider);
    const std::string message = "ERROR::Section Navigation not initialized ( Errorcode : 13 )\r";
    ASSERT_EQ(log.taken().size(), 2u);
    EXPECT_EQ(log.taken()[0], message);
    EXPECT_EQ(log.taken()[1], message);

    ASSERT_NE(open(std::string(kBook) + "section_navigation::[{section_name:s1, nav_containers:[toc1]},"
                                        " {nav_containers:[marks]}]\n",
                   "sections.ion"),
              nullptr);
    quorsdk_test::LogCapture quiet;
    ASSERT_EQ(m_info->getSectionNavigationProvider(provider, symbol("s1")), 0);
    EXPECT_TRUE(provider->hasNavigationContainer(kSym_toc));
    // Section navigation exists in this book and merely lacks s2, so 13 comes back without a log
    // message; the message belongs to a book that has no section navigation at all.
    EXPECT_EQ(m_info->getSectionNavigationProvider(provider, symbol("s2")), 13);
    EXPECT_EQ(m_info->getSectionNavigationProvider(provider, kSym_default), 13);  // the unnamed one was dropped
    EXPECT_TRUE(quiet.taken().empty());
}

TEST_F(NavigationInfoTest, LandmarksKeepTheFirstOfAType)
{
    ASSERT_NE(open(kBook), nullptr);
    quorsdk_test::LogCapture log;
    SharedPtr<IBookLandmarks> landmarks;
    ASSERT_EQ(m_info->getBookLandmarks(landmarks), 0);
    SharedPtr<INavigationUnit> unit;
    // Both toc landmarks in marks match this type, and the one listed first wins.
    ASSERT_EQ(landmarks->getLandmark(unit, kSym_toc), 0);
    EXPECT_EQ(label(unit), "First toc");
    ASSERT_EQ(landmarks->getLandmark(unit, kSym_srl), 0);
    EXPECT_EQ(label(unit), "Start");
    EXPECT_EQ(landmarks->getLandmark(unit, kSym_cover_page), 13);
    EXPECT_EQ(label(unit), "Start");  // untouched

    // A reading order without a landmarks container: 13, nothing logged.
    SharedPtr<IBookLandmarks> none;
    EXPECT_EQ(m_info->getBookLandmarks(none, symbol("y")), 13);
    EXPECT_FALSE(none);
    EXPECT_TRUE(log.taken().empty());
}

TEST_F(NavigationInfoTest, WrittenNavigationReadsBack)
{
    ASSERT_NE(open(kBook), nullptr);
    const std::string expected = describe();
    // Compared with a literal first, so that something lost in reading cannot pass unnoticed by
    // being absent from both sides of the later comparison.
    EXPECT_EQ(expected, "x: toc/toc1( u1=One@10.2[ u3=Three@11.0] u2=Two@20.0) landmarks/marks( First toc@10.0"
                        " Start@20.0 Second toc@11.0 Untyped)");
    // Both forms are written before the loop, because opening another book replaces the one that
    // write() works on.
    const std::string byName = write(false);
    const std::string inPlace = write(true);
    // rfind with position 0 can match only at the very start, which makes this a prefix check.
    EXPECT_EQ(byName.rfind("book_navigation::[{reading_order_name:x,nav_containers:[toc1,marks]}]", 0), 0u) << byName;
    EXPECT_EQ(inPlace.rfind("book_navigation::[{reading_order_name:x,nav_containers:[nav_container::{", 0), 0u)
        << inPlace;
    // The search starts at 1 to step over the match at the beginning; the annotation must not
    // occur a second time.
    EXPECT_EQ(inPlace.find("book_navigation", 1), std::string::npos);

    for (const std::string &written : {byName, inPlace}) {
        SCOPED_TRACE(written);
        ASSERT_NE(open(written, written == byName ? "by-name.ion" : "in-place.ion"), nullptr);
        EXPECT_EQ(describe(), expected);
    }

    // A book without navigation writes nothing.
    ASSERT_NE(open("", "empty.ion"), nullptr);
    EXPECT_EQ(write(false), "");
}

// The threads go through the same names in the same order, so first requests for a name are likely
// to meet.
TEST_F(NavigationInfoTest, ConcurrentFirstRequestsForNewNames)
{
    ASSERT_NE(open(kBook), nullptr);
    const int kThreads = 4, kNames = 100;
    std::vector<SymbolID> names;
    // The symbols are added before the threads start, so the threads themselves do not call
    // symbol().
    for (int i = 0; i < kNames; ++i) names.push_back(symbol(("order" + std::to_string(i)).c_str()));
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([this, &names] {
            for (SymbolID name : names) {
                SharedPtr<INavigationProvider> provider;
                m_info->getNavigationProvider(provider, name);
                SharedPtr<IBookLandmarks> landmarks;
                // Looks up the default reading order while other threads may be adding new ones.
                m_info->getBookLandmarks(landmarks);
            }
        });
    // All threads have ended before the map is read below, so the size is final.
    for (std::thread &t : threads) t.join();
    // 100 new names and the book's own x make 101 entries, however many threads asked for each.
    EXPECT_EQ(m_info->getBookNavigation()->size(), size_t(kNames + 1));
    // Every thread got the one map of a name.
    SharedPtr<INavigationProvider> provider;
    m_info->getNavigationProvider(provider, names[7]);
    SharedPtr<__NavigationContainer> added;
    ASSERT_EQ(__NavigationContainer::create(m_book.get(), kSym_page_list, added), 0);
    provider->addNavigationContainer(SharedPtr<INavigationContainer>(added));
    // A newly requested provider has to see the container added through the earlier one, which
    // would fail if the name had more than one map.
    m_info->getNavigationProvider(provider, names[7]);
    EXPECT_TRUE(provider->hasNavigationContainer(kSym_page_list));
}

}  // namespace
