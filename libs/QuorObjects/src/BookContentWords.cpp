// The book content's word iterators, the section lookup its content iterators use, and its
// anchors.
#include "BookContent.h"
#include "BookPositionInfo.h"
#include "DocumentWordIterator.h"
#include "ICUWordIterator.h"
#include "IDigitalBook.h"

namespace quorsdk {

int BookContent::createWordIterator(SharedPtr<IReadingOrder> order, SharedPtr<IWordIterator> &out, int32_t flags)
{
    return createDocumentWordIterator(m_book, order, flags, out);
}

// Works on a local iterator and sets out only after the structure is in place, so a failed call
// leaves the caller's pointer as it was. A creation error is reported ahead of the 1 for a null
// structure.
int BookContent::createStructureWordIterator(const SharedPtr<IStructure> &structure, int32_t flags,
                                             SharedPtr<IWordIterator> &out)
{
    SharedPtr<ICUWordIterator> made;
    int rc = createICUWordIterator(m_book, flags, made);
    if (rc != 0)
        return rc;
    if (!structure)
        return 1;
    made->setStructure(structure, true, SharedPtr<Word>());
    out = made;
    return 0;
}

// A missing book gives 1, a failed position info lookup gives its own code, and only after both
// does a null out give 2.
int BookContent::getAnchor(uint32_t anchorId, AnchorRecord *out)
{
    if (!m_book) return 1;
    SharedPtr<IBookPositionInfo> info;
    int rc = m_book->getBookPositionInfo(info);
    if (rc != 0) return rc;
    if (!out) return 2;
    return info->getAnchorRecord(anchorId, *out);
}

int BookContent::getSectionIdForPosition(int32_t &out, int32_t structureId, const PositionValue &value)
{
    (void)value;
    SharedPtr<IBookPositionInfo> info;
    if (!m_book || m_book->getBookPositionInfo(info) != 0 || !info)
        return 13;
    uint32_t section = 0;
    int rc = info->getSectionIdForElement(static_cast<uint32_t>(structureId), section);
    // The caller's value changes only on success. Otherwise the lookup's own code goes back, while
    // 13 covers a missing book or position info.
    if (rc == 0)
        out = static_cast<int32_t>(section);
    return rc;
}

}  // namespace quorsdk
