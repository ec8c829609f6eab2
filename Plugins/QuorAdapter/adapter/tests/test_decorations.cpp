/*
 * Checks both ways decorations travel between an application and the renderer. Outward, an adapter
 * asks the application's provider for decorations, turns them into plain records and passes change
 * notices on to the document. Inward, the view hands events to a click adapter, which calls the
 * application's listener with rounded coordinates. Most tests are about lifetime: a guard cuts
 * notices off once the document closes, a retarget silences the former provider, and a replaced
 * click adapter must outlive the callback it is running in. Small fakes stand in for provider,
 * document, listener and view, and record what reaches them.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <future>
#include <list>
#include <memory>
#include <string>
#include <vector>

#include <boost/make_shared.hpp>

#include <Vesk/Core/Decoration.h>

#include "DecorationAdaptersQuor.h"
#include "DecorationStyleQuor.h"
#include "PositionQuor.h"
#include "QuorDocumentRenderAdapter.h"
#include "ScriptedRenderView.h"
#include "TextBook.h"
#include "interface/Document.h"
#include "interface/ReaderEvent.h"

using Vesk::Core::Decoration;
using Vesk::Plugin::DecorationDataProviderQuorAdapter;
using Vesk::Plugin::DecorationHandlerQuor;
using Vesk::Plugin::DecorationListenerQuorAdapter;
using Vesk::Plugin::DecorationOnClickListenerQuorAdapter;
using Vesk::Plugin::DecorationStyleQuor;
using Vesk::Plugin::DocumentGuard;
using Vesk::Plugin::PositionQuor;
using Vesk::Plugin::QuorDocumentRenderAdapter;

namespace {

// What a record held, in a form that outlives the array.
struct Record {
    uint32_t start;  // element ids
    uint32_t end;
    uint32_t type;
    std::string text;  // "(null)" without text
};

// Copies the entries into strings and numbers of their own, so they can be read after the array is
// released. The payload is read as a C string and therefore ends at its first NUL. A count of 0
// never touches the pointer.
std::vector<Record> records(const quor::ContentDecorationEntry *entries, int32_t count)
{
    std::vector<Record> out;
    for (int32_t i = 0; i < count; ++i)
        out.push_back({entries[i].start.elementId, entries[i].end.elementId, entries[i].type,
                       entries[i].payload ? entries[i].payload : "(null)"});
    return out;
}

// The application's provider: appends its decorations and answers a count of its own.
class Provider : public Vesk::Core::DecorationDataProvider {
public:
    // Appends to the list it is given and leaves earlier entries alone. The returned count comes
    // from the answer field, so a test can make it disagree with what was appended.
    unsigned int getDecorations(const Vesk::Types::Position &start, const Vesk::Types::Position &end,
                                boost::shared_ptr<Vesk::Core::DecorationStyle> style,
                                std::list<Decoration> &out) override
    {
        ++calls;
        lastStart = start.getShortPosition();
        lastEnd = end.getShortPosition();
        // A request without a style is noted as -1, which differs from the initial -2 of a
        // provider not yet asked.
        lastStyle = style ? style->getStyleId() : -1;
        out.insert(out.end(), decorations.begin(), decorations.end());
        return answer < 0 ? static_cast<unsigned int>(decorations.size()) : static_cast<unsigned int>(answer);
    }
    void setDecorationListener(boost::shared_ptr<Vesk::Core::DecorationListener> l) override { listener = l; }

    std::list<Decoration> decorations;
    // A negative value answers the true size; 0 or more is returned as it stands, even when it is
    // wrong.
    int answer = -1;  // the list's size
    int calls = 0;
    int64_t lastStart = 0, lastEnd = 0;
    int32_t lastStyle = -2;
    // Held strongly, so the listener outlives the adapter's interest in it. Tests use this to send
    // notices after the document has closed or the adapter has moved to another provider.
    boost::shared_ptr<Vesk::Core::DecorationListener> listener;
};

// The renderer document's side.
class Document : public quor::IContentDecorationListener {
public:
    // Both arrays are copied during the call, so the test never reads them after the sender has
    // returned.
    void decorationsChanged(const quor::ContentDecorationEntry *first, int32_t firstCount,
                            const quor::ContentDecorationEntry *second, int32_t secondCount) override
    {
        changes.push_back({records(first, firstCount), records(second, secondCount)});
    }
    void decorationsReset() override { ++resets; }

    std::vector<std::pair<std::vector<Record>, std::vector<Record>>> changes;
    int resets = 0;
};

// gtest builds the fixture anew for each test, so each has its own open book and live guard, and a
// guard cleared in one test doesn't affect the next.
class DecorationsTest : public testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(m_text.open()); }

    // Short position n of the book (elements 10, 11, 12 hold ids 0-6, 7-9, 10-11).
    Vesk::Types::Position at(int64_t shortPosition) { return PositionQuor(shortPosition, *m_text.book, 0, 0); }
    // Goes through the Vesk position to the renderer's own: short position 8, for instance, falls
    // in element 11, which holds 7-9.
    quorsdk::Position sdk(int64_t shortPosition)
    {
        return PositionQuor::createQuorPositionFromVeskPosition(at(shortPosition), *m_text.book);
    }
    // A negative style gives a decoration without a style, and a null payload one without a
    // payload. The length is passed separately so a payload can hold a NUL: "ab\0cd" with 5 keeps
    // all five characters. A payload given without a length becomes an empty string, which is
    // still a payload.
    Decoration decoration(int64_t from, int64_t to, int32_t style, const char *payload = nullptr,
                          size_t length = 0)
    {
        boost::shared_ptr<Vesk::Core::DecorationStyle> styled;
        if (style >= 0) styled = boost::make_shared<DecorationStyleQuor>(style);
        boost::shared_ptr<void> text;
        if (payload) text = boost::make_shared<std::string>(payload, length);
        return Decoration(at(from), at(to), styled, text);
    }
    // Asks for positions 1 to 8 and returns copies. The array must be non-null even when there are
    // no decorations, and it goes back to the adapter with the count that came with it, after the
    // copying.
    std::vector<Record> fetch(DecorationDataProviderQuorAdapter &adapter)
    {
        quor::ContentDecorationEntry *entries = nullptr;
        int32_t count = adapter.getDecorations(sdk(1), sdk(8), &entries);
        // EXPECT, not ASSERT, because a fatal assertion can only be used in a function returning
        // void.
        EXPECT_NE(entries, nullptr);
        std::vector<Record> out = records(entries, count);
        adapter.freeDecorations(entries, count);
        return out;
    }

    quor_adapter_test::TextBook m_text{"folimor-adapter-decorations"};
    boost::shared_ptr<DocumentGuard> m_guard = boost::make_shared<DocumentGuard>();
};

// The number of records must follow the list the provider filled, not the number it returned.
TEST_F(DecorationsTest, RecordsComeFromWhatTheProviderAppended)
{
    boost::shared_ptr<Provider> provider = boost::make_shared<Provider>();
    DecorationDataProviderQuorAdapter adapter(m_text.book, provider, m_guard);

    // None: an empty array, still stored and released.
    EXPECT_TRUE(fetch(adapter).empty());
    EXPECT_EQ(provider->calls, 1);
    EXPECT_EQ(provider->lastStart, 1);
    EXPECT_EQ(provider->lastEnd, 8);
    EXPECT_EQ(provider->lastStyle, 0);  // every type asked for as style 0

    // Positions 2 and 3 both lie in element 10, while 8 to 10 runs from element 11 to 12. The
    // three payloads cover a text with a NUL inside, none at all, and an empty one, which must
    // stay distinct from none.
    provider->decorations = {decoration(2, 3, 4, "ab\0cd", 5), decoration(8, 10, -1), decoration(0, 0, 7, "", 0)};
    std::vector<Record> got = fetch(adapter);
    ASSERT_EQ(got.size(), 3u);
    EXPECT_EQ(got[0].start, 10u);
    EXPECT_EQ(got[0].end, 10u);
    EXPECT_EQ(got[0].type, 4u);
    EXPECT_EQ(got[0].text, "ab");  // up to the NUL
    EXPECT_EQ(got[1].start, 11u);
    EXPECT_EQ(got[1].end, 12u);
    EXPECT_EQ(got[1].type, 0u);  // no style
    EXPECT_EQ(got[1].text, "(null)");  // no payload
    EXPECT_EQ(got[2].text, "");

    // The answered count is not trusted either way.
    for (int answer : {5, 1, 0}) {
        SCOPED_TRACE(answer);
        provider->answer = answer;
        // Two decorations are appended each time, while the provider claims 5, 1 or 0. Trusting 5
        // would read past the list, and trusting 1 or 0 would lose records.
        provider->decorations = {decoration(2, 3, 1, "x", 1), decoration(4, 5, 2, "y", 1)};
        got = fetch(adapter);
        ASSERT_EQ(got.size(), 2u);
        EXPECT_EQ(got[1].text, "y");
    }

    // Without a place for the result nothing is asked.
    EXPECT_EQ(adapter.getDecorations(sdk(1), sdk(2), nullptr), 0);
    // One empty fetch, one with three decorations and three with a claimed count make five; the
    // call with a null result pointer added none.
    EXPECT_EQ(provider->calls, 5);
    // Releasing a null array must do nothing, even with a count of 3; the test passes by getting
    // through the call.
    adapter.freeDecorations(nullptr, 3);
}

// Setting the document as listener makes the adapter register one of its own with the provider.
// Notices sent to that one must arrive converted, until the guard is cleared.
TEST_F(DecorationsTest, ChangesReachTheDocumentAsRecordsWhileItLives)
{
    boost::shared_ptr<Provider> provider = boost::make_shared<Provider>();
    DecorationDataProviderQuorAdapter adapter(m_text.book, provider, m_guard);
    Document document;
    adapter.setListener(&document);
    ASSERT_TRUE(provider->listener);

    // The first list becomes two records: no style gives type 0, and position 8 gives element 11.
    // The second list holds one, from position 10 in element 12.
    provider->listener->onDecorationsChanged({decoration(2, 3, -1, "ab\0cd", 5), decoration(8, 8, 3)},
                                             {decoration(10, 11, 6)});
    ASSERT_EQ(document.changes.size(), 1u);
    ASSERT_EQ(document.changes[0].first.size(), 2u);
    EXPECT_EQ(document.changes[0].first[0].type, 0u);
    EXPECT_EQ(document.changes[0].first[0].text, "ab");
    EXPECT_EQ(document.changes[0].first[1].start, 11u);
    ASSERT_EQ(document.changes[0].second.size(), 1u);
    EXPECT_EQ(document.changes[0].second[0].type, 6u);
    EXPECT_EQ(document.changes[0].second[0].start, 12u);
    // A notice with two empty lists is still passed on, so the count goes from 1 to 2.
    provider->listener->onDecorationsChanged({}, {});
    EXPECT_EQ(document.changes.size(), 2u);
    provider->listener->onDecorationsReset();
    EXPECT_EQ(document.resets, 1);

    // The book closes the document: the listener, still held by the provider, does nothing.
    m_guard->clear();
    EXPECT_FALSE(m_guard->isAlive());
    provider->listener->onDecorationsChanged({decoration(2, 3, 1)}, {});
    provider->listener->onDecorationsReset();
    // Still the counts from before the guard was cleared, so neither late notice got through.
    EXPECT_EQ(document.changes.size(), 2u);
    EXPECT_EQ(document.resets, 1);

    // A listener without a guard lets nothing through.
    DecorationListenerQuorAdapter unguarded(&document, m_text.book, boost::shared_ptr<DocumentGuard>());
    unguarded.onDecorationsReset();
    unguarded.onDecorationsChanged({decoration(2, 3, 1)}, {});
    EXPECT_EQ(document.resets, 1);
    EXPECT_EQ(document.changes.size(), 2u);
}

// Clearing the guard must block while a guarded call is running, so that a document isn't closed
// under a notice that is being delivered to it.
TEST_F(DecorationsTest, ClearingWaitsForACallInFlight)
{
    DocumentGuard guard;
    std::promise<void> entered, release;
    std::shared_future<void> released = release.get_future().share();
    std::atomic<bool> cleared{false};
    std::future<void> call = std::async(std::launch::async, [&] {
        guard.run([&] {
            entered.set_value();
            released.wait();
            EXPECT_FALSE(cleared);
        });
    });
    // The clearing may start only once the call is inside the guard. If it came first, run would
    // skip the function and this wait would never end.
    entered.get_future().wait();
    std::future<void> clearing = std::async(std::launch::async, [&] {
        guard.clear();
        cleared = true;
    });
    release.set_value();
    call.get();
    clearing.get();
    EXPECT_TRUE(cleared);
    // After clearing, run returns false and doesn't call the function, which would fail the test
    // if it ran.
    EXPECT_FALSE(guard.run([] { ADD_FAILURE(); }));
}

// One adapter changes providers under a document that keeps listening. The new provider gets a
// fresh listener, the document is told to reset, and the old provider's listener goes dead.
TEST_F(DecorationsTest, RetargetAnswersForTheNewProviderAndSilencesTheOld)
{
    boost::shared_ptr<Provider> a = boost::make_shared<Provider>(), b = boost::make_shared<Provider>();
    a->decorations = {decoration(2, 3, 1)};
    b->decorations = {decoration(4, 5, 2), decoration(8, 9, 3)};
    DecorationDataProviderQuorAdapter adapter(m_text.book, a, m_guard);

    // Before the document has listened, only the provider changes.
    boost::shared_ptr<Provider> early = boost::make_shared<Provider>();
    adapter.retarget(early);
    EXPECT_FALSE(early->listener);
    adapter.retarget(a);

    Document document;
    adapter.setListener(&document);
    // Kept beyond the retarget to show that the old listener is cut off, even though it is still
    // alive and callable.
    boost::shared_ptr<Vesk::Core::DecorationListener> first = a->listener;
    ASSERT_TRUE(first);
    EXPECT_EQ(fetch(adapter).size(), 1u);

    adapter.retarget(b);
    EXPECT_EQ(adapter.getProvider(), b);
    // The reset tells the document that what it has fetched so far no longer holds.
    EXPECT_EQ(document.resets, 1);
    ASSERT_TRUE(b->listener);
    EXPECT_NE(b->listener, first);
    std::vector<Record> got = fetch(adapter);
    ASSERT_EQ(got.size(), 2u);
    EXPECT_EQ(got[0].type, 2u);
    // Each provider was asked once: a by the fetch before the retarget, b by the one after it.
    EXPECT_EQ(a->calls, 1);
    EXPECT_EQ(b->calls, 1);

    // A's listener reaches nothing any more; B's does.
    first->onDecorationsChanged({decoration(2, 3, 1)}, {});
    first->onDecorationsReset();
    EXPECT_TRUE(document.changes.empty());
    EXPECT_EQ(document.resets, 1);
    b->listener->onDecorationsChanged({decoration(2, 3, 1)}, {});
    EXPECT_EQ(document.changes.size(), 1u);

    // No provider at all: empty answers.
    adapter.retarget(boost::shared_ptr<Vesk::Core::DecorationDataProvider>());
    // Losing the provider also resets the document, the second time in this test. The fetch that
    // follows still gets a non-null array, with nothing in it.
    EXPECT_EQ(document.resets, 2);
    EXPECT_TRUE(fetch(adapter).empty());
}

// Uses a real renderer document. The first provider set creates the adapter the document accepts;
// a later one only retargets that adapter, so the document's pointer to it stays the same.
TEST_F(DecorationsTest, TheDocumentKeepsTheFirstAdapterAndLaterProvidersRetargetIt)
{
    boost::shared_ptr<Provider> a = boost::make_shared<Provider>(), b = boost::make_shared<Provider>();
    b->decorations = {decoration(4, 5, 2)};
    quor::Document *document = new quor::Document(m_text.book);
    Vesk::Plugin::DocumentDecorationProvider provider(m_text.book);
    EXPECT_FALSE(provider.getAdapter());
    ASSERT_TRUE(provider.setProvider(*document, a));
    boost::shared_ptr<DecorationDataProviderQuorAdapter> accepted = provider.getAdapter();
    ASSERT_TRUE(accepted);
    EXPECT_EQ(document->getDecorationProvider(), accepted.get());
    ASSERT_TRUE(a->listener);
    // Nothing is checked about the result here: the notice only has to get through to a real
    // document.
    a->listener->onDecorationsChanged({decoration(2, 3, 1)}, {decoration(8, 9, 0)});

    // The second provider is not offered: the accepted adapter answers for it.
    ASSERT_TRUE(provider.setProvider(*document, b));
    EXPECT_EQ(provider.getAdapter(), accepted);
    EXPECT_EQ(document->getDecorationProvider(), accepted.get());
    ASSERT_TRUE(b->listener);
    quor::ContentDecorationEntry *entries = nullptr;
    // Asks through the document over the whole book, positions 0 to 11. Only b answers, which
    // shows that the accepted adapter now stands for it.
    int32_t count = document->getDecorationProvider()->getDecorations(sdk(0), sdk(11), &entries);
    EXPECT_EQ(count, 1);
    EXPECT_EQ(b->calls, 1);
    EXPECT_EQ(a->calls, 0);
    document->getDecorationProvider()->freeDecorations(entries, count);
    b->listener->onDecorationsChanged({decoration(2, 3, 1)}, {});

    // Closed: the providers may keep their listeners, which reach the document no more.
    provider.documentClosing();
    // The closing notice above has to come first: it cuts the listeners off, so the late calls in
    // the loop below don't reach a closed document. The document isn't used after this line.
    EXPECT_EQ(document->close(), quor::kResultSuccess);
    for (const boost::shared_ptr<Provider> &p : {a, b}) {
        p->listener->onDecorationsChanged({decoration(2, 3, 1)}, {});
        p->listener->onDecorationsReset();
    }
}

// The application's click listener.
class ClickListener : public Vesk::Core::DecorationOnClickListener {
public:
    // Stores plain numbers instead of the decoration, with -1 for a missing style. The click is
    // recorded before the inside hook runs, so it counts even if the hook replaces this listener.
    bool onDecorationClicked(const Decoration &decoration, float x, float y) override
    {
        clicks.push_back({decoration.getStartPosition().getShortPosition(), decoration.getEndPosition().getShortPosition(),
                          decoration.getStyle() ? decoration.getStyle()->getStyleId() : -1, x, y,
                          bool(decoration.getPayload())});
        if (inside) inside();
        return answer;
    }
    struct Click {
        int64_t start, end;
        int32_t style;
        float x, y;
        bool payload;
    };
    std::vector<Click> clicks;
    bool answer = true;
    std::function<void()> inside;
};

TEST_F(DecorationsTest, ClicksArriveRoundedAtTheApplication)
{
    boost::shared_ptr<ClickListener> listener = boost::make_shared<ClickListener>();
    boost::shared_ptr<DecorationOnClickListenerQuorAdapter> adapter =
        boost::make_shared<DecorationOnClickListenerQuorAdapter>(listener, m_text.book);
    quor::DecorationItem item;
    item.start = sdk(2);
    item.end = sdk(8);
    // The type must come back unchanged as the style id. This value needs 25 bits, so cutting it
    // to 24 would leave 0.
    item.type = 0x1000000;
    struct Case {
        float x, y, roundedX, roundedY;
    } cases[] = {{2.5f, -2.5f, 3, -3}, {2.4f, -2.4f, 2, -2}, {0, 0, 0, 0}, {-0.5f, 0.5f, -1, 1}, {7.6f, -7.6f, 8, -8}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.x);
        listener->clicks.clear();
        EXPECT_TRUE(adapter->onDecorationEvent(item, quor::ClickEvent(c.x, c.y)));
        ASSERT_EQ(listener->clicks.size(), 1u);
        EXPECT_EQ(listener->clicks[0].x, c.roundedX);
        EXPECT_EQ(listener->clicks[0].y, c.roundedY);
        EXPECT_EQ(listener->clicks[0].start, 2);
        EXPECT_EQ(listener->clicks[0].end, 8);
        EXPECT_EQ(listener->clicks[0].style, 0x1000000);
        EXPECT_FALSE(listener->clicks[0].payload);
    }
    listener->answer = false;
    EXPECT_FALSE(adapter->onDecorationEvent(item, quor::HoldEvent(1, 1)));
    // One click is left from the last case, as the list is cleared at the start of each, and the
    // hold event adds the second. Its false answer is handed back to the caller.
    EXPECT_EQ(listener->clicks.size(), 2u);

    // No location, or no one to tell: not handled, nothing called.
    listener->clicks.clear();
    listener->answer = true;
    EXPECT_FALSE(adapter->onDecorationEvent(item, quor::ReaderEvent()));
    EXPECT_TRUE(listener->clicks.empty());
    DecorationOnClickListenerQuorAdapter deaf(boost::shared_ptr<Vesk::Core::DecorationOnClickListener>(), m_text.book);
    EXPECT_FALSE(deaf.onDecorationEvent(item, quor::ClickEvent(1, 1)));
    // Once the callbacks have returned, the dispatching mark must be off again, also after events
    // that were not handled.
    EXPECT_FALSE(DecorationOnClickListenerQuorAdapter::isDispatching());
}

// A view that records its decoration callback and hands every event to it, as the renderer
// view does with events on decorations.
class DecoratedView : public quor_adapter_test::ScriptedRenderView {
public:
    // Keeps the bare pointer without owning it. The hook runs while the handler is still inside
    // its install call, which lets a test look at the lock at that moment.
    void setDecorationEventListener(quor::Callbacks::Decoration::Handler *listener) override
    {
        installed = listener;
        ++installs;
        if (duringInstall) duringInstall();
    }
    // Calls the captured callback twice, so one event makes two clicks at the listener. The
    // pointer is copied first: if the first call swaps the listener, the second still goes to the
    // old adapter, which must therefore be alive. The second call is made whatever the first
    // returned, and the result is true only if both were.
    bool handleEvent(const quor::ReaderEvent &event) override
    {
        quor::Callbacks::Decoration::Handler *callback = installed;
        if (!callback) return false;
        bool first = callback->onDecorationEvent(item, event);
        // The callback captured before the first call is called again, as a hover does.
        return callback->onDecorationEvent(item, event) && first;
    }

    quor::DecorationItem item;
    quor::Callbacks::Decoration::Handler *installed = nullptr;
    int installs = 0;
    std::function<void()> duringInstall;
};

// Adds a click handler on a render adapter that owns the recording view.
class DecorationHandlerTest : public DecorationsTest {
protected:
    void SetUp() override
    {
        DecorationsTest::SetUp();
        std::unique_ptr<DecoratedView> view(new DecoratedView);
        view->book = m_text.book;
        view->item.start = sdk(2);
        view->item.end = sdk(3);
        // Taken before the view moves into the adapter; the bare pointer is good only as long as
        // the adapter lives.
        m_view = view.get();
        m_adapter = boost::make_shared<QuorDocumentRenderAdapter>(std::move(view));
        m_handler = Vesk::Plugin::createDecorationHandler(m_adapter);
        ASSERT_TRUE(m_handler);
    }
    // The handler goes first, while the view is still there for it to remove its callback from.
    void TearDown() override
    {
        m_handler.reset();
        m_adapter.reset();
    }
    DecorationHandlerQuor &handler() { return static_cast<DecorationHandlerQuor &>(*m_handler); }
    // Whether another thread could take the QUORR lock now.
    bool lockFreeElsewhere()
    {
        // Tried on another thread because the calling one may hold the lock itself, and a
        // recursive lock would be granted to it again. Waiting for the result keeps the answer
        // true for the moment of the call.
        return std::async(std::launch::async, [this] {
                   bool free = m_adapter->lock().try_lock();
                   if (free) m_adapter->lock().unlock();
                   return free;
               })
            .get();
    }

    DecoratedView *m_view = nullptr;
    boost::shared_ptr<QuorDocumentRenderAdapter> m_adapter;
    boost::shared_ptr<Vesk::Core::DecorationHandler> m_handler;
};

// A swap outside any callback installs the new adapter while the lock is held and has freed the
// old one by the time it returns.
TEST_F(DecorationHandlerTest, ListenersAreSwappedUnderTheLockAndTheOldOneFreedAfter)
{
    EXPECT_FALSE(Vesk::Plugin::createDecorationHandler(boost::shared_ptr<QuorDocumentRenderAdapter>()));
    bool heldDuringInstall = false;
    m_view->duringInstall = [&] { heldDuringInstall = !lockFreeElsewhere(); };

    boost::shared_ptr<ClickListener> first = boost::make_shared<ClickListener>();
    m_handler->setDecorationOnClickListener(first);
    EXPECT_TRUE(heldDuringInstall);
    // Held weakly so that the test itself doesn't keep the adapter alive and hide whether the
    // handler freed it.
    boost::weak_ptr<DecorationOnClickListenerQuorAdapter> firstAdapter = handler().getClickAdapter();
    ASSERT_FALSE(firstAdapter.expired());
    EXPECT_EQ(m_view->installed, firstAdapter.lock().get());
    quor::ClickEvent click(2.5f, 1.2f);
    EXPECT_TRUE(m_adapter->handleEvent(&click));
    // Two clicks for one event, as the view calls its callback twice; 2.5 and 1.2 arrive as 3 and
    // 1.
    ASSERT_EQ(first->clicks.size(), 2u);
    EXPECT_EQ(first->clicks[0].x, 3.0f);
    EXPECT_EQ(first->clicks[0].y, 1.0f);
    EXPECT_EQ(first->clicks[0].start, 2);

    // Set back so that the second install has to prove by itself that the lock is held.
    heldDuringInstall = false;
    boost::shared_ptr<ClickListener> second = boost::make_shared<ClickListener>();
    m_handler->setDecorationOnClickListener(second);
    EXPECT_TRUE(heldDuringInstall);
    EXPECT_TRUE(firstAdapter.expired());
    EXPECT_EQ(m_view->installed, handler().getClickAdapter().get());
    EXPECT_TRUE(m_adapter->handleEvent(&click));
    EXPECT_EQ(first->clicks.size(), 2u);
    EXPECT_EQ(second->clicks.size(), 2u);

    // An empty listener installs an adapter that handles nothing.
    m_handler->setDecorationOnClickListener(boost::shared_ptr<Vesk::Core::DecorationOnClickListener>());
    EXPECT_FALSE(m_adapter->handleEvent(&click));
    EXPECT_EQ(second->clicks.size(), 2u);
}

// When a listener replaces itself during its own click, its adapter is still on the call stack and
// is about to be called again by the view. It has to be set aside and freed at a later swap.
TEST_F(DecorationHandlerTest, ASwapFromInsideACallbackKeepsTheOldAdapterUntilLater)
{
    boost::shared_ptr<ClickListener> first = boost::make_shared<ClickListener>();
    boost::shared_ptr<ClickListener> second = boost::make_shared<ClickListener>();
    boost::shared_ptr<ClickListener> third = boost::make_shared<ClickListener>();
    m_handler->setDecorationOnClickListener(first);
    boost::weak_ptr<DecorationOnClickListenerQuorAdapter> firstAdapter = handler().getClickAdapter();
    // The first click swaps the listener; the view still calls the adapter it captured.
    bool swapped = false;
    first->inside = [&] {
        // The view calls the first adapter twice for this event, so without the flag the swap
        // would run twice.
        if (swapped) return;
        swapped = true;
        m_handler->setDecorationOnClickListener(second);
    };
    quor::ClickEvent click(1, 1);
    EXPECT_TRUE(m_adapter->handleEvent(&click));
    // Both calls of the event went to the first listener, though the second was already installed.
    EXPECT_EQ(first->clicks.size(), 2u);
    EXPECT_TRUE(second->clicks.empty());
    EXPECT_FALSE(firstAdapter.expired());  // retired, not freed
    boost::weak_ptr<DecorationOnClickListenerQuorAdapter> secondAdapter = handler().getClickAdapter();

    // This swap happens outside a callback, so it frees both the retired first adapter and the
    // second one it replaces.
    m_handler->setDecorationOnClickListener(third);
    EXPECT_TRUE(firstAdapter.expired());
    EXPECT_TRUE(secondAdapter.expired());
    EXPECT_TRUE(m_adapter->handleEvent(&click));
    EXPECT_EQ(third->clicks.size(), 2u);
}

TEST_F(DecorationHandlerTest, TheHandlerHoldsTheRenderAdapterWeakly)
{
    boost::shared_ptr<ClickListener> listener = boost::make_shared<ClickListener>();
    m_handler->setDecorationOnClickListener(listener);
    m_handler->applyDecorationStyle(boost::make_shared<DecorationStyleQuor>(3), false);
    m_handler->applyDecorationStyle(boost::make_shared<DecorationStyleQuor>(3), true);
    m_handler->applyDecorationStyle(boost::shared_ptr<Vesk::Core::DecorationStyle>(), true);
    // Applying a style, enabled or not, or even an empty one, installs nothing: the one install is
    // from the listener set above.
    EXPECT_EQ(m_view->installs, 1);

    // The viewer goes first: the handler keeps no render adapter alive and does nothing.
    boost::weak_ptr<QuorDocumentRenderAdapter> adapter = m_adapter;
    // Cleared because the view is owned by the adapter that is let go next.
    m_view = nullptr;
    m_adapter.reset();
    EXPECT_TRUE(adapter.expired());
    m_handler->setDecorationOnClickListener(boost::make_shared<ClickListener>());
    m_handler->applyDecorationStyle(boost::make_shared<DecorationStyleQuor>(3), false);
    // Destroying the handler must also work when there is no view left to remove its callback
    // from.
    m_handler.reset();
}

// The view outlives the handler here and keeps only a bare pointer, so the handler must take its
// adapter out as it goes. Events then find no callback and are not handled.
TEST_F(DecorationHandlerTest, AHandlerLetGoTakesItsAdapterOutOfTheView)
{
    m_handler->setDecorationOnClickListener(boost::make_shared<ClickListener>());
    ASSERT_NE(m_view->installed, nullptr);
    m_handler.reset();
    EXPECT_EQ(m_view->installed, nullptr);
    quor::ClickEvent click(1, 1);
    EXPECT_FALSE(m_adapter->handleEvent(&click));
}

}  // namespace
