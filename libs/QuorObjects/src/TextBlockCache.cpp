/*
 * Builds text blocks from object streams and keeps the latest ones by block id, so a caller can
 * look one up before paying for another load. Lookups share m_lock and an insertion takes it
 * alone; loading parses with no lock held, so readers do not wait for it.
 */
#include "TextBlockCache.h"

#include <mutex>

#include <boost/thread/shared_lock_guard.hpp>

#include "SimpleIStream.h"
#include "TextBlockCreator.h"

namespace quorsdk {

SharedPtr<__TextBlock> TextBlockCache::findTextBlock(int32_t blockId) const
{
    boost::shared_lock_guard<boost::shared_mutex> shared(m_lock);
    for (const auto &entry : m_entries) {
        if (entry.first == blockId)
            return entry.second;
    }
    return SharedPtr<__TextBlock>();
}

SharedPtr<__TextBlock> TextBlockCache::loadTextBlock(IDigitalBook *book, int32_t blockId,
                                                     const SharedPtr<IObjectStream> &entity)
{
    SharedPtr<__ISimpleIStream> stream;
    if (!entity || entity->getStream(stream) != 0 || !stream)
        return SharedPtr<__TextBlock>();
    SharedPtr<__TextBlock> block;
    TextBlockCreator creator(book);
    if (creator.create(stream, block) != 0 || !block)
        return SharedPtr<__TextBlock>();
    insertTextBlock(blockId, block);
    return block;
}

void TextBlockCache::insertTextBlock(int32_t blockId, const SharedPtr<__TextBlock> &block)
{
    // Trimming to one entry before appending caps the list at two: with blocks 1 and 2 held,
    // inserting 3 drops 1, the oldest insertion.
    std::lock_guard<boost::shared_mutex> exclusive(m_lock);
    while (m_entries.size() > 1) m_entries.erase(m_entries.begin());
    m_entries.emplace_back(blockId, block);
}

std::size_t TextBlockCache::size() const
{
    boost::shared_lock_guard<boost::shared_mutex> shared(m_lock);
    return m_entries.size();
}

}  // namespace quorsdk
