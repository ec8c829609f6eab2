// The hyphenation system: dictionary names by language, hyphenators loaded from the shared
// resource bundles, the documents' exception lists and the memory given back on request.
#include <gtest/gtest.h>

#include <hyphen.h>

#include <atomic>
#include <chrono>
#include <fstream>
#include <future>
#include <iterator>
#include <map>
#include <mutex>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "BookFactory.h"
#include "PropertyValue.h"
#include "SimpleIStream.h"
#include "StringTable.h"
#include "render/container/SharedResources.h"
#include "render/container/TextLayout.h"
#include "render/container/tests/HyphenDictionaryFiles.h"
#include "render/text/LanguageOptions.h"
#include "render/text/hyphen/HyphenationSystem.h"
#include "render/text/hyphen/tests/DictionaryBundle.h"
#include "services/testing/FakeDocument.h"
#include "services/testing/FakeServices.h"

namespace {

using quor_test::bundle;
using quor_test::converted;
using quor::HyphenationMarks;
using quor::HyphenationSystem;
using quor::HyphenatorRef;
using quor::PatternHyphenator;
using ::testing::_;
using ::testing::Return;

// Puts a '-' after byte i where its mark is odd, as libhyphen's digits are read: odd allows a
// break, even forbids it. For "hyphenation", odd marks at indices 1 and 5 give "hy-phen-ation". An
// odd mark on the last byte is skipped because a break there would end the word. Indexing assumes
// at least one mark per byte of the word, so callers pass ASCII words here.
std::string shown(const std::string &word, const HyphenationMarks *marks)
{
    // Null marks mean that nothing was hyphenated, which reads the same as a word without breaks.
    if (!marks) return word;
    std::string out;
    for (size_t i = 0; i < word.size(); ++i) {
        out += word[i];
        if ((marks->marks[i] & 1) && i + 1 < word.size()) out += '-';
    }
    return out;
}

std::string hyphenated(const HyphenatorRef &ref, const std::string &word)
{
    // The marks belong to a temporary that lives to the end of this full expression, so shown()
    // may read them through the bare pointer.
    return shown(word, ref.hyphenate(word.data(), static_cast<int32_t>(word.size())).get());
}

// Gives each test a fresh system over a bundle of four text dictionaries. Setup runs from the
// factory and shared resources up to the system, and teardown undoes it in reverse.
class HyphenationSystemTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        quorsdk::BookFactory::initialize();
        quor::initSharedResources();
        // The expectation must stand before initialize(), which is when the system hands itself
        // over. Keeping a weak pointer lets TearDown see whether the system really dies.
        EXPECT_CALL(fakes.resources, addProxy(_)).WillOnce([this](const std::weak_ptr<quor::Proxy> &p) { entered = p; });
        HyphenationSystem::initialize();
        system = HyphenationSystem::getInstance();
        ASSERT_TRUE(system);
        // Italian and Spanish are left out on purpose of these four: later tests need a known name
        // without a resource, and a Spanish dictionary that can come from elsewhere.
        ASSERT_TRUE(quor::openResourceBundle(bundle(dir, "texts", {{"hyph_en", converted("hyph_en")},
                                                                   {"hyph_fr", converted("hyph_fr")},
                                                                   {"hyph_de", converted("hyph_de")},
                                                                   {"hyph_ru", converted("hyph_ru")}})
                                                 .c_str()));
    }
    void TearDown() override
    {
        // The fixture's own reference has to go first. Otherwise the system would outlive
        // shutdown() and the check for expiry below would fail.
        system.reset();
        HyphenationSystem::shutdown();
        // Expired means that no strong reference is left anywhere, including in the worker or in a
        // loader.
        EXPECT_TRUE(entered.expired());
        quor::releaseSharedResources();
        quorsdk::BookFactory::terminate();
    }

    // Builds a document's exception list, with '-' marking the allowed breaks. The values refer to
    // the fixture's string table, so the same table is passed on to resolve them. The caller owns
    // the result.
    std::unique_ptr<PatternHyphenator> exceptions(const std::vector<const char *> &words)
    {
        std::vector<quorsdk::PropertyValue> values;
        for (const char *w : words) values.push_back(quorsdk::PropertyValue::makeString(strings.get(), w, -1));
        return std::unique_ptr<PatternHyphenator>(
            PatternHyphenator::createFromMemory(strings.get(), values.data(), static_cast<int32_t>(values.size())));
    }

    quor::testing::FakeServiceSet<::testing::NiceMock> fakes;
    storage_test::TempDir dir;
    // Weak, so that holding it does not itself keep the system alive.
    std::weak_ptr<quor::Proxy> entered;
    std::shared_ptr<HyphenationSystem> system;
    std::unique_ptr<quorsdk::StringTable> strings{quorsdk::StringTable::create()};
};

TEST_F(HyphenationSystemTest, TheSystemEntersItselfWithTheCacheManager)
{
    // Compares the objects themselves: the proxy handed over is the same instance that
    // getInstance() returns.
    EXPECT_EQ(entered.lock(), system);
}

TEST_F(HyphenationSystemTest, LanguagesChooseTheirDictionaryOncePerCountry)
{
    // The memo is static and may already hold pairs asked by earlier tests in the same process, so
    // the test works with differences rather than absolute counts.
    const size_t before = HyphenationSystem::getMemoCount();
    const char *en = HyphenationSystem::getDictionaryForLanguage(5, nullptr);
    ASSERT_NE(en, nullptr);
    EXPECT_STREQ(en, "hyph_en");
    // EXPECT_EQ on the names compares pointers, not text: a null, an empty and a "GB" country lead
    // to the same stored name.
    EXPECT_EQ(HyphenationSystem::getDictionaryForLanguage(5, ""), en);
    EXPECT_EQ(HyphenationSystem::getDictionaryForLanguage(5, "GB"), en);
    EXPECT_EQ(HyphenationSystem::getDictionaryForLanguage(10, nullptr), nullptr);
    const int32_t pt = quor::LanguageOptions::getLanguageId("pt");
    EXPECT_STREQ(HyphenationSystem::getDictionaryForLanguage(pt, "BR"), "hyph_pt");
    // Five pairs were asked above: 5 with null, with "" and with "GB", 10 with null, and
    // Portuguese with "BR".
    const size_t added = HyphenationSystem::getMemoCount() - before;
    // Asked again: the memo answers, nothing is added.
    EXPECT_EQ(HyphenationSystem::getDictionaryForLanguage(5, "GB"), en);
    EXPECT_EQ(HyphenationSystem::getDictionaryForLanguage(10, nullptr), nullptr);
    EXPECT_EQ(HyphenationSystem::getDictionaryForLanguage(pt, "BR"), HyphenationSystem::getDictionaryForLanguage(pt, "BR"));
    EXPECT_EQ(HyphenationSystem::getMemoCount() - before, added);
    // At most four entries for five questions, so null and "" share one. It is an upper bound
    // because earlier tests may have left some of the pairs in the memo.
    EXPECT_LE(added, 4u);
    // One entry per new pair, none for a pair asked before.
    const size_t counted = HyphenationSystem::getMemoCount();
    // "Q1" is asked nowhere else in this file, so the pair is new and the exact growth by one can
    // be checked.
    EXPECT_EQ(HyphenationSystem::getDictionaryForLanguage(5, "Q1"), en);
    EXPECT_EQ(HyphenationSystem::getMemoCount(), counted + 1);
    EXPECT_EQ(HyphenationSystem::getDictionaryForLanguage(5, "Q1"), en);
    // A language without a dictionary is remembered as well: the first question adds an entry
    // holding null and the second finds it, which makes two new entries in all.
    EXPECT_EQ(HyphenationSystem::getDictionaryForLanguage(10, "Q1"), nullptr);
    EXPECT_EQ(HyphenationSystem::getDictionaryForLanguage(10, "Q1"), nullptr);
    EXPECT_EQ(HyphenationSystem::getMemoCount(), counted + 2);

    // Ids 4 and 51 lie right beside the mapped ids 5 and 50 and must give null.
    const struct {
        int32_t id;
        const char *name;
    } rows[] = {{5, "hyph_en"},  {9, "hyph_de"},  {12, "hyph_it"}, {16, "hyph_pt"},
                {17, "hyph_es"}, {27, "hyph_fr"}, {50, "hyph_ru"}, {4, nullptr}, {51, nullptr}};
    for (const auto &row : rows) {
        const char *name = HyphenationSystem::getDictionaryForLanguage(row.id, "XX");
        if (row.name)
            EXPECT_STREQ(name, row.name) << row.id;
        else
            EXPECT_EQ(name, nullptr) << row.id;
    }
}

TEST_F(HyphenationSystemTest, ATextDictionaryOfTheBundlesHyphenates)
{
    const char *en = HyphenationSystem::getDictionaryForLanguage(5, nullptr);
    // The first request loads the dictionary from the bundle opened in SetUp; the second one below
    // must find it by name, which the count of one confirms.
    HyphenatorRef ref = system->getHyphenator(en, nullptr);
    ASSERT_TRUE(ref);
    EXPECT_EQ(hyphenated(ref, "hyphenation"), "hy-phen-ation");
    // The same hyphenator again.
    EXPECT_EQ(system->getHyphenator(en, nullptr).hyphenator, ref.hyphenator);
    EXPECT_EQ(system->getLoadedCount(), 1u);

    // A name no bundle has loads a hyphenator that hyphenates nothing.
    HyphenatorRef it = system->getHyphenator(HyphenationSystem::getDictionaryForLanguage(12, nullptr), nullptr);
    // The reference is valid although the dictionary is missing, so callers have to ask
    // hasDictionary() to tell the two cases apart.
    ASSERT_TRUE(it);
    EXPECT_FALSE(it.hyphenator->hasDictionary());
    EXPECT_EQ(hyphenated(it, "biblioteca"), "biblioteca");
}

TEST_F(HyphenationSystemTest, ACompiledDictionaryIsReadFromTheBinaryFolder)
{
    const char *path = "/usr/share/hyphen/hyph_es_ES.dic";
    // Compiled from the same pattern file that libhyphen reads below, so both sides of the
    // comparison start from equal patterns.
    container_test::Bytes compiled = hyphen_test::compilePatternFile(path);
    ASSERT_FALSE(compiled.empty());
    // The resource sits under "res/bin/" while the load below asks for plain "hyph_es". No text
    // resource of that name is in the test's bundles, so a dictionary can only have come from the
    // compiled one.
    ASSERT_TRUE(quor::openResourceBundle(bundle(dir, "compiled", {{"res/bin/hyph_es", compiled}}).c_str()));
    std::shared_ptr<PatternHyphenator> es = HyphenationSystem::loadDictionary("hyph_es");
    ASSERT_TRUE(es->hasDictionary());
    // The reference result: libhyphen parses the text file itself, without the bundle or the
    // compiled form.
    HyphenDict *text = hnj_hyphen_load(path);
    ASSERT_NE(text, nullptr);
    PatternHyphenator fromText(text);
    // The words are plain ASCII, so that marks and bytes line up in shown().
    for (const char *word : {"biblioteca", "hipopotamo", "extraordinario"})
        EXPECT_EQ(shown(word, es->hyphenate(word, static_cast<int32_t>(strlen(word))).get()),
                  shown(word, fromText.hyphenate(word, static_cast<int32_t>(strlen(word))).get()))
            << word;
    // A null name still gives an object, one without a dictionary, rather than a null pointer.
    EXPECT_FALSE(HyphenationSystem::loadDictionary(nullptr)->hasDictionary());
}

TEST_F(HyphenationSystemTest, ANullNameAfterADictionaryHyphenatesNothing)
{
    ::testing::NiceMock<quor::testing::FakeDocument> document;
    std::unique_ptr<PatternHyphenator> listed = exceptions({"hy-phen"});
    ON_CALL(document, getHyphenationDictionary()).WillByDefault(Return(listed.get()));

    // Before any dictionary was asked for, a null name gives the document's list itself.
    HyphenatorRef first = system->getHyphenator(nullptr, &document);
    ASSERT_TRUE(first);
    // The list itself is handed out as the hyphenator, without a load, which is why the loaded
    // count stays at zero.
    EXPECT_EQ(first.hyphenator.get(), listed.get());
    EXPECT_EQ(hyphenated(first, "hyphen"), "hy-phen");
    EXPECT_EQ(system->getLoadedCount(), 0u);
    // With neither a name nor a document there is nothing to hyphenate with, and the reference is
    // empty.
    EXPECT_FALSE(system->getHyphenator(nullptr, nullptr));

    HyphenatorRef en = system->getHyphenator(HyphenationSystem::getDictionaryForLanguage(5, nullptr), &document);
    EXPECT_EQ(hyphenated(en, "hyphenation"), "hy-phen-ation");
    // Once a dictionary has been asked for, the same call takes another path: it gives a
    // hyphenator without a dictionary. The document's list is then not applied either, so "hyphen"
    // stays whole although "hy-phen" is listed.
    HyphenatorRef none = system->getHyphenator(nullptr, &document);
    ASSERT_TRUE(none);
    EXPECT_NE(none.hyphenator, en.hyphenator);
    EXPECT_EQ(hyphenated(none, "hyphenation"), "hyphenation");
    EXPECT_EQ(hyphenated(none, "hyphen"), "hyphen");
}

TEST_F(HyphenationSystemTest, TheDocumentsExceptionsComeFirst)
{
    ::testing::NiceMock<quor::testing::FakeDocument> document;
    // A break the dictionary would not choose, so the result shows which source decided.
    std::unique_ptr<PatternHyphenator> listed = exceptions({"hyphena-tion"});
    EXPECT_CALL(document, getHyphenationDictionary()).WillRepeatedly(Return(listed.get()));
    const char *en = HyphenationSystem::getDictionaryForLanguage(5, nullptr);
    EXPECT_EQ(hyphenated(system->getHyphenator(en, &document), "hyphenation"), "hyphena-tion");
    // The dictionary is shared but the exceptions belong to the reference: asking without a
    // document right afterwards gives the dictionary's own breaks again.
    EXPECT_EQ(hyphenated(system->getHyphenator(en, nullptr), "hyphenation"), "hy-phen-ation");
    // The layout's word, with the book's exceptions.
    std::u32string text = U"Hyphenation";
    std::vector<quor::CharRecord> chars(text.size());
    for (size_t i = 0; i < text.size(); ++i) chars[i].codePoint = static_cast<int32_t>(text[i]);
    const quor::CharRecord *start = chars.data();
    // The end pointer is one past the last character. Mode 1 lower-cases the word before the
    // lookup, so the capital H still finds the listed entry.
    std::unique_ptr<HyphenationMarks> marks =
        system->getHyphenator(en, &document).hyphenateWord(start, chars.data() + chars.size(), 1);
    EXPECT_EQ(shown("hyphenation", marks.get()), "hyphena-tion");
}

TEST_F(HyphenationSystemTest, MemoryIsGivenBackDownToTheCurrentDictionary)
{
    // Seeded with a nonzero value, so that the zeros below prove that both outputs are written
    // even when the call returns false.
    uint64_t cpu = 7;
    uint64_t gpu = 7;
    EXPECT_FLOAT_EQ(system->getCacheKey(), 0.0f);
    EXPECT_FALSE(system->getMemoryUsage(&cpu, &gpu));
    EXPECT_EQ(cpu, 0u);
    EXPECT_EQ(gpu, 0u);
    EXPECT_FALSE(system->getMemoryUsage(nullptr, nullptr));

    // These are three different dictionaries of the bundle; id 50 gives "hyph_ru". Three are
    // needed because trimming leaves two alone.
    const char *en = HyphenationSystem::getDictionaryForLanguage(5, nullptr);
    const char *fr = HyphenationSystem::getDictionaryForLanguage(27, nullptr);
    const char *de = HyphenationSystem::getDictionaryForLanguage(50, nullptr);
    HyphenatorRef held = system->getHyphenator(en, nullptr);
    // The key is 0 with nothing loaded, 1000 with one dictionary and 1 with two.
    EXPECT_FLOAT_EQ(system->getCacheKey(), 1000.0f);
    EXPECT_TRUE(system->getMemoryUsage(nullptr, nullptr));
    system->getHyphenator(fr, nullptr);
    EXPECT_FLOAT_EQ(system->getCacheKey(), 1.0f);
    // With two loaded, releasing drops neither.
    system->releaseMemory();
    EXPECT_EQ(system->getLoadedCount(), 2u);

    HyphenatorRef current = system->getHyphenator(de, nullptr);
    EXPECT_TRUE(system->getMemoryUsage(&cpu, &gpu));
    // Three loaded dictionaries are reported as 1000 each.
    EXPECT_EQ(cpu, 3000u);
    EXPECT_EQ(gpu, 0u);
    system->releaseMemory();
    // From three, releasing goes down to the one asked for last, and the comparison below confirms
    // that it is the same object and not a reload.
    EXPECT_EQ(system->getLoadedCount(), 1u);
    EXPECT_FLOAT_EQ(system->getCacheKey(), 1000.0f);
    EXPECT_EQ(system->getHyphenator(de, nullptr).hyphenator, current.hyphenator);
    // A hyphenator dropped while held still hyphenates; asked for again, it is loaded anew.
    EXPECT_EQ(hyphenated(held, "hyphenation"), "hy-phen-ation");
    // The reference held since the start keeps its dropped hyphenator alive, so the new load
    // cannot share its address and the pointers must differ.
    HyphenatorRef again = system->getHyphenator(en, nullptr);
    EXPECT_NE(again.hyphenator, held.hyphenator);
    EXPECT_EQ(hyphenated(again, "hyphenation"), "hy-phen-ation");
}

// Two books with their own exception lists hyphenate at once with the shared dictionaries,
// while the cache manager trims them.
TEST_F(HyphenationSystemTest, DocumentsHyphenateInParallelWithTheirOwnExceptions)
{
    ::testing::NiceMock<quor::testing::FakeDocument> first;
    ::testing::NiceMock<quor::testing::FakeDocument> second;
    // The lists disagree on both words, so a mix-up between the documents changes a result and is
    // counted.
    std::unique_ptr<PatternHyphenator> firstList = exceptions({"hyphena-tion", "bib-liothèque"});
    std::unique_ptr<PatternHyphenator> secondList = exceptions({"hyphenat-ion", "biblio-thèque"});
    ON_CALL(first, getHyphenationDictionary()).WillByDefault(Return(firstList.get()));
    ON_CALL(second, getHyphenationDictionary()).WillByDefault(Return(secondList.get()));
    const char *names[] = {HyphenationSystem::getDictionaryForLanguage(5, nullptr),
                           HyphenationSystem::getDictionaryForLanguage(27, nullptr),
                           HyphenationSystem::getDictionaryForLanguage(50, nullptr)};
    // Atomic because both workers add to it; the check itself waits until the threads are joined.
    std::atomic<int> wrong{0};
    std::atomic<bool> done{false};
    auto work = [&](quor::IDocument *document, const std::string &english, const std::string &french) {
        for (int round = 0; round < 60; ++round) {
            HyphenatorRef en = system->getHyphenator(names[0], document);
            if (hyphenated(en, "hyphenation") != english) ++wrong;
            HyphenatorRef fr = system->getHyphenator(names[1], document);
            const std::string word = "bibliothèque";
            std::unique_ptr<HyphenationMarks> marks = fr.hyphenate(word.data(), static_cast<int32_t>(word.size()));
            // "bibliothèque" has 12 characters in 13 bytes, and marks go by character. The break
            // is expected after the given prefix: "bib" looks at index 2, "biblio" at index 5.
            if (!marks || marks->count != 12 || (marks->marks[french.size() - 1] & 1) == 0) ++wrong;
            // Cycling through the names brings in the third dictionary every third round. Without
            // it at most two would be loaded and the trimmer would have nothing to drop.
            system->getHyphenator(names[round % 3], document);
        }
    };
    std::thread trimmer([&] {
        while (!done) {
            system->releaseMemory();
            system->getMemoryUsage(nullptr, nullptr);
            system->getCacheKey();
            std::this_thread::yield();
        }
    });
    std::thread a(work, &first, "hyphena-tion", "bib");
    std::thread b(work, &second, "hyphenat-ion", "biblio");
    a.join();
    b.join();
    // Set after both workers are joined, so trimming covers their whole run, and before joining
    // the trimmer, which would otherwise loop forever.
    done = true;
    trimmer.join();
    EXPECT_EQ(wrong.load(), 0);
}

// Counts the system's loads by name and the threads they ran on; a load of the gated name
// waits until the gate opens.
struct CountingLoader {
    // Guards loads and threads, which the worker and the test's thread both touch.
    std::mutex lock;
    std::map<std::string, int> loads;
    std::map<std::string, std::thread::id> threads;
    // Fulfilled by the first load of whatever name, so a test can wait until the worker has begun.
    std::promise<void> started;
    std::promise<void> gate;
    // Shared, so that more than one load could wait on it. It is initialised from gate and must
    // stay declared after it.
    std::shared_future<void> opened = gate.get_future().share();
    // Read by the loads without the lock, so it has to be set before the first one can start.
    std::string gated;

    // The function returned captures this, so the struct must stay in place while a load may still
    // call it.
    HyphenationSystem::Loader loader()
    {
        return [this](const char *name) {
            bool first = false;
            {
                // Held for the bookkeeping alone. If it were kept while waiting at the gate, a
                // second load on another thread would block here and the test could not go on to
                // open the gate.
                std::lock_guard<std::mutex> hold(lock);
                first = loads.empty();
                ++loads[name ? name : ""];
                threads[name ? name : ""] = std::this_thread::get_id();
            }
            // A promise can be fulfilled once and throws the second time, hence the check for the
            // first load.
            if (first) started.set_value();
            if (name && gated == name) opened.wait();
            return HyphenationSystem::loadDictionary(name);
        };
    }
    int count(const char *name)
    {
        std::lock_guard<std::mutex> hold(lock);
        // Looks before indexing, since operator[] would insert an entry and loads.empty() could no
        // longer recognise the first load.
        return loads.count(name) ? loads[name] : 0;
    }
};

TEST_F(HyphenationSystemTest, ADictionaryAskedAheadLoadsOnceOnTheWorkerAndIsJoined)
{
    CountingLoader counting;
    system->setLoaderForTesting(counting.loader());
    // Nothing loads before it is asked for.
    EXPECT_EQ(system->getLoadedCount(), 0u);
    const char *de = HyphenationSystem::getDictionaryForLanguage(9, nullptr);
    // Asking twice must merge into one load, and the null name must add no dictionary; the counts
    // at the end check both.
    system->preload(de);
    system->preload(de);
    system->preload(nullptr);
    // Waiting until the load has begun makes sure that the worker has it; otherwise the request
    // below could take it over. The time limit turns a load that does not start into a failure
    // instead of a hang.
    ASSERT_EQ(counting.started.get_future().wait_for(std::chrono::seconds(60)), std::future_status::ready);
    HyphenatorRef ref = system->getHyphenator(de, nullptr);
    ASSERT_TRUE(ref);
    ASSERT_TRUE(ref.hyphenator->hasDictionary());
    EXPECT_NE(hyphenated(ref, "silbentrennung"), "silbentrennung");
    EXPECT_EQ(system->getHyphenator(de, nullptr).hyphenator, ref.hyphenator);
    // Asked ahead once more when already loaded, which must not load again.
    system->preload(de);
    EXPECT_EQ(counting.count(de), 1);
    EXPECT_NE(counting.threads[de], std::this_thread::get_id());
    EXPECT_EQ(system->getLoadedCount(), 1u);
}

TEST_F(HyphenationSystemTest, ALoadAskedAheadButNotBegunIsTakenOverByItsFirstUser)
{
    CountingLoader counting;
    const char *fr = HyphenationSystem::getDictionaryForLanguage(27, nullptr);
    const char *de = HyphenationSystem::getDictionaryForLanguage(9, nullptr);
    // Set before the loader is installed and French is asked for first, so that the worker stops
    // at the gate with German still queued behind it.
    counting.gated = fr;
    system->setLoaderForTesting(counting.loader());
    system->preload(fr);
    system->preload(de);
    // The worker is held in the French load: the German one is done by who asks for it.
    ASSERT_EQ(counting.started.get_future().wait_for(std::chrono::seconds(60)), std::future_status::ready);
    HyphenatorRef german = system->getHyphenator(de, nullptr);
    ASSERT_TRUE(german);
    EXPECT_NE(hyphenated(german, "silbentrennung"), "silbentrennung");
    // The load ran on the test's own thread: the request did not wait for the blocked worker.
    EXPECT_EQ(counting.threads[de], std::this_thread::get_id());
    // Needs a thread of its own, because the French load has begun and its user waits for it,
    // while this thread still has to open the gate.
    std::future<HyphenatorRef> french =
        std::async(std::launch::async, [&] { return system->getHyphenator(fr, nullptr); });
    counting.gate.set_value();
    HyphenatorRef joined = french.get();
    ASSERT_TRUE(joined);
    EXPECT_TRUE(joined.hyphenator->hasDictionary());
    EXPECT_EQ(system->getHyphenator(fr, nullptr).hyphenator, joined.hyphenator);
    // One load for each name: the French request joined the worker's load whether it arrived
    // before or after the gate opened.
    EXPECT_EQ(counting.count(fr), 1);
    EXPECT_EQ(counting.count(de), 1);
    EXPECT_EQ(system->getLoadedCount(), 2u);
}

}  // namespace
