// The undoable changes of a book's section order: adding a section at a position, moving
// one from a position to another and deleting one. The reading order hands each to the
// current action of the book's execution context, which runs it at once and, for an
// undoable action, keeps it for undo and redo.
//
// The operations hold a plain pointer to the book: the application's action processor must
// be cleared (ActionProcessor::clear) before the book it edited is released or reopened,
// or a later undo or redo reaches a freed book.
#ifndef SILQ_SECTIONOPERATIONS_H
#define SILQ_SECTIONOPERATIONS_H

#include "IReadingOrder.h"
#include "Operation.h"
#include "SDKMemory.h"
#include "SilqInterfaces.h"

namespace silq {

class SilqDigitalBook;

class AddSectionOperation : public tomecore::Operation {
public:
    QUORSDK_DECLARE_ALLOCATION
    AddSectionOperation(const quorsdk::SharedPtr<quorsdk::IReadingOrder> &readingOrder,
                        const quorsdk::SharedPtr<ISilqSection> &section, int32_t index);
    ~AddSectionOperation() override;

    // Inserts the section's id at the index (appended when negative or past the end); 4
    // for an empty section or when the order refuses.
    int32_t execute() override;
    // Removes the id again; 4 when it is not in the order.
    int32_t undo() override;
    int32_t redo() override;

private:
    quorsdk::SharedPtr<quorsdk::IReadingOrder> fReadingOrder;
    quorsdk::SharedPtr<ISilqSection> section;
    int32_t index;
};

class MoveSectionOperation : public tomecore::Operation {
public:
    QUORSDK_DECLARE_ALLOCATION
    // To counts positions before the move: the count itself means after the last section.
    MoveSectionOperation(SilqDigitalBook *book, const quorsdk::SharedPtr<quorsdk::IReadingOrder> &readingOrder,
                         int32_t from, int32_t to);
    ~MoveSectionOperation() override;

    // Always 0. A move that changed nothing (equal, negative or out-of-range indexes) is
    // remembered, and its undo and redo then change nothing either.
    int32_t execute() override;
    int32_t undo() override;
    int32_t redo() override;

    // Moves the section at from before the one at to: true when the order changed.
    static bool move(SilqDigitalBook *book, const quorsdk::SharedPtr<quorsdk::IReadingOrder> &readingOrder,
                     int32_t from, int32_t to);

private:
    SilqDigitalBook *book;
    quorsdk::SharedPtr<quorsdk::IReadingOrder> fReadingOrder;
    int32_t from;
    int32_t to;
    bool applied;
};

class DeleteSectionOperation : public tomecore::Operation {
public:
    QUORSDK_DECLARE_ALLOCATION
    DeleteSectionOperation(SilqDigitalBook *book, const quorsdk::SharedPtr<quorsdk::IReadingOrder> &readingOrder,
                           const quorsdk::SharedPtr<ISilqSection> &section);
    ~DeleteSectionOperation() override;

    // Removes the id from the order and marks the SDK section deleted: 0, else 1.
    int32_t execute() override;
    // When the execute removed the id: makes the SDK section live again (when it was
    // loaded) and puts the id back where it was. Otherwise nothing. 0.
    int32_t undo() override;
    // Deletes again, only when the last execute had removed the id.
    int32_t redo() override;

private:
    Error deleteSection();

    SilqDigitalBook *book;
    quorsdk::SharedPtr<quorsdk::IReadingOrder> fReadingOrder;
    quorsdk::SharedPtr<ISilqSection> section;
    int32_t index;
    // The last execute took the id out of the order.
    bool removed;
};

}  // namespace silq

#endif
