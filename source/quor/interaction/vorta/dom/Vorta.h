// The editor's book functions: opening a book for editing (its audit metadata must name
// the editor as its creator), adding, deleting and moving pages, private data of
// structures, and the small queries the editing client asks of laid-out containers.
// Nothing here stores the book; changes stay in its object cache.
#ifndef QUOR_INTERACTION_VORTA_DOM_VORTA_H
#define QUOR_INTERACTION_VORTA_DOM_VORTA_H

#include <cstdint>

#include "PropertyValue.h"
#include "SharedPtr.h"
#include "render/property/RenderPropertyList.h"

namespace quorsdk {
class IDBStorage;
class IDigitalBook;
class IUlxObject;
}

namespace quor {

class Container;

// The book-level category of the editor's key/value strings.
extern const char *const kVortaCategory;      // "vorta"
extern const char *const kAuditCategory;      // "ovello_audit_metadata"
extern const char *const kFileCreatorKey;     // "file_creator"
extern const char *const kCreatorVersionKey;  // "creator_version"
extern const char *const kFileCreator;        // "Vorta"
extern const char *const kPrivateDataKey;     // "private_data"
// Major version 1 in the upper 16 bits.
constexpr int32_t kCreatorVersion = 0x10000;

// Results of the audit check and the open functions; any other non-zero value is the
// SDK's code of a failed open or write.
enum AuditResult : int32_t {
    kAuditAccepted = 26,
    kAuditNoPath = 27,
    kAuditBadVersion = 28,
    kAuditOtherCreator = 31,
};

// Replaces the key's entries in the category with one entry of the value (none for an
// unset value): 0 or the SDK's code.
int writeMetadata(quorsdk::IDigitalBook &book, const char *category, const char *key,
                  const quorsdk::PropertyValue &value);

// Opens the book (the holder emptied first) and checks its audit metadata: the check's
// result, kAuditNoPath for a null path, or the SDK's code of the open.
int32_t openEditableBook(quorsdk::SharedPtr<quorsdk::IDigitalBook> &book, const char *path,
                         const quorsdk::SharedPtr<quorsdk::IDBStorage> &storage);
int32_t openEditableTextBook(quorsdk::SharedPtr<quorsdk::IDigitalBook> &book, const char *path);
// Writes the creator and version when the book has none; rejects another creator and a
// version whose major part is not 1. Anything but kAuditAccepted empties the holder.
int32_t checkAuditMetadata(quorsdk::SharedPtr<quorsdk::IDigitalBook> &book);

// A new page (section, template, storyline and one scale_fit structure) at the index of the
// reading order (appended outside it), then the book's flush; 0 or the SDK's code.
int32_t insertEditablePage(quorsdk::IDigitalBook *book, int32_t &sectionId, int32_t index);
// Removes the section from the reading order and deletes it with its dependents.
bool deleteEditablePage(quorsdk::IDigitalBook *book, int32_t sectionId);
// Moves the section at from to the index to in the reading order as it is after removal;
// to may equal the length.
bool moveEditablePage(quorsdk::IDigitalBook *book, int32_t from, int32_t to);

// Private data: the blob under "private_data" in the auxiliary data the id names (unset
// otherwise), and its write into the object's auxiliary data (the id's, else new data
// attached to the object).
quorsdk::PropertyValue readPrivateData(quorsdk::IDigitalBook &book, const quorsdk::PropertyValue &auxiliaryId);
bool writePrivateData(quorsdk::IDigitalBook &book, const quorsdk::SharedPtr<quorsdk::IUlxObject> &object,
                      const quorsdk::PropertyValue &auxiliaryId, const void *data, int32_t length);
quorsdk::PropertyValue getStructurePrivateData(quorsdk::IDigitalBook *book, int32_t structureId);
bool setStructurePrivateData(quorsdk::IDigitalBook *book, int32_t structureId, const void *data, int32_t length);

// The two lists' font instances (refreshed when missing or stale) differ; a list without
// one differs from every list.
bool fontsDiffer(__RenderPropertyList &a, __RenderPropertyList &b);
// Drops the book's unchanged cached objects; false without a book or on failure.
bool purgeUnchangedObjects(quorsdk::IDigitalBook *book);
// The container or an ancestor is a scroll container.
bool isInScrollContainer(const Container &container);
// An image content whose format is pdf.
bool isPdfImageContent(const Container &container);

}  // namespace quor

#endif
