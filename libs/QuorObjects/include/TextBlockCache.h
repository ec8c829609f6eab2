// The text blocks a book content read last: at most two, oldest first, shared between
// threads under a readers-writer lock. A block handed out stays valid after its entry goes.
#ifndef QUORSDK_TEXTBLOCKCACHE_H
#define QUORSDK_TEXTBLOCKCACHE_H

#include <cstdint>
#include <utility>

#include <boost/thread/shared_mutex.hpp>

#include "IObjectStream.h"
#include "Paragraph.h"
#include "SDKExport.h"
#include "SDKMemory.h"
#include "SharedPtr.h"

namespace quorsdk {

class IDigitalBook;

class QUORSDK_API TextBlockCache {
public:
    QUORSDK_DECLARE_ALLOCATION
    // The oldest cached block of that id; empty when none is cached.
    SharedPtr<__TextBlock> findTextBlock(int32_t blockId) const;
    // Parses the content entity (outside the lock) and caches the block; empty when the parse
    // fails or makes nothing, and then nothing is cached.
    SharedPtr<__TextBlock> loadTextBlock(IDigitalBook *book, int32_t blockId, const SharedPtr<IObjectStream> &entity);
    // Appends the block, keeping only the newest entry before it.
    void insertTextBlock(int32_t blockId, const SharedPtr<__TextBlock> &block);
    std::size_t size() const;

private:
    Vector<std::pair<int32_t, SharedPtr<__TextBlock>>> m_entries;
    mutable boost::shared_mutex m_lock;
};

}  // namespace quorsdk

#endif
