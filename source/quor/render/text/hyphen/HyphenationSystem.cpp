/*
 * Finds the dictionary name for a language and turns a name into a shared hyphenator, paired with
 * the asking document's exceptions. A preloaded name waits in m_loads until the worker or a caller
 * runs it, then moves to m_hyphenators; any other name is loaded directly by the caller who needs
 * it. The last name asked for stays in m_currentName and m_current, so repeated requests skip the
 * maps. getInstance gives a system only between initialize and shutdown, while the name lookup
 * works without one.
 */
#include "render/text/hyphen/HyphenationSystem.h"

#include <hyphen.h>

#include <algorithm>
#include <cstring>
#include <string>

#include "SimpleIStream.h"
#include "interface/Document.h"
#include "render/container/HyphenDictionary.h"
#include "render/container/SharedResources.h"

namespace quor {
namespace {

struct DictionaryEntry {
    int32_t language;
    char country[4];
    const char *name;
};

// Sorted by language id; one row per language.
const DictionaryEntry kDictionaries[] = {
    {5, "", "hyph_en"},  {9, "", "hyph_de"},  {12, "", "hyph_it"}, {16, "", "hyph_pt"},
    {17, "", "hyph_es"}, {27, "", "hyph_fr"}, {50, "", "hyph_ru"},
};

// A null name is remembered as well, so a language without a dictionary is not searched for again.
struct MemoEntry {
    const char *name;
    char country[4];
};

std::mutex &memoLock()
{
    static std::mutex lock;
    return lock;
}

// Under memoLock.
std::multimap<int32_t, MemoEntry> &memo()
{
    static std::multimap<int32_t, MemoEntry> entries;
    return entries;
}

std::mutex &instanceLock()
{
    static std::mutex lock;
    return lock;
}

// Under instanceLock.
std::shared_ptr<HyphenationSystem> &instance()
{
    static std::shared_ptr<HyphenationSystem> system;
    return system;
}

}  // namespace

void HyphenationSystem::initialize()
{
    // Built before the lock is taken; if a system already exists, this one is simply dropped on
    // return.
    std::shared_ptr<HyphenationSystem> system = std::make_shared<HyphenationSystem>();
    {
        std::lock_guard<std::mutex> hold(instanceLock());
        if (instance()) return;
        instance() = system;
    }
    services().resources->addProxy(system);
}

void HyphenationSystem::shutdown()
{
    // Declared before the guard, so it is destroyed after the guard: when this is the last
    // reference, the destructor joins the worker with instanceLock already free.
    std::shared_ptr<HyphenationSystem> released;
    std::lock_guard<std::mutex> hold(instanceLock());
    released.swap(instance());
}

std::shared_ptr<HyphenationSystem> HyphenationSystem::getInstance()
{
    std::lock_guard<std::mutex> hold(instanceLock());
    return instance();
}

const char *HyphenationSystem::getDictionaryForLanguage(int32_t language, const char *country)
{
    // Zero-filled and copied one byte short, so the key always ends in NUL; "ABCD" is remembered
    // as "ABC". A null country gives the same key as an empty one.
    char key[4] = {};
    if (country) std::strncpy(key, country, sizeof key - 1);
    std::lock_guard<std::mutex> hold(memoLock());
    auto range = memo().equal_range(language);
    for (auto it = range.first; it != range.second; ++it)
        if (std::strcmp(it->second.country, key) == 0) return it->second.name;
    const DictionaryEntry *end = kDictionaries + sizeof kDictionaries / sizeof kDictionaries[0];
    // The binary search relies on the table's order. It yields the first row not below the id, so
    // 10 lands on the row for 12 and the equality test below turns that into null.
    const DictionaryEntry *row = std::lower_bound(
        kDictionaries, end, language, [](const DictionaryEntry &e, int32_t id) { return e.language < id; });
    const char *name = row != end && row->language == language ? row->name : nullptr;
    MemoEntry entry;
    entry.name = name;
    std::memcpy(entry.country, key, sizeof key);
    memo().emplace(language, entry);
    return name;
}

size_t HyphenationSystem::getMemoCount()
{
    std::lock_guard<std::mutex> hold(memoLock());
    return memo().size();
}

HyphenationSystem::~HyphenationSystem()
{
    {
        // Set under the lock so that the worker cannot test the flag, miss the notification and
        // then sleep for good.
        std::lock_guard<std::mutex> hold(m_lock);
        m_stopping = true;
    }
    m_queued.notify_all();
    if (m_worker.joinable()) m_worker.join();
}

HyphenatorRef HyphenationSystem::getHyphenator(const char *name, IDocument *document)
{
    // The document's dictionary is built outside the system's lock: it takes its own.
    const PatternHyphenator *exceptions =
        document ? dynamic_cast<const PatternHyphenator *>(document->getHyphenationDictionary()) : nullptr;
    HyphenatorRef ref;
    std::unique_lock<std::mutex> hold(m_lock);
    // Names are compared and keyed by address, not by text: equal strings at two addresses count
    // as two dictionaries. The pointer is also kept, so the string must outlive the system.
    if (name != m_currentName) {
        auto found = m_hyphenators.find(name);
        if (found == m_hyphenators.end()) {
            auto pending = m_loads.find(name);
            if (pending != m_loads.end()) {
                // Joins the load asked for ahead, or does it here when the worker has not begun it.
                std::shared_ptr<PendingLoad> load = pending->second;
                // Claiming the load under the lock ensures that one thread runs it. The lock is
                // then released because runLoad takes it itself, and the local shared_ptr keeps
                // the load alive after runLoad erases it from m_loads.
                bool mine = !load->started;
                load->started = true;
                hold.unlock();
                if (mine) runLoad(name, load);
                std::shared_ptr<PatternHyphenator> loaded = load->result.get();
                hold.lock();
                // A trim may have removed the entry while the lock was free; emplace puts it back,
                // or keeps the one that is there.
                found = m_hyphenators.emplace(name, loaded).first;
            } else {
                // Runs with m_lock held, so the loader must not call back into the system. If it
                // throws, the current name and hyphenator stay unchanged.
                Loader loader = m_loader;
                found = m_hyphenators.emplace(name, loader ? loader(name) : loadDictionary(name)).first;
            }
        }
        m_currentName = name;
        m_current = found->second;
    }
    if (!m_current) {
        // Borrowed: the document owns it.
        if (exceptions) ref.hyphenator = std::shared_ptr<const PatternHyphenator>(std::shared_ptr<void>(), exceptions);
        return ref;
    }
    ref.hyphenator = m_current;
    ref.exceptions = exceptions;
    return ref;
}

void HyphenationSystem::preload(const char *name)
{
    if (!name) return;
    {
        std::lock_guard<std::mutex> hold(m_lock);
        if (m_stopping || m_hyphenators.count(name) || m_loads.count(name)) return;
        m_loads.emplace(name, std::make_shared<PendingLoad>());
        m_queue.push_back(name);
        if (!m_worker.joinable()) m_worker = std::thread([this] { work(); });
    }
    m_queued.notify_one();
}

void HyphenationSystem::setLoaderForTesting(Loader loader)
{
    std::lock_guard<std::mutex> hold(m_lock);
    m_loader = std::move(loader);
}

void HyphenationSystem::runLoad(const char *name, const std::shared_ptr<PendingLoad> &load)
{
    Loader loader;
    {
        std::lock_guard<std::mutex> hold(m_lock);
        loader = m_loader;
    }
    std::shared_ptr<PatternHyphenator> loaded;
    try {
        loaded = loader ? loader(name) : loadDictionary(name);
    } catch (...) {
        {
            // Forgetting the load first lets a later request try again; those already waiting get
            // the exception from the future.
            std::lock_guard<std::mutex> hold(m_lock);
            m_loads.erase(name);
        }
        load->promise.set_exception(std::current_exception());
        return;
    }
    {
        // The hyphenator is entered and the load erased in one step, so no thread finds the name
        // in neither map and loads it twice.
        std::lock_guard<std::mutex> hold(m_lock);
        m_hyphenators.emplace(name, loaded);
        m_loads.erase(name);
    }
    load->promise.set_value(loaded);
}

void HyphenationSystem::work()
{
    std::unique_lock<std::mutex> hold(m_lock);
    for (;;) {
        m_queued.wait(hold, [this] { return m_stopping || !m_queue.empty(); });
        if (m_stopping) return;
        const char *name = m_queue.front();
        m_queue.pop_front();
        auto pending = m_loads.find(name);
        // A queue entry can be stale: a caller that took the load over leaves the name queued.
        if (pending == m_loads.end() || pending->second->started) continue;
        std::shared_ptr<PendingLoad> load = pending->second;
        load->started = true;
        hold.unlock();
        runLoad(name, load);
        hold.lock();
    }
}

std::shared_ptr<PatternHyphenator> HyphenationSystem::loadDictionary(const char *name)
{
    HyphenDict *dictionary = nullptr;
    if (name) {
        quorsdk::SharedPtr<quorsdk::__ISimpleIStream> stream = openHyphenationDictionary(name);
        if (stream) {
            dictionary = readHyphenDictionary(stream.get());
        } else {
            // The text form is tried only when the first stream does not open. If nothing is read,
            // the hyphenator without a dictionary is still stored under its name like any other.
            stream = openSharedResource(nullptr, nullptr, name);
            if (stream) {
                StreamLineSource lines(stream.get());
                dictionary = parseHyphenDictionary(lines);
            }
        }
    }
    return std::make_shared<PatternHyphenator>(dictionary);
}

float HyphenationSystem::getCacheKey()
{
    std::lock_guard<std::mutex> hold(m_lock);
    if (m_hyphenators.empty()) return 0.0f;
    return m_hyphenators.size() == 1 ? 1000.0f : 1.0f;
}

bool HyphenationSystem::getMemoryUsage(uint64_t *memoryBytes, uint64_t *textureBytes)
{
    std::lock_guard<std::mutex> hold(m_lock);
    // A flat figure per hyphenator, not a measurement: three loaded report 3000 bytes.
    if (memoryBytes) *memoryBytes = 1000u * m_hyphenators.size();
    if (textureBytes) *textureBytes = 0;
    return !m_hyphenators.empty();
}

void HyphenationSystem::releaseMemory()
{
    // Outlives the guard, so the dropped dictionaries are freed after m_lock is released.
    std::map<const char *, std::shared_ptr<PatternHyphenator>> released;
    std::lock_guard<std::mutex> hold(m_lock);
    if (m_hyphenators.size() <= 2) return;
    released.swap(m_hyphenators);
    m_hyphenators.emplace(m_currentName, m_current);
}

size_t HyphenationSystem::getLoadedCount()
{
    std::lock_guard<std::mutex> hold(m_lock);
    return m_hyphenators.size();
}

}  // namespace quor
