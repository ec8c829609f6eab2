// The adapter's plug-in definition and module initialisation, and its book parser behind
// Core's book factory.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include <boost/any.hpp>
#include <boost/make_shared.hpp>

#include <Vesk/Core/Book.h>
#include <Vesk/Core/BookFactory.h>
#include <Vesk/Core/BookInfo.h>
#include <Vesk/Core/Exception.h>
#include <Vesk/Core/ResourceManager.h>
#include <Vesk/Core/VeskPlugin.h>

#include "BookParserQuor.h"
#include "PluginDefinitionQuor.h"
#include "RendererStart.h"
#include "TextBook.h"
#include "services/testing/FakeServices.h"

using ::testing::_;
using ::testing::Return;
using ::testing::StrEq;
using Vesk::Plugin::BookParserQuor;
using Vesk::Plugin::registeredBookParser;
using Vesk::Plugin::registeredResourceChangeListener;

namespace {

// Exposes the identity words.
class InspectedDefinition : public VeskPluginDefinitionVeskQuorAdapter {
public:
    using VeskPluginDefinitionVeskQuorAdapter::VeskPluginDefinitionVeskQuorAdapter;
    uint32_t a() const { return markerA; }
    uint32_t version() const { return layoutVersion; }
    uint32_t b() const { return markerB; }
};

// Counts how often this parser stands in the list of the process-wide factory; more than 1 means
// that it was registered again.
size_t parserCount(BookParserQuor *parser)
{
    const Vesk::Core::BookFactory::ParserList &parsers = Vesk::Core::BookFactory::getInstance().getParsers();
    return size_t(std::count(parsers.begin(), parsers.end(), parser));
}

class PluginDefinitionTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // These are defaults and not expectations, so a test that starts the renderer gets its
        // font calls answered and one that does not start it may leave them out.
        ON_CALL(fakes.fonts, addGlobalFonts(_, _)).WillByDefault(Return(1001));
        ON_CALL(fakes.fonts, setDefaultFont(_)).WillByDefault(Return(1001));
        ON_CALL(fakes.fonts, setFallbackFonts(_, _, _, _)).WillByDefault(Return(1001));
    }
    void TearDown() override
    {
        // The listener and the renderer outlive a single test, so both are taken down here, or the
        // next test would not see a first start. The fixture's members are still alive at this
        // point, so the fakes are there while the renderer stops.
        definition.destroyModule();
        Vesk::Plugin::QuorRendererLibrary::stop();
    }

    quor::testing::FakeServiceSet<::testing::NiceMock> fakes;
    VeskPluginDefinitionVeskQuorAdapter definition;
};

TEST_F(PluginDefinitionTest, NamesItselfAndMakesTheAdapterPlugin)
{
    EXPECT_TRUE(definition.validate());
    EXPECT_EQ(definition.getID(), "VeskQuorAdapter");
    boost::shared_ptr<Vesk::Core::VeskPlugin> plugin = definition.createPlugin();
    ASSERT_TRUE(plugin);
    // The plug-in's own name differs from the definition's ID, which has the Vesk prefix.
    EXPECT_EQ(plugin->getName(), "QuorAdapter");

    boost::shared_ptr<std::list<Vesk::Types::Property>> metadata = definition.getMetadata();
    ASSERT_TRUE(metadata);
    ASSERT_EQ(metadata->size(), 1u);
    EXPECT_EQ(metadata->front().getName(), "Copyright");
    // any_cast needs the exact type, so a value stored as a character pointer would throw here.
    EXPECT_FALSE(boost::any_cast<std::string>(metadata->front().getValue()).empty());

    boost::shared_ptr<boost::unordered_map<std::string, std::string>> versions = definition.getVersions();
    ASSERT_TRUE(versions);
    EXPECT_EQ(versions->size(), 3u);
    // at() throws on a missing key, so a renamed entry fails the test just as a changed value
    // does.
    EXPECT_EQ(versions->at("-quorr"), "unknown");
    EXPECT_EQ(versions->at("-quorr-commit"), "unknown");
    EXPECT_EQ(versions->at("-ulxsdk"), "5.48.1.5");
}

TEST_F(PluginDefinitionTest, CopiesKeepTheIdentityWords)
{
    InspectedDefinition source;
    InspectedDefinition copy(source);
    // Constructed first and assigned on the next line, so that operator= is tested and not the
    // copy constructor a second time.
    InspectedDefinition assigned;
    assigned = source;
    for (const InspectedDefinition *d : {&copy, &assigned}) {
        EXPECT_EQ(d->a(), source.a());
        EXPECT_EQ(d->version(), source.version());
        EXPECT_EQ(d->b(), source.b());
        EXPECT_TRUE(d->validate());
    }
    VeskPluginDefinition *made = new VeskPluginDefinitionVeskQuorAdapter();
    // Released through a base class pointer by safeDelete(), with no delete expression here.
    made->safeDelete();
}

TEST_F(PluginDefinitionTest, RegistersOneParserAndOneListener)
{
    definition.initializeModule();
    BookParserQuor *parser = registeredBookParser();
    Vesk::Plugin::ResourceChangeListenerQuor *listener = registeredResourceChangeListener();
    ASSERT_NE(parser, nullptr);
    ASSERT_NE(listener, nullptr);
    // The second call must find what the first one registered: both pointers stay the same and the
    // factory lists the parser once.
    definition.initializeModule();
    EXPECT_EQ(registeredBookParser(), parser);
    EXPECT_EQ(registeredResourceChangeListener(), listener);
    EXPECT_EQ(parserCount(parser), 1u);

    // One listener: a bundle announced before the start is loaded once, at the first start.
    EXPECT_CALL(fakes.content, openResourceBundle(StrEq("announced.dat"))).WillOnce(Return(true));
    Vesk::Core::ResourceManager::getResourceManager().addResourceBundlePath(
        boost::make_shared<std::string>("announced.dat"));
    EXPECT_TRUE(BookParserQuor::initializeQuor(64));
    // Starting again still reports success but must not open the bundle again. WillOnce fails on a
    // second opening, which a duplicate listener would also cause.
    EXPECT_TRUE(BookParserQuor::initializeQuor(64));
}

TEST_F(PluginDefinitionTest, ADestroyedModuleGetsANewListenerAndKeepsItsParser)
{
    definition.initializeModule();
    BookParserQuor *parser = registeredBookParser();
    definition.destroyModule();
    // Only the listener goes. The parser stays in the factory's list, and the next initialisation
    // uses it again.
    EXPECT_EQ(registeredResourceChangeListener(), nullptr);
    EXPECT_EQ(registeredBookParser(), parser);
    // A destroyed module hears no bundle.
    EXPECT_CALL(fakes.content, openResourceBundle(_)).Times(0);
    Vesk::Core::ResourceManager::getResourceManager().addResourceBundlePath(
        boost::make_shared<std::string>("unheard.dat"));
    // Bundles announced early are opened at the start, so a listener left behind would give itself
    // away here.
    EXPECT_TRUE(BookParserQuor::initializeQuor(64));
    ::testing::Mock::VerifyAndClearExpectations(&fakes.content);

    // The ban on opening bundles was checked and lifted just above, so a new expectation can be
    // set after this.
    definition.initializeModule();
    EXPECT_NE(registeredResourceChangeListener(), nullptr);
    EXPECT_EQ(registeredBookParser(), parser);
    EXPECT_EQ(parserCount(parser), 1u);
    // Once started, a bundle loads at once.
    EXPECT_CALL(fakes.content, openResourceBundle(StrEq("late.dat"))).WillOnce(Return(true));
    // The renderer has been running since initializeQuor() above, so adding the path must open the
    // bundle without another start.
    Vesk::Core::ResourceManager::getResourceManager().addResourceBundlePath(boost::make_shared<std::string>("late.dat"));
}

TEST_F(PluginDefinitionTest, DestroyingAnUninitialisedModuleChangesNothing)
{
    // No initializeModule() comes before these calls in this test, and TearDown adds a third, so
    // repeated destruction must do no harm.
    definition.destroyModule();
    definition.destroyModule();
    EXPECT_EQ(registeredResourceChangeListener(), nullptr);
}

class BookParserTest : public ::testing::Test {
protected:
    // Temporary definitions are enough, because what they register lives outside them: the one in
    // TearDown removes the listener that this one set up.
    void SetUp() override { VeskPluginDefinitionVeskQuorAdapter().initializeModule(); }
    void TearDown() override { VeskPluginDefinitionVeskQuorAdapter().destroyModule(); }
};

TEST_F(BookParserTest, OpensAnSdkBookThroughTheFactory)
{
    quor_adapter_test::TextBook text("folimor-adapter-parser");
    ASSERT_TRUE(text.open("metadata::{title:\"The Title\", author:\"A\"}\n"
                          "book_metadata::{categorised_metadata:[{category:\"ovello_capability_metadata\", "
                          "metadata:[{key:\"quor_fixed_layout\", value:true}]}]}\n"
                          "document_data::{name:dd}\n"));
    // The any stores a copy of the SDK's shared pointer under its exact type, which is what the
    // parser asks for.
    boost::any held = text.book;
    boost::shared_ptr<Vesk::Core::Book> book = Vesk::Core::BookFactory::getInstance().openBook(held);
    ASSERT_TRUE(book);
    boost::shared_ptr<Vesk::Core::BookInfo> info = book->getBookInfo();
    ASSERT_TRUE(info);
    EXPECT_EQ(info->getTitle(), "The Title");
    // The SDK reads one author; the joining of several is the book information's.
    EXPECT_EQ(info->getAuthor(), "A");
    EXPECT_EQ(int(info->getBookFileType()), 4);
    // Answers the quor_fixed_layout entry in the metadata written above.
    EXPECT_TRUE(info->isFixedLayout());
}

TEST_F(BookParserTest, AHandleOfAnotherTypeIsABadCast)
{
    quorsdk::SharedPtr<quorsdk::IDigitalBook> none;
    const quorsdk::SharedPtr<const quorsdk::IDigitalBook> constant;
    // any_cast compares the stored type exactly and converts nothing. So a raw book pointer and a
    // shared pointer to a const book are refused like an empty any, a string or a Core book, close
    // as they are to the right type.
    boost::any cases[] = {boost::any(), boost::any(std::string("book.ovlb")), boost::any(none.get()),
                          boost::any(constant), boost::any(boost::shared_ptr<Vesk::Core::Book>())};
    for (boost::any &held : cases) {
        // The factory lets the exception through unchanged and does not turn it into
        // UnknownFormat; the parser called directly throws the same one.
        EXPECT_THROW(Vesk::Core::BookFactory::getInstance().openBook(held), boost::bad_any_cast);
        EXPECT_THROW(registeredBookParser()->openBook(held), boost::bad_any_cast);
    }
}

TEST_F(BookParserTest, AnEmptySdkPointerIsARefusal)
{
    boost::any held = quorsdk::SharedPtr<quorsdk::IDigitalBook>();
    // The type is right but the pointer is null, so the cast succeeds and the parser returns a
    // null book without throwing. The factory reports that refusal as UnknownFormat.
    EXPECT_FALSE(registeredBookParser()->openBook(held));
    EXPECT_THROW(Vesk::Core::BookFactory::getInstance().openBook(held), Vesk::Core::UnknownFormat);
}

}  // namespace
