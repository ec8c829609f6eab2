/*
 * Changes a book's reading order through operations that add, move or delete a section and can be
 * undone. Add and delete address the section by its id, while move takes two positions and looks
 * the id up. Move records whether it took effect, and delete records the old index and whether the
 * id was removed. For these two, execute has to come first, since undo and redo act on what it
 * recorded.
 */
#include "SectionOperations.h"

#include "IBookContent.h"
#include "IDigitalBook.h"
#include "SilqAssert.h"
#include "SilqDigitalBook.h"
#include "SilqSection.h"
#include "UlxObject.h"

namespace silq {

namespace {

const char kAddSource[] = "..\\..\\Source\\silq\\AddSectionOperation";
const char kMoveSource[] = "..\\..\\Source\\silq\\MoveSectionOperation";
const char kDeleteSource[] = "..\\..\\Source\\silq\\DeleteSectionOperation";

// The SDK object of the section, loading it when the section is of this model.
quorsdk::SharedPtr<quorsdk::IUlxObject> sdkSection(const quorsdk::SharedPtr<ISilqSection> &section)
{
    if (!section)
        return nullptr;
    if (SilqSection *own = dynamic_cast<SilqSection *>(section.get()))
        return own->getDocSection();
    ISilqObject &object = *section;
    return object.getUlxObject();
}

}  // namespace

AddSectionOperation::AddSectionOperation(const quorsdk::SharedPtr<quorsdk::IReadingOrder> &readingOrder,
                                         const quorsdk::SharedPtr<ISilqSection> &section, int32_t index)
    : fReadingOrder(readingOrder), section(section), index(index)
{
}

AddSectionOperation::~AddSectionOperation() {}

int32_t AddSectionOperation::execute()
{
    SILQ_ASSERT(fReadingOrder, kAddSource, "fReadingOrder != NULL");
    // An id of 0 counts as no section, as it does in MoveSectionOperation::move.
    if (!fReadingOrder || !section || section->getId() == 0)
        return 4;
    return fReadingOrder->insertSection(static_cast<int32_t>(section->getId()), index) != 0 ? 4 : 0;
}

int32_t AddSectionOperation::undo()
{
    if (!fReadingOrder || !section)
        return 4;
    return fReadingOrder->removeSection(static_cast<int32_t>(section->getId())) != 0 ? 4 : 0;
}

int32_t AddSectionOperation::redo() { return execute() != 0 ? 4 : 0; }

MoveSectionOperation::MoveSectionOperation(SilqDigitalBook *book,
                                           const quorsdk::SharedPtr<quorsdk::IReadingOrder> &readingOrder,
                                           int32_t from, int32_t to)
    : book(book), fReadingOrder(readingOrder), from(from), to(to), applied(false)
{
}

MoveSectionOperation::~MoveSectionOperation() {}

bool MoveSectionOperation::move(SilqDigitalBook *book, const quorsdk::SharedPtr<quorsdk::IReadingOrder> &readingOrder,
                                int32_t from, int32_t to)
{
    if (from < 0 || to < 0 || from == to)
        return false;
    quorsdk::SharedPtr<quorsdk::IDigitalBook> sdk = book ? book->getBook() : nullptr;
    SILQ_ASSERT(sdk && readingOrder, kMoveSource, "(book != NULL) && fReadingOrder");
    if (!sdk || !readingOrder)
        return false;
    quorsdk::SharedPtr<quorsdk::IBookContent> content;
    if (sdk->getBookContent(content) != 0 || !content)
        return false;
    int32_t count = readingOrder->getSectionCount();
    // from is the place of an existing section, but to is a gap counted before the removal, so it
    // may equal count and then means the end.
    if (from >= count || to > count)
        return false;
    int32_t id = readingOrder->getSectionAt(from);
    if (id == 0)
        return false;
    quorsdk::SharedPtr<quorsdk::IDocSection> section;
    // Looked up before the order is touched, so a section the book cannot supply leaves the order
    // as it was.
    if (content->getSection(section, static_cast<quorsdk::SymbolID>(id)) != 0)
        return false;
    if (readingOrder->removeSection(id) != 0)
        return false;
    // Taking the section out shifts the later ones down by one. Moving 1 to 3 inserts at 2; moving
    // 3 to 1 inserts at 1.
    int32_t target = to > from ? to - 1 : to;
    if (readingOrder->insertSection(id, target) != 0) {
        SILQ_ASSERT(false, kMoveSource, "quorsdk::QUORSDK_OK == result");
        // Put the section back where it was rather than lose it from the order.
        readingOrder->insertSection(id, from);
        return false;
    }
    if (section) {
        section->registerObject();
        section->markAsDirty();
    }
    return true;
}

int32_t MoveSectionOperation::execute()
{
    // A refused move is not reported: execute still answers 0, and applied stays false so that
    // undo and redo do nothing.
    applied = move(book, fReadingOrder, from, to);
    return 0;
}

int32_t MoveSectionOperation::undo()
{
    // Moves back from where the section landed. After 1 to 3 it sits at 2, giving move(2, 1);
    // after 3 to 1 it sits at 1, giving move(1, 4), which inserts at 3.
    if (applied)
        move(book, fReadingOrder, from < to ? to - 1 : to, from >= to ? from + 1 : from);
    return 0;
}

int32_t MoveSectionOperation::redo()
{
    // A redo that is refused clears applied, so a later undo does not move some other section.
    if (applied)
        applied = move(book, fReadingOrder, from, to);
    return 0;
}

DeleteSectionOperation::DeleteSectionOperation(SilqDigitalBook *book,
                                               const quorsdk::SharedPtr<quorsdk::IReadingOrder> &readingOrder,
                                               const quorsdk::SharedPtr<ISilqSection> &section)
    : book(book), fReadingOrder(readingOrder), section(section), index(-1), removed(false)
{
}

DeleteSectionOperation::~DeleteSectionOperation() {}

Error DeleteSectionOperation::deleteSection()
{
    SILQ_ASSERT(fReadingOrder, kDeleteSource, "fReadingOrder != NULL");
    if (!section || !fReadingOrder)
        return kError_Failed;
    if (fReadingOrder->removeSection(static_cast<int32_t>(section->getId())) != 0)
        return kError_Failed;
    // Set as soon as the id is out of the order, so undo puts it back even when a later step here
    // fails.
    removed = true;
    quorsdk::SharedPtr<quorsdk::IUlxObject> docSection = sdkSection(section);
    if (!docSection) {
        SILQ_ASSERT(false, kDeleteSource, "docSection != NULL");
        return kError_Book;
    }
    // Entered into the object cache with its deleted mark: the next save removes its
    // fragment, and nothing it refers to.
    if (docSection->registerObject() != 0)
        return kError_Book;
    docSection->markAsDeleted();
    return kError_Success;
}

int32_t DeleteSectionOperation::execute()
{
    removed = false;
    // Read before the removal, after which the position could no longer be found; undo inserts at
    // this index.
    index = fReadingOrder && section ? fReadingOrder->indexOfSection(static_cast<int32_t>(section->getId())) : -1;
    return deleteSection() == kError_Success ? 0 : 1;
}

int32_t DeleteSectionOperation::undo()
{
    // An execute that removed nothing has nothing to give back: inserting the id would add
    // a section that was never in the order.
    if (!removed || !fReadingOrder || !section)
        return 0;
    quorsdk::SharedPtr<quorsdk::IUlxObject> docSection = sdkSection(section);
    if (docSection) {
        docSection->resetState();
        docSection->markAsDirty();
        docSection->registerObject();
    }
    fReadingOrder->insertSection(static_cast<int32_t>(section->getId()), index);
    // A second undo in a row then returns early instead of inserting the id twice.
    removed = false;
    return 0;
}

int32_t DeleteSectionOperation::redo()
{
    // A negative index means the last execute did not find the section in the order. Otherwise
    // execute runs in full and reads the index afresh.
    if (index < 0)
        return 0;
    return execute();
}

}  // namespace silq
