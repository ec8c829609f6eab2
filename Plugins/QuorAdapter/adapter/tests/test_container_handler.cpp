/*
 * Tests how the container handler reports which containers a position still needs and how
 * attaching files shortens that list. The helpers build small container files in memory, write
 * them to a temporary directory and open the main one as a book. A query goes from element to
 * section through the position map, and from section to containers through the container entity
 * map. The tests compare the names left missing before and after each attachment.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <boost/make_shared.hpp>

#include <Vesk/Core/BookHandlers.h>

#include "BookFactory.h"
#include "BookQuor.h"
#include "ContainerBuilder.h"
#include "ContainerHandlerQuor.h"
#include "IDigitalBook.h"
#include "Position.h"
#include "SdkBookFakes.h"
#include "StorageTempDir.h"
#include "UlxSymbols.h"

using Vesk::Plugin::BookQuor;
using Vesk::Plugin::ContainerHandlerQuor;

namespace {

// Short name for an ordered list, so comparisons also check the order of the container names.
typedef std::vector<std::string> Names;

// Sections s1 (elements 10 and 11) and s2 (element 20); the container entity map puts s1 in
// container "C1" and s2 in "C2", and s2 needs the resource r in "C3".
const SID kS1 = 610, kS2 = 611, kResource = 612, kMapName = 613, kEntityMapName = 614;

container_test::Bytes mainContainer(bool withEntityMap)
{
    using namespace container_test;
    ContainerBuilder b;
    b.containerId = "C1";
    b.docSymbols = documentSymbols(609, {"s1", "s2", "r", "pm", "cem"});
    b.entity(kMapName, quorsdk::kSym_position_map,
             ionDocument(ionList({ionStruct({{quorsdk::kSym_section_name, ionSymbol(kS1)},
                                             {quorsdk::kSym_contains, ionList({ionInt(10), ionInt(11)})}}),
                                  ionStruct({{quorsdk::kSym_section_name, ionSymbol(kS2)},
                                             {quorsdk::kSym_contains, ionList({ionInt(20)})}})})));
    // Without this map the book names no other container. The position map is written either way,
    // so elements still lead to their sections.
    if (withEntityMap)
        b.entity(kEntityMapName, quorsdk::kSym_container_entity_map,
                 entityMap({{ionString("C1"), {kS1}}, {ionString("C2"), {kS2}}, {ionString("C3"), {kResource}}},
                           {{kS2, {}, {kResource}}}));
    return b.build();
}

container_test::Bytes otherContainer(const char *id, SID entity)
{
    container_test::ContainerBuilder b;
    b.containerId = id;
    // The payload is just a few bytes, even when the entity id is that of section s2, so the tests
    // cover attaching and not the reading of a section.
    b.entity(entity, quorsdk::kSym_bcRawMedia, "part");
    return b.build();
}

// A framework position of the element, by its long form only.
Vesk::Types::Position at(uint32_t element)
{
    quorsdk::Position position;
    position.elementId = element;
    return Vesk::Types::Position(-1, boost::make_shared<std::string>(quorsdk::__SerializedPosition(position).text()),
                                 0.0, 0.0);
}

// A book without position information; it attaches nothing.
class BookWithoutPositionInfo : public quortest::PartlessBook {};

class ContainerHandlerTest : public testing::Test {
protected:
    void SetUp() override { quorsdk::BookFactory::initialize(); }
    // The SDK book must be gone before the factory is shut down. Locals of a test body are already
    // destroyed at this point, which leaves the member as the reference to drop.
    void TearDown() override
    {
        m_book.reset();
        quorsdk::BookFactory::terminate();
    }
    std::string write(const std::string &name, const container_test::Bytes &bytes)
    {
        return container_test::ContainerBuilder::write(m_dir, name, bytes);
    }
    boost::shared_ptr<Vesk::Core::ContainerHandler> open(const container_test::Bytes &main)
    {
        // Uses EXPECT because gtest's fatal assertions return without a value and so cannot stand
        // in a function that returns one.
        EXPECT_EQ(quorsdk::BookFactory::openTextBook(write("main.cont", main).c_str(), m_book), 0);
        boost::shared_ptr<BookQuor> book = BookQuor::create(m_book);
        EXPECT_TRUE(book);
        // The BookQuor is a local, so callers get a handler whose use must not depend on someone
        // else keeping that object; the SDK book stays in the fixture.
        return book ? book->getContainerHandler() : boost::shared_ptr<Vesk::Core::ContainerHandler>();
    }
    Names missing(Vesk::Core::ContainerHandler &handler, uint32_t element)
    {
        boost::shared_ptr<std::vector<std::string>> names = handler.getMissingContainers(at(element));
        EXPECT_TRUE(names);
        // A null result becomes a list with a placeholder name, so it cannot be mistaken for an
        // empty list.
        return names ? *names : Names{"<none>"};
    }

    storage_test::TempDir m_dir;
    quorsdk::SharedPtr<quorsdk::IDigitalBook> m_book;
};

TEST_F(ContainerHandlerTest, ABookInOneContainerMissesNothing)
{
    boost::shared_ptr<Vesk::Core::ContainerHandler> handler = open(mainContainer(false));
    ASSERT_TRUE(handler);
    // 10 and 11 lie in s1 and 20 in s2, while 0 and 99 belong to no section; none of them may
    // report a missing container.
    for (uint32_t element : {10u, 11u, 20u, 0u, 99u}) {
        SCOPED_TRACE(element);
        EXPECT_EQ(missing(*handler, element), Names{});
    }
}

TEST_F(ContainerHandlerTest, AnAttachedContainerIsNoLongerMissing)
{
    std::string second = write("second.cont", otherContainer("C2", kS2));
    std::string third = write("third.cont", otherContainer("C3", kResource));
    boost::shared_ptr<BookQuor> book;
    ASSERT_EQ(quorsdk::BookFactory::openTextBook(write("main.cont", mainContainer(true)).c_str(), m_book), 0);
    book = BookQuor::create(m_book);
    ASSERT_TRUE(book);
    boost::shared_ptr<Vesk::Core::ContainerHandler> handler = book->getContainerHandler();
    ASSERT_TRUE(handler);
    // The book keeps one handler, so what is attached through one request is seen by the next.
    EXPECT_EQ(book->getContainerHandler(), handler);

    // Element 10 is in s1, whose container C1 is the open file itself.
    EXPECT_EQ(missing(*handler, 10), Names{});
    // Element 20 is in s2: its own container C2 comes first, then C3 for the resource it needs.
    EXPECT_EQ(missing(*handler, 20), (Names{"C2", "C3"}));
    // Outside every section.
    EXPECT_EQ(missing(*handler, 15), Names{});

    // Nothing to attach: no file, no path, a file of another kind.
    ASSERT_TRUE(folimor_test::TempDir::write(m_dir.file("text.ion"), std::string("ZunaroDigitalBook\n")));
    for (const std::string &path : {m_dir.file("nowhere.cont"), std::string(), m_dir.file("text.ion")}) {
        SCOPED_TRACE(path);
        EXPECT_FALSE(handler->attachContainer(path));
    }
    // The failed attempts must leave the list as it was.
    EXPECT_EQ(missing(*handler, 20), (Names{"C2", "C3"}));
    // A long form that does not parse, without a short position: no section.
    boost::shared_ptr<std::vector<std::string>> garbled =
        handler->getMissingContainers(Vesk::Types::Position(-1, boost::make_shared<std::string>("%%"), 0.0, 0.0));
    ASSERT_TRUE(garbled);
    EXPECT_TRUE(garbled->empty());
    // Attaching one file removes only its own container: C2 goes, and C3 stays until the third
    // file is attached.
    EXPECT_TRUE(handler->attachContainer(second));
    EXPECT_EQ(missing(*handler, 20), Names{"C3"});
    EXPECT_TRUE(handler->attachContainer(third));
    EXPECT_EQ(missing(*handler, 20), Names{});
    EXPECT_EQ(missing(*handler, 11), Names{});
}

TEST_F(ContainerHandlerTest, WithoutPositionInformationAnErrorAndNothing)
{
    // Creates the handler directly from a fake SDK book, without a BookQuor. Creation succeeds;
    // the missing position information shows only when a query is made.
    boost::shared_ptr<ContainerHandlerQuor> handler =
        ContainerHandlerQuor::create(quorsdk::SharedPtr<quorsdk::IDigitalBook>(new BookWithoutPositionInfo()));
    ASSERT_TRUE(handler);
    testing::internal::CaptureStdout();
    boost::shared_ptr<std::vector<std::string>> names = handler->getMissingContainers(at(20));
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "ERROR:  Unable to get Book Position Info\n");
    // Even after the error the caller gets a list, empty but not null.
    ASSERT_TRUE(names);
    EXPECT_TRUE(names->empty());
    EXPECT_FALSE(handler->attachContainer("any.cont"));

    EXPECT_FALSE(ContainerHandlerQuor::create(quorsdk::SharedPtr<quorsdk::IDigitalBook>()));
}

}  // namespace
