// Results of the authoring model: 0 for success, small positive values for the failures.
#ifndef SILQ_SILQERROR_H
#define SILQ_SILQERROR_H

namespace silq {

enum Error {
    kError_Success = 0,
    // An SDK call or a nested call failed (object not created, not found, not registered).
    kError_Failed = 1,
    // A book cannot be opened or a storage cannot be created.
    kError_CannotOpenBook = 26,
    // Empty name, text or path, id 0, a text not in the string table, no string table.
    kError_InvalidArgument = 27,
    // The SDK failed to open the book for another reason than "cannot open".
    kError_BookOpenFailed = 29,
    kError_BookOpenFailedOther = 30,
    // A resource property that is not set.
    kError_PropertyNotSet = 32,
    // A section could not be created or loaded, or a template's storyline looked up.
    kError_Section = 33,
    // A template without layout, or given no storyline.
    kError_NoLayout = 34,
    // A section's auxiliary text cannot be read or written.
    kError_AuxiliaryText = 35,
    // The SDK book is missing or refused a save, serialisation or storage change.
    kError_Book = 36,
    // The SDK did not take the object into the book's object cache.
    kError_RegisterFailed = 39,
    // A container iterator is already at its end.
    kError_AtEnd = 40,
    // A symbol id or string id has no text.
    kError_NoText = 42,
    // A file to import cannot be opened or read.
    kError_CannotRead = 43,
};

}  // namespace silq

#endif
