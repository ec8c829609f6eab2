// Fragments: the unit in which a fragment storage keeps one object of an authored book
// (an id, the object's bytes as a payload, and string properties that link it to other
// fragments), and the input stream that reads a payload.
#ifndef QUORSDK_FRAGMENT_H
#define QUORSDK_FRAGMENT_H

#include <string>
#include <vector>

#include "IFragmentProperty.h"
#include "SDKExport.h"
#include "SDKMemory.h"
#include "SharedPtr.h"
#include "SimpleIStream.h"
#include "SimpleOStream.h"

namespace quorsdk {

// Payload types.
enum {
    kPayloadObject = 0,  // the bytes are the object itself
    kPayloadPath = 1,    // the bytes are the text of a file path; the object is that file
};

class QUORSDK_API IPayload {
public:
    QUORSDK_DECLARE_ALLOCATION
    virtual const unsigned char *getData() = 0;
    virtual int getSize() = 0;
    virtual int getType() = 0;
    virtual ~IPayload();
};

// Owns a buffer from the SDK allocator.
class QUORSDK_API NotePayload : public IPayload {
public:
    NotePayload(void *data, int size, int type);
    ~NotePayload() override;
    NotePayload(const NotePayload &) = delete;
    NotePayload &operator=(const NotePayload &) = delete;

    const unsigned char *getData() override { return m_data; }
    int getSize() override { return m_size; }
    int getType() override { return m_type; }

private:
    unsigned char *m_data;
    int m_size;
    int m_type;
};

// Shares a byte vector with whoever made it; always of type 0.
class QUORSDK_API VectorNotePayload : public IPayload {
public:
    explicit VectorNotePayload(const SharedPtr<ByteVector> &bytes);
    ~VectorNotePayload() override;

    // Null for an empty or missing vector.
    const unsigned char *getData() override;
    int getSize() override;
    int getType() override { return kPayloadObject; }
    const SharedPtr<ByteVector> &bytes() const { return m_bytes; }

private:
    SharedPtr<ByteVector> m_bytes;
};

typedef std::vector<SharedPtr<IFragmentProperty>> FragmentPropertyVector;

// Keys of the properties the storage layer writes.
extern QUORSDK_API const char *const kFragmentElementType;  // "element_type"
extern QUORSDK_API const char *const kFragmentChild;        // "child"

class QUORSDK_API IFragment {
public:
    QUORSDK_DECLARE_ALLOCATION
    virtual void getPayload(SharedPtr<IPayload> &out) = 0;
    virtual void setPayload(const SharedPtr<IPayload> &payload) = 0;
    // Valid while the fragment lives.
    virtual const char *getId() = 0;
    // None here: an empty pointer.
    virtual SharedPtr<FragmentPropertyVector> getProperties();
    virtual ~IFragment();
};

class QUORSDK_API NoteFragment : public IFragment {
public:
    NoteFragment(std::string id, const SharedPtr<IPayload> &payload);
    ~NoteFragment() override;

    void getPayload(SharedPtr<IPayload> &out) override;
    void setPayload(const SharedPtr<IPayload> &payload) override;
    const char *getId() override;
    // The fragment's own vector (appending to it changes the fragment); empty until the
    // first property.
    SharedPtr<FragmentPropertyVector> getProperties() override;
    // Appended in order; an empty pointer is ignored.
    virtual void addProperty(const SharedPtr<IFragmentProperty> &property);
    // Room for this many properties in all (none is made when there is no memory for it).
    void reserveProperties(std::size_t count);
    // Nothing but the fragment holds its payload, its property list or any property: it can
    // be filled again as another fragment.
    bool heldAlone() const;
    // The id's text anew, in the room of the one before.
    void setId(const char *text, std::size_t length);

private:
    std::string m_id;
    SharedPtr<IPayload> m_payload;
    SharedPtr<FragmentPropertyVector> m_properties;
};

// Whether the fragment, of a save before, can be filled again with the bytes as its payload:
// the caller's reference is the only one to it, nothing but the fragment holds its payload or
// properties, and that payload wraps the bytes, which nothing else holds but the caller.
QUORSDK_API bool reusableWithBytes(const SharedPtr<IFragment> &fragment, const SharedPtr<ByteVector> &bytes);

// Reads the bytes of one payload, which it keeps alive. An empty payload gives a stream
// that is not valid.
class QUORSDK_API __SimpleIStream_NotePayload_Buffer : public __SimpleIStream_Buffer {
public:
    explicit __SimpleIStream_NotePayload_Buffer(const SharedPtr<IPayload> &payload);
    ~__SimpleIStream_NotePayload_Buffer() override;

private:
    SharedPtr<IPayload> m_payload;
};

// Wraps the buffer, which it takes over: 0; 31 when memory is short (the buffer is freed).
QUORSDK_API int createNotePayload(SharedPtr<IPayload> &out, void *data, int size, int type);
// Wraps the shared vector: 0; 31 when memory is short.
QUORSDK_API int createVectorNotePayload(SharedPtr<IPayload> &out, const SharedPtr<ByteVector> &bytes);

}  // namespace quorsdk

#endif
