// One reading order of a book: name, title and section ids, edited under its own lock and
// written as an Ion struct.
#ifndef QUORSDK_READINGORDERWRAPPER_H
#define QUORSDK_READINGORDERWRAPPER_H

#include <boost/thread/shared_mutex.hpp>

#include "IReadingOrder.h"
#include "SharedPtr.h"

namespace quorsdk {

class IDigitalBook;
class IIonWriter;

class QUORSDK_API ReadingOrderWrapper : public IReadingOrder {
public:
    // Copies the title and the ids; the book is not owned. Name 0: no name.
    ReadingOrderWrapper(SymbolID name, const ImmutableString &title, const SectionIdVector &sections,
                        IDigitalBook *book);
    ~ReadingOrderWrapper() override;
    ReadingOrderWrapper(const ReadingOrderWrapper &) = delete;
    ReadingOrderWrapper &operator=(const ReadingOrderWrapper &) = delete;

    int getTitle(ImmutableString &out) override;
    int32_t getSectionCount() override;
    int32_t getFirstSection() override;
    int32_t getNextSection(int32_t sectionId) override;
    int32_t getPreviousSection(int32_t sectionId) override;
    int32_t getSectionAt(int32_t index) override;
    int32_t indexOfSection(int32_t sectionId) override;
    SectionIdVector *getSections() override;
    int insertSection(int32_t sectionId, int32_t index) override;
    int removeSection(int32_t sectionId) override;

    // A struct of title (when it is a string of the book's table), reading_order_name (when
    // named) and the sections list, in the writer's current container: 0 or the writer's
    // first failure.
    virtual int writeIon(const SharedPtr<IIonWriter> &writer);

    SymbolID getName() const { return m_name; }

private:
    ImmutableString m_title;
    SectionIdVector m_sections;
    SymbolID m_name;
    boost::shared_mutex m_lock;
    IDigitalBook *m_book;
};

}  // namespace quorsdk

#endif
