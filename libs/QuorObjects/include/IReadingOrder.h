// A reading order: the ordered section ids a reader walks from start to end. Section id 0
// stands for no section.
#ifndef QUORSDK_IREADINGORDER_H
#define QUORSDK_IREADINGORDER_H

#include <cstdint>

#include "SDKExport.h"
#include "SDKMemory.h"
#include "StringTable.h"
#include "UlxSymbols.h"

namespace quorsdk {

typedef Vector<int32_t> SectionIdVector;

class QUORSDK_API IReadingOrder {
public:
    QUORSDK_DECLARE_ALLOCATION
    virtual ~IReadingOrder() {}
    // The title (may be empty); 0.
    virtual int getTitle(ImmutableString &out) = 0;
    // Entries, duplicates counted.
    virtual int32_t getSectionCount() = 0;
    // 0 when empty.
    virtual int32_t getFirstSection() = 0;
    // The entry after the first occurrence; 0 when absent or last.
    virtual int32_t getNextSection(int32_t sectionId) = 0;
    // The entry before the last occurrence; 0 when absent or first.
    virtual int32_t getPreviousSection(int32_t sectionId) = 0;
    // 0 for an index out of range.
    virtual int32_t getSectionAt(int32_t index) = 0;
    // The first occurrence; -1 when absent.
    virtual int32_t indexOfSection(int32_t sectionId) = 0;
    // The list itself, read without the lock: not while another thread edits the order.
    virtual SectionIdVector *getSections() = 0;
    // Before the entry at the index; a negative index or one past the end appends. 0.
    virtual int insertSection(int32_t sectionId, int32_t index) = 0;
    // Removes the first occurrence: 0, or 13 when absent.
    virtual int removeSection(int32_t sectionId) = 0;
};

}  // namespace quorsdk

#endif
