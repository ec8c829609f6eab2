/*
 * Implements note fragments, which pair an id with a shared payload and optional properties, and
 * the payloads behind them. A payload either owns a raw buffer or shares a byte vector. Since
 * payloads, properties and vectors are passed around by shared pointer, reusableWithBytes relies
 * on reference counts to tell whether a fragment may be refilled in place.
 */
#include "Fragment.h"

#include <new>
#include <utility>

#include "StorageCapability.h"

namespace quorsdk {

const char *const kFragmentElementType = "element_type";
const char *const kFragmentChild = "child";

// ---- payloads

IPayload::~IPayload() {}

// Takes over data, which must come from the allocator that sdkFree matches. A null buffer or a
// size of zero or less, such as -3, is reported as size 0, but the buffer is still freed in the
// destructor.
NotePayload::NotePayload(void *data, int size, int type)
    : m_data(static_cast<unsigned char *>(data)), m_size(data && size > 0 ? size : 0), m_type(type)
{
}

NotePayload::~NotePayload()
{
    sdkFree(m_data);
}

// Shares the vector without copying its bytes, so later changes to it show through this payload.
VectorNotePayload::VectorNotePayload(const SharedPtr<ByteVector> &bytes) : m_bytes(bytes) {}

VectorNotePayload::~VectorNotePayload() {}

const unsigned char *VectorNotePayload::getData()
{
    // An empty vector gives null, in step with getSize returning 0.
    if (!m_bytes || m_bytes->empty()) return nullptr;
    return m_bytes->data();
}

int VectorNotePayload::getSize()
{
    return m_bytes ? static_cast<int>(m_bytes->size()) : 0;
}

// Owns data from the moment of the call: it is freed on failure too, so the caller must not free
// it in either case.
int createNotePayload(SharedPtr<IPayload> &out, void *data, int size, int type)
{
    NotePayload *payload = new NotePayload(data, size, type);
    if (!payload) {
        sdkFree(data);
        return kResultOutOfMemory;
    }
    try {
        out = SharedPtr<IPayload>(payload);
    } catch (const std::bad_alloc &) {
        return kResultOutOfMemory;  // the pointer's constructor deleted the payload and its buffer
    }
    return 0;
}

int createVectorNotePayload(SharedPtr<IPayload> &out, const SharedPtr<ByteVector> &bytes)
{
    VectorNotePayload *payload = new VectorNotePayload(bytes);
    if (!payload) return kResultOutOfMemory;
    try {
        out = SharedPtr<IPayload>(payload);
    } catch (const std::bad_alloc &) {
        return kResultOutOfMemory;
    }
    return 0;
}

// ---- fragments

IFragment::~IFragment() {}

// The default is a null pointer, not an empty vector, so callers must test it before use.
SharedPtr<FragmentPropertyVector> IFragment::getProperties()
{
    return SharedPtr<FragmentPropertyVector>();
}

NoteFragment::NoteFragment(std::string id, const SharedPtr<IPayload> &payload)
    : m_id(std::move(id)), m_payload(payload)
{
}

NoteFragment::~NoteFragment() {}

void NoteFragment::getPayload(SharedPtr<IPayload> &out)
{
    out = m_payload;
}

void NoteFragment::setPayload(const SharedPtr<IPayload> &payload)
{
    m_payload = payload;
}

// The pointer leads into m_id and lasts until setId or the destructor.
const char *NoteFragment::getId()
{
    return m_id.c_str();
}

// Hands out the live vector, not a copy; it is null until a property is added or room is reserved.
// Holding on to it makes heldAlone answer false.
SharedPtr<FragmentPropertyVector> NoteFragment::getProperties()
{
    return m_properties;
}

void NoteFragment::addProperty(const SharedPtr<IFragmentProperty> &property)
{
    if (!property) return;
    try {
        if (!m_properties) m_properties = SharedPtr<FragmentPropertyVector>(new FragmentPropertyVector());
        m_properties->push_back(property);
    } catch (const std::bad_alloc &) {
        // The property is dropped.
    }
}

// Merely a hint for capacity, but it creates the vector, so getProperties may return an empty one
// afterwards.
void NoteFragment::reserveProperties(std::size_t count)
{
    try {
        if (!m_properties) m_properties = SharedPtr<FragmentPropertyVector>(new FragmentPropertyVector());
        m_properties->reserve(count);
    } catch (const std::bad_alloc &) {
        // The properties grow as they are added.
    }
}

// True when nobody outside shares the payload, the property vector or a single property. Missing
// parts count as unshared.
bool NoteFragment::heldAlone() const
{
    if (m_payload && m_payload.use_count() != 1) return false;
    if (!m_properties) return true;
    if (m_properties.use_count() != 1) return false;
    for (const SharedPtr<IFragmentProperty> &property : *m_properties)
        if (property && property.use_count() != 1) return false;
    return true;
}

void NoteFragment::setId(const char *text, std::size_t length)
{
    m_id.assign(text, length);
}

// The expected counts are one for the fragment, held by the caller, and two for the bytes: the
// caller's pointer and the payload's. One more holder anywhere means that overwriting the bytes
// would change data someone else still reads.
bool reusableWithBytes(const SharedPtr<IFragment> &fragment, const SharedPtr<ByteVector> &bytes)
{
    if (!fragment || fragment.use_count() != 1 || !bytes || bytes.use_count() != 2) return false;
    NoteFragment *note = dynamic_cast<NoteFragment *>(fragment.get());
    // heldAlone has to run before getPayload, because the local pointer below raises the payload's
    // count to 2 and the test would then fail.
    if (!note || !note->heldAlone()) return false;
    SharedPtr<IPayload> payload;
    note->getPayload(payload);
    VectorNotePayload *vector = dynamic_cast<VectorNotePayload *>(payload.get());
    // Confirms that the second holder of the bytes is this very payload and not some unrelated
    // owner.
    return vector && vector->bytes() == bytes;
}

// ---- payload stream

__SimpleIStream_NotePayload_Buffer::__SimpleIStream_NotePayload_Buffer(const SharedPtr<IPayload> &payload)
    : __SimpleIStream_Buffer(payload ? payload->getData() : nullptr, payload ? payload->getSize() : 0, false),
      m_payload(payload)
{
}

// Dropping m_payload here ends the reference that kept the payload alive while the base class held
// a raw pointer to its data.
__SimpleIStream_NotePayload_Buffer::~__SimpleIStream_NotePayload_Buffer() {}

}  // namespace quorsdk
