// A view's table of laid-out sections: each entry keeps a section's render section and the
// first page state set of its chain, and with it all of the section's pages. It finds the
// page of a position, lays sections out on demand through the view's loader, and trims
// itself to the sections near the one on screen (and the one inserted last).
#ifndef QUOR_RENDER_STRUCTURE_SECTIONPAGECACHE_H
#define QUOR_RENDER_STRUCTURE_SECTIONPAGECACHE_H

#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <vector>

#include "Position.h"
#include "render/resource/Proxy.h"
#include "render/structure/PageSetOwner.h"

namespace quor {

class __RenderDocSection;
class PageObjectBase;

class SectionPageCache : public Proxy {
public:
    struct Entry {
        std::shared_ptr<__RenderDocSection> section;  // empty: the entry is dead
        int32_t sectionId = 0;
        std::shared_ptr<PageObjectBase> firstPage;

        Entry() {}
        Entry(std::shared_ptr<__RenderDocSection> s, int32_t id, std::shared_ptr<PageObjectBase> first)
            : section(std::move(s)), sectionId(id), firstPage(std::move(first))
        {
        }
        void clear()
        {
            section.reset();
            sectionId = 0;
            firstPage.reset();
        }
        bool isDead() const { return !section; }
    };

    // The fingerprint is taken from the owner's settings (0 without an owner or settings).
    explicit SectionPageCache(PageSetOwner *owner);
    ~SectionPageCache() override;
    // Made and entered into the cache manager.
    static std::shared_ptr<SectionPageCache> create(PageSetOwner *owner);

    // 0.5: before every image and texture.
    float getCacheKey() override { return 0.5f; }
    // 40 per entry (cleared ones included) as memory, 0 as texture; always true.
    bool getMemoryUsage(uint64_t *memoryBytes, uint64_t *textureBytes) override;
    // Clears the entries more than 2 sections (3 with more than 10 entries) away from the
    // one on screen, except the last inserted, and removes the dead ones.
    void releaseMemory() override;

    std::shared_ptr<PageObjectBase> findPage(const quorsdk::Position &position);
    // Id 0 answers empty.
    std::shared_ptr<__RenderDocSection> getSection(int32_t sectionId, bool layoutIfMissing);
    // Lays the first page out when the section has none cached.
    std::shared_ptr<PageObjectBase> getFirstPage(const std::shared_ptr<__RenderDocSection> &section);
    bool removeSection(int32_t sectionId);
    // With settings: clears every entry and takes their fingerprint; without: erases all.
    void resetForSettings(const std::shared_ptr<Settings> &settings);
    void releasePageResources();
    // Appends the entry unless a live one has its id; gives its sets the owner; trims.
    void insert(const Entry &entry);
    void attachDecorationsAll();
    void updatePageImagesAll();

    uint64_t getSettingsFingerprint();
    int32_t getLastInsertedId();
    PageSetOwner *getOwner() const { return m_owner; }
    size_t size();

    static uint64_t computeSettingsFingerprint(const Settings *settings);

private:
    // Under the lock: the first entry with the id, or null.
    Entry *findEntry(int32_t sectionId);
    // Under the lock; the chains of the entries it clears go to dropped, to be freed once
    // the lock is released.
    void trim(std::vector<std::shared_ptr<PageObjectBase>> &dropped);

    std::deque<Entry> m_entries;  // oldest first
    uint64_t m_settingsFingerprint = 0;
    int32_t m_lastInsertedId = 0;
    PageSetOwner *m_owner;
    std::recursive_mutex m_cacheLock;
};

}  // namespace quor

#endif
