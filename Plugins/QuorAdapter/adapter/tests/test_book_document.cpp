/*
 * Exercises the book object that turns an SDK book into a renderer document, and the objects that
 * hang off it: the shared resource bundle, the container request listener and the decoration
 * adapter. A test creates the adapter book from an SDK book or a fake, asks for the document and
 * then checks pointer identity, captured standard output or recorded calls. Renderer state is
 * process-wide, so the fixture stops the renderer after each test, and the bundle test relies on
 * finding it stopped. Several tests release book and document in a chosen order, because either
 * may outlive the other.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <list>
#include <string>
#include <thread>
#include <vector>

#include <boost/make_shared.hpp>

#include <Vesk/Core/BookHandlers.h>
#include <Vesk/Core/BookInfo.h>
#include <Vesk/Core/Decoration.h>
#include <Vesk/Core/ResourceManager.h>

#include "BookQuor.h"
#include "PluginDefinitionQuor.h"
#include "RendererStart.h"
#include "SdkBookFakes.h"
#include "TextBook.h"
#include "interface/Document.h"
#include "render/container/SharedResources.h"

using Vesk::Plugin::BookQuor;

namespace {

// Compared with the whole captured output, so both spaces and the newline count, and a second
// message would fail the test too.
constexpr char kRefused[] = "ERROR:  Failed to create Quor Document\n";

// The text book with its content withheld: the renderer hands over a document it refuses.
class ContentlessBook : public quortest::ForwardingBook {
public:
    using quortest::ForwardingBook::ForwardingBook;
    // Returns a non-zero result and leaves the out parameter untouched, while the forwarding base
    // passes on the other requests. The counter lets a test prove that the content was really
    // asked for.
    int getBookContent(quorsdk::SharedPtr<quorsdk::IBookContent> &) override
    {
        ++contentCalls;
        return 18;
    }
    std::atomic<int> contentCalls{0};
};

// The text book is a member, so it outlives the books and documents that tests hold as locals.
// Those locals are gone by the time TearDown stops the renderer.
class BookDocumentTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(text.open()); }
    void TearDown() override { Vesk::Plugin::QuorRendererLibrary::stop(); }

    quor_adapter_test::TextBook text{"folimor-adapter-book-document"};
};

TEST_F(BookDocumentTest, OneDocumentIsSharedAndCallsTheBookWhileTheBookLives)
{
    boost::shared_ptr<BookQuor> book = BookQuor::create(text.book);
    ::testing::internal::CaptureStdout();
    // Capturing starts just before the first request, so empty output means that creating the
    // document printed no failure line.
    std::shared_ptr<quor::IDocument> document = book->getQuorDocument();
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "");
    ASSERT_TRUE(document);
    EXPECT_TRUE(Vesk::Plugin::QuorRendererLibrary::isStarted());
    // A second request gives the same object, not an equal new one.
    EXPECT_EQ(book->getQuorDocument(), document);
    EXPECT_EQ(document->getBook(), text.book.get());
    EXPECT_EQ(document->getResourceHandler(), static_cast<quor::Callbacks::Resource::Handler *>(book.get()));

    // The local shared pointer keeps the document alive after its book. The document must then
    // report no resource handler, since the handler was the book itself and the old pointer would
    // dangle.
    book.reset();
    EXPECT_EQ(document->getResourceHandler(), nullptr);
}

TEST_F(BookDocumentTest, TheBundleCoreAnnouncesBeforeTheFirstDocumentIsLoadedWhenTheBookStartsTheRenderer)
{
    // The adapter's listener, as its module registers it; the renderer's bundle with the
    // hyphenation dictionaries, announced before any book starts the renderer.
    Vesk::Plugin::ResourceChangeListenerQuor listener;
    Vesk::Core::ResourceManager &resources = Vesk::Core::ResourceManager::getResourceManager();
    resources.addResourceChangeListener(&listener);
    // Announcing the path alone loads nothing. The bundle count is still 0 below and becomes 1
    // only once a book has asked for its document.
    resources.addResourceBundlePath(boost::make_shared<std::string>(QUOR_RESOURCE_BUNDLE));
    EXPECT_FALSE(Vesk::Plugin::QuorRendererLibrary::isStarted());
    EXPECT_EQ(quor::getSharedResourceBundleCount(), 0);

    boost::shared_ptr<BookQuor> book = BookQuor::create(text.book);
    std::shared_ptr<quor::IDocument> document = book->getQuorDocument();
    ASSERT_TRUE(document);
    EXPECT_EQ(quor::getSharedResourceBundleCount(), 1);
    // Opening dictionaries by name shows that the bundle is usable, which the count alone would
    // not.
    for (const char *name : {"hyph_en", "hyph_de", "hyph_ru"}) {
        SCOPED_TRACE(name);
        EXPECT_TRUE(quor::openSharedResource(nullptr, nullptr, name));
    }
    // A second book starts nothing again: the bundle is there once.
    boost::shared_ptr<BookQuor> other = BookQuor::create(text.book);
    EXPECT_TRUE(other->getQuorDocument());
    EXPECT_EQ(quor::getSharedResourceBundleCount(), 1);
    resources.removeResourceChangeListener(&listener);
}

// Covers two ways to fail: a renderer document that is refused because its content is withheld,
// and a book whose parts are missing so that creation throws. Both must end in a null document and
// one printed line, with no exception reaching the caller.
TEST_F(BookDocumentTest, ARefusedOrThrowingDocumentGivesNothingAndIsTriedAgain)
{
    quorsdk::SharedPtr<ContentlessBook> contentless(new ContentlessBook(text.book));
    quorsdk::SharedPtr<quortest::PartlessBook> partless(new quortest::PartlessBook);
    const struct {
        const char *name;
        quorsdk::SharedPtr<quorsdk::IDigitalBook> sdk;
    } cases[] = {{"refused with a document", contentless}, {"thrown", partless}};
    for (const auto &c : cases) {
        // Counts the references the test itself holds, taken before the adapter exists. Any
        // surplus after the reset below is a leaked reference to the SDK book.
        long const held = c.sdk.use_count();
        boost::shared_ptr<BookQuor> book = BookQuor::create(c.sdk);
        // Two attempts on the same book show that a failure is not remembered: the second one
        // prints the line again instead of quietly returning a stored null.
        for (int attempt = 0; attempt < 2; ++attempt) {
            ::testing::internal::CaptureStdout();
            EXPECT_FALSE(book->getQuorDocument()) << c.name;
            EXPECT_EQ(::testing::internal::GetCapturedStdout(), kRefused) << c.name;
        }
        book.reset();
        // A handed-over document was closed and let go of the SDK book.
        EXPECT_EQ(c.sdk.use_count(), held) << c.name;
    }
    // At least one content request for each of the two attempts, so the refusal came from the
    // withheld content both times.
    EXPECT_GE(contentless->contentCalls.load(), 2);
}

// Records each request as text, with "!" added for an urgent one, so order, id and urgency are
// checked in one comparison. On demand it removes itself from the book in the middle of the
// callback.
class Listener : public Vesk::Core::ResourceRequestListener {
public:
    void onResourceRequested(boost::shared_ptr<std::string> containerId, bool urgent) override
    {
        requests.push_back(*containerId + (urgent ? "!" : ""));
        // The request is recorded before the removal, so the call that removes the listener still
        // shows up. The book must cope with losing its listener while it is calling it.
        if (resetOnCall) book->setResourceRequestListener(boost::shared_ptr<Vesk::Core::ResourceRequestListener>());
    }
    std::vector<std::string> requests;
    bool resetOnCall = false;
    // A plain pointer, because the book is handed a shared pointer to this listener and an owning
    // pointer back could keep both alive.
    BookQuor *book = nullptr;
};

TEST_F(BookDocumentTest, ContainerRequestsReachTheListenerWhichMayRemoveItself)
{
    boost::shared_ptr<BookQuor> book = BookQuor::create(text.book);
    // No listener is set yet, so this request has to pass without effect. It is missing from the
    // expected list below.
    book->requestContainer(quorsdk::ImmutableString(std::string("none")), true);

    boost::shared_ptr<Listener> listener = boost::make_shared<Listener>();
    listener->book = book.get();
    book->setResourceRequestListener(listener);
    book->requestContainer(quorsdk::ImmutableString(std::string("c1")), true);
    book->requestContainer(quorsdk::ImmutableString(std::string("c2")), false);
    // A default-constructed id reaches the listener as an empty string, not as a null pointer,
    // which the listener would dereference.
    book->requestContainer(quorsdk::ImmutableString(), false);
    listener->resetOnCall = true;
    book->requestContainer(quorsdk::ImmutableString(std::string("c3")), false);
    book->requestContainer(quorsdk::ImmutableString(std::string("c4")), true);
    // "c3" is recorded because the listener was still set when that call began. "c4" is not,
    // because the listener had removed itself by then.
    EXPECT_EQ(listener->requests, (std::vector<std::string>{"c1!", "c2", "", "c3"}));
}

// Keeps the listener the document's adapter gives it.
class Provider : public Vesk::Core::DecorationDataProvider {
public:
    unsigned int getDecorations(Vesk::Types::Position const &, Vesk::Types::Position const &,
                                boost::shared_ptr<Vesk::Core::DecorationStyle>,
                                std::list<Vesk::Core::Decoration> &) override
    {
        return 0;
    }
    void setDecorationListener(boost::shared_ptr<Vesk::Core::DecorationListener> given) override { listener = given; }
    boost::shared_ptr<Vesk::Core::DecorationListener> listener;
};

// Uses the listener at three stages: before a document exists, after the book is gone but the
// document is not, and after both are gone. The provider keeps the listener throughout, so it must
// not hold on to dead objects.
TEST_F(BookDocumentTest, DecorationListenersDoNothingOnceTheBookAndItsDocumentAreGone)
{
    boost::shared_ptr<Provider> provider = boost::make_shared<Provider>();
    {
        boost::shared_ptr<BookQuor> book = BookQuor::create(text.book);
        book->setDecorationDataProvider(provider);
        // The listener arrives as soon as the provider is set, without waiting for a document.
        ASSERT_TRUE(provider->listener);
        provider->listener->onDecorationsReset();
        // The document outlives the book while a viewer holds it.
        std::shared_ptr<quor::IDocument> document = book->getQuorDocument();
        book.reset();
        provider->listener->onDecorationsReset();
    }
    // The document is closed: its listener is not reached any more.
    provider->listener->onDecorationsReset();
    provider->listener->onDecorationsChanged(std::list<Vesk::Core::Decoration>(), std::list<Vesk::Core::Decoration>());
}

}  // namespace

namespace {

// Providers can be swapped at any time, and each gets a listener of its own, yet the document
// keeps one adapter. Replacing that adapter would change the pointer compared at the end.
TEST_F(BookDocumentTest, ASecondDecorationProviderTakesOverTheDocumentsAdapter)
{
    boost::shared_ptr<BookQuor> book = BookQuor::create(text.book);
    boost::shared_ptr<Provider> first = boost::make_shared<Provider>();
    boost::shared_ptr<Provider> second = boost::make_shared<Provider>();
    book->setDecorationDataProvider(first);
    ASSERT_TRUE(first->listener);
    book->setDecorationDataProvider(second);
    ASSERT_TRUE(second->listener);
    EXPECT_NE(second->listener, first->listener);
    // The shared pointer returned here is a temporary, so the raw pointer stays valid only because
    // the book keeps its document.
    quor::IDocument *document = book->getQuorDocument().get();
    ASSERT_TRUE(document);
    // The document still holds the adapter it accepted first.
    quor::IContentDecorationDataProvider *accepted = document->getDecorationProvider();
    EXPECT_NE(accepted, nullptr);
    book->setDecorationDataProvider(first);
    EXPECT_EQ(document->getDecorationProvider(), accepted);
}

}  // namespace

namespace {

// Both threads ask for the same three objects in the same order, so they compete for each first
// creation. Each writes only its own array slot, which keeps the test itself free of data races.
TEST_F(BookDocumentTest, PerBookObjectsAreMadeOnceEvenWhenFirstAskedFromTwoThreads)
{
    boost::shared_ptr<BookQuor> book = BookQuor::create(text.book);
    boost::shared_ptr<Vesk::Core::BookInfo> infos[2];
    boost::shared_ptr<Vesk::Core::ContainerHandler> containers[2];
    std::shared_ptr<quor::IDocument> documents[2];
    std::thread other([&] {
        infos[1] = book->getBookInfo();
        containers[1] = book->getContainerHandler();
        documents[1] = book->getQuorDocument();
    });
    infos[0] = book->getBookInfo();
    containers[0] = book->getContainerHandler();
    documents[0] = book->getQuorDocument();
    // Joined before the first assertion: a failing ASSERT returns from the test, and destroying a
    // thread that is still joinable ends the process.
    other.join();
    ASSERT_TRUE(infos[0] && containers[0] && documents[0]);
    EXPECT_EQ(infos[0], infos[1]);
    EXPECT_EQ(containers[0], containers[1]);
    EXPECT_EQ(documents[0], documents[1]);
}

// The message must appear twice, once for each call. A remembered failure would print it only
// once.
TEST_F(BookDocumentTest, ATableOfContentsThatCannotBeMadeIsTriedAgain)
{
    boost::shared_ptr<BookQuor> book =
        BookQuor::create(quorsdk::SharedPtr<quorsdk::IDigitalBook>(new quortest::PartlessBook));
    std::string const line = "ERROR:  Cannot get quorsdk IBookNavigationInfo when creating the navigation control.\n";
    ::testing::internal::CaptureStdout();
    EXPECT_FALSE(book->getNavigationControl());
    EXPECT_FALSE(book->getNavigationControl());
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), line + line);
}

}  // namespace
