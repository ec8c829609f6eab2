// The process's hyphenation dictionaries: a language's dictionary name from a fixed table
// (remembered per language and country), one hyphenator per name loaded on first use from
// the shared resource bundles, and the trimming of what is loaded when the cache manager
// asks. Hyphenators are shared: a trim never frees one that a caller still holds. The
// system's lock guards the hyphenators, the loads under way and the current name, the memo
// has its own lock. A dictionary can be loaded ahead on the system's worker; whoever asks
// for it meanwhile waits for that load (or takes it over when it has not started).
#ifndef QUOR_RENDER_TEXT_HYPHEN_HYPHENATIONSYSTEM_H
#define QUOR_RENDER_TEXT_HYPHEN_HYPHENATIONSYSTEM_H

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <future>
#include <map>
#include <memory>
#include <mutex>
#include <thread>

#include "render/resource/Proxy.h"
#include "render/text/hyphen/Hyphenator.h"

namespace quor {

class IDocument;

// A hyphenator with the exception dictionary of the document it was asked for; the
// exceptions belong to the document and live as long as it.
struct HyphenatorRef {
    std::shared_ptr<const PatternHyphenator> hyphenator;
    const PatternHyphenator *exceptions = nullptr;

    explicit operator bool() const { return hyphenator != nullptr; }
    std::unique_ptr<HyphenationMarks> hyphenate(const char *word, int32_t length) const
    {
        return hyphenator ? hyphenator->hyphenate(word, length, exceptions) : nullptr;
    }
    std::unique_ptr<HyphenationMarks> hyphenateWord(const CharRecord *&start, const CharRecord *end,
                                                    int32_t mode) const
    {
        return PatternHyphenator::hyphenateWord(hyphenator.get(), exceptions, start, end, mode);
    }
};

class HyphenationSystem : public Proxy {
public:
    typedef std::function<std::shared_ptr<PatternHyphenator>(const char *)> Loader;

    HyphenationSystem() = default;
    HyphenationSystem(const HyphenationSystem &) = delete;
    HyphenationSystem &operator=(const HyphenationSystem &) = delete;
    // Waits for the load the worker is in, if any; loads not started are dropped.
    ~HyphenationSystem() override;

    // Creates the system and enters it with the cache manager; shutdown destroys it.
    static void initialize();
    static void shutdown();
    // The system; null outside initialize and shutdown.
    static std::shared_ptr<HyphenationSystem> getInstance();

    // The dictionary name of the language (null: none), one of the table's own strings.
    // An empty country is none. Each (language, country) is looked up once.
    static const char *getDictionaryForLanguage(int32_t language, const char *country);
    // The number of (language, country) pairs remembered.
    static size_t getMemoCount();

    // The hyphenator of the name (loaded on first use; a null name gives one that
    // hyphenates nothing), with the document's exception dictionary. Before any name was
    // asked for, with a null name, the document's exception hyphenator itself.
    HyphenatorRef getHyphenator(const char *name, IDocument *document);
    // A hyphenator of the bundles' dictionary of the name: compiled under "res/bin",
    // otherwise a text dictionary of that very name; without a dictionary when neither
    // reads.
    static std::shared_ptr<PatternHyphenator> loadDictionary(const char *name);
    // Starts loading the name's dictionary on the system's worker, unless it is loaded or
    // being loaded already (a null name: nothing).
    void preload(const char *name);
    // The system's loads go through the loader (null: loadDictionary again).
    void setLoaderForTesting(Loader loader);

    // The cache key is the priority: 0 with nothing loaded, 1000 with one hyphenator,
    // 1 with more.
    float getCacheKey() override;
    bool getMemoryUsage(uint64_t *memoryBytes, uint64_t *textureBytes) override;
    // With more than two hyphenators loaded, drops all but the current one.
    void releaseMemory() override;
    size_t getLoadedCount();

private:
    // A load asked for ahead: started by the worker or by the first who needs it.
    struct PendingLoad {
        std::promise<std::shared_ptr<PatternHyphenator>> promise;
        std::shared_future<std::shared_ptr<PatternHyphenator>> result = promise.get_future().share();
        bool started = false;
    };

    // Loads outside the lock, enters the hyphenator and ends the pending load.
    void runLoad(const char *name, const std::shared_ptr<PendingLoad> &load);
    void work();

    std::mutex m_lock;
    std::map<const char *, std::shared_ptr<PatternHyphenator>> m_hyphenators;
    std::map<const char *, std::shared_ptr<PendingLoad>> m_loads;
    std::deque<const char *> m_queue;
    std::condition_variable m_queued;
    std::thread m_worker;
    bool m_stopping = false;
    Loader m_loader;
    const char *m_currentName = nullptr;
    std::shared_ptr<PatternHyphenator> m_current;
};

}  // namespace quor

#endif
