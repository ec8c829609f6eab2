// A note fragment made from the bytes a storage read back.
#ifndef QUORSDK_FRAGMENTFROMBYTES_H
#define QUORSDK_FRAGMENTFROMBYTES_H

#include <new>

#include "Fragment.h"
#include "IDBStorage.h"

namespace quorsdk {

// The fragment id with a payload of type over buffer (size bytes from sdkAlloc, taken over
// by the payload): kDBOk with out set, else kDBFailure or kDBNoMemory.
inline int makeNoteFragment(SharedPtr<IFragment> &out, const char *id, void *buffer, int size, int type)
{
    SharedPtr<IPayload> payload;
    if (createNotePayload(payload, buffer, size, type) != 0 || !payload) return kDBFailure;
    NoteFragment *fragment = new NoteFragment(id, payload);
    if (!fragment) return kDBNoMemory;
    try {
        out = SharedPtr<IFragment>(fragment);
    } catch (const std::bad_alloc &) {
        return kDBNoMemory;
    }
    return kDBOk;
}

}  // namespace quorsdk

#endif
