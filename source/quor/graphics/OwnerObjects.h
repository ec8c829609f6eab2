// The process-wide registry of objects a back-end builds once per owner (a book) and key,
// such as the gradients a Skia canvas reads from a book's content. Absent until created
// (library start) and after releaseAll (shut-down); every call is safe on any thread.
#ifndef QUOR_GRAPHICS_OWNEROBJECTS_H
#define QUOR_GRAPHICS_OWNEROBJECTS_H

#include <cstdint>
#include <memory>

namespace quor {

class AbstractGradient;

// Makes the registry, empty, unless it exists.
void createOwnerObjectRegistry();
// Drops every entry of the owner (compared by address); the order of the others may change.
void releaseOwnerObjects(const void *owner);
// Drops every entry and the registry itself.
void releaseAllOwnerObjects();

// The object kept for (owner, key); empty when there is none or no registry.
std::shared_ptr<AbstractGradient> findOwnerObject(const void *owner, int32_t key);
// Keeps the object for (owner, key) and answers it; when one is kept already, that one is
// answered and the new one dropped. Without a registry nothing is kept: empty.
std::shared_ptr<AbstractGradient> addOwnerObject(const void *owner, int32_t key,
                                                 std::shared_ptr<AbstractGradient> object);

}  // namespace quor

#endif
