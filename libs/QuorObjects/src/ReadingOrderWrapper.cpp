/*
 * Keeps the ordered section ids of one reading order, answers navigation queries on them, and
 * writes them out as Ion. Queries on the list take the lock shared, while insertion and removal
 * take it exclusively. The navigation methods use 0 to mean that there is no such section, whereas
 * indexOfSection uses -1.
 */
#include "ReadingOrderWrapper.h"

#include <mutex>
#include <new>
#include <shared_mutex>

#include "IDigitalBook.h"
#include "IIonWriter.h"
#include "SDKResult.h"

namespace quorsdk {

ReadingOrderWrapper::ReadingOrderWrapper(SymbolID name, const ImmutableString &title, const SectionIdVector &sections,
                                         IDigitalBook *book)
    : m_title(title), m_sections(sections), m_name(name), m_book(book)
{
}

ReadingOrderWrapper::~ReadingOrderWrapper() {}

int ReadingOrderWrapper::getTitle(ImmutableString &out)
{
    out = m_title;
    return 0;
}

int32_t ReadingOrderWrapper::getSectionCount()
{
    std::shared_lock<boost::shared_mutex> lock(m_lock);
    return static_cast<int32_t>(m_sections.size());
}

int32_t ReadingOrderWrapper::getFirstSection()
{
    std::shared_lock<boost::shared_mutex> lock(m_lock);
    return m_sections.empty() ? 0 : m_sections.front();
}

int32_t ReadingOrderWrapper::getNextSection(int32_t sectionId)
{
    std::shared_lock<boost::shared_mutex> lock(m_lock);
    // Uses the first match, while getPreviousSection uses the last. With {4, 9, 4}, the section
    // after 4 is 9, and the one before 4 is also 9. An unknown id and the final section both give
    // 0.
    for (std::size_t i = 0; i < m_sections.size(); ++i)
        if (m_sections[i] == sectionId) return i + 1 < m_sections.size() ? m_sections[i + 1] : 0;
    return 0;
}

int32_t ReadingOrderWrapper::getPreviousSection(int32_t sectionId)
{
    std::shared_lock<boost::shared_mutex> lock(m_lock);
    // The test runs before the decrement, so the unsigned counter visits index 0 and then stops
    // the loop without being used after wrapping.
    for (std::size_t i = m_sections.size(); i-- > 0;)
        if (m_sections[i] == sectionId) return i > 0 ? m_sections[i - 1] : 0;
    return 0;
}

int32_t ReadingOrderWrapper::getSectionAt(int32_t index)
{
    std::shared_lock<boost::shared_mutex> lock(m_lock);
    if (index < 0 || static_cast<std::size_t>(index) >= m_sections.size()) return 0;
    return m_sections[static_cast<std::size_t>(index)];
}

int32_t ReadingOrderWrapper::indexOfSection(int32_t sectionId)
{
    std::shared_lock<boost::shared_mutex> lock(m_lock);
    for (std::size_t i = 0; i < m_sections.size(); ++i)
        if (m_sections[i] == sectionId) return static_cast<int32_t>(i);
    // 0 is a valid index, so a miss needs a value outside the range.
    return -1;
}

SectionIdVector *ReadingOrderWrapper::getSections()
{
    // Points at the live member, not a copy, so changes made through it show up in the other
    // methods.
    return &m_sections;
}

int ReadingOrderWrapper::insertSection(int32_t sectionId, int32_t index)
{
    std::unique_lock<boost::shared_mutex> lock(m_lock);
    try {
        // A negative index, or one at or past the end, appends. The test also keeps the iterator
        // arithmetic below in range.
        if (index < 0 || static_cast<std::size_t>(index) >= m_sections.size())
            m_sections.push_back(sectionId);
        else
            m_sections.insert(m_sections.begin() + index, sectionId);
    } catch (const std::bad_alloc &) {
        return 17;
    }
    return 0;
}

int ReadingOrderWrapper::removeSection(int32_t sectionId)
{
    std::unique_lock<boost::shared_mutex> lock(m_lock);
    for (auto it = m_sections.begin(); it != m_sections.end(); ++it) {
        if (*it == sectionId) {
            // Removes the first match and returns at once, because erase invalidates the iterator;
            // later duplicates stay.
            m_sections.erase(it);
            return 0;
        }
    }
    return kResultNotFound;
}

int ReadingOrderWrapper::writeIon(const SharedPtr<IIonWriter> &writer)
{
    if (!writer) return 20;
    int rc = writer->startContainer(0, tid_STRUCT);
    if (rc != 0) return rc;
    IStringTable *strings = m_book ? m_book->getStringTable() : m_title.table();
    // The title is written only if it is interned in the table chosen above and has a nonzero id.
    // Without a book, the title's own table is used, so the comparison holds by itself.
    if (m_title.table() && m_title.table() == strings && m_title.id() != 0) {
        rc = writer->writeString(kSym_title, m_title.c_str(), m_title.length());
        if (rc != 0) return rc;
    }
    if (m_name != 0 && (rc = writer->writeSymbol(kSym_reading_order_name, m_name)) != 0) return rc;
    if ((rc = writer->startContainer(kSym_sections, tid_LIST)) != 0) return rc;
    {
        // Held just while the ids are written; the scope also releases it when a write error
        // returns early.
        std::shared_lock<boost::shared_mutex> lock(m_lock);
        for (int32_t section : m_sections)
            if ((rc = writer->writeSymbol(0, section)) != 0) return rc;
    }
    // This closes the sections list; the final call closes the outer struct.
    if ((rc = writer->finishContainer()) != 0) return rc;
    return writer->finishContainer();
}

}  // namespace quorsdk
