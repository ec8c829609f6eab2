/*
 * Checks note fragments, the payloads they carry and the stream that reads a payload. A fragment
 * shares its payload and its property vector with its callers and does not copy them, and a
 * payload made from a vector follows later changes to that vector. The stream in turn holds on to
 * its payload, so it can still be read after the other holders have let go.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "Fragment.h"
#include "NoteFragmentProperty.h"

using namespace quorsdk;

namespace {

SharedPtr<IFragmentProperty> property(const char *key, const char *value)
{
    return SharedPtr<IFragmentProperty>(new NoteFragmentProperty(key, value));
}

// A buffer from the SDK allocator holding the text.
void *sdkCopy(const std::string &text)
{
    // At least one byte is requested, so an empty text gets a buffer too. The tests do not free
    // the buffer; they hand it straight to createNotePayload.
    void *p = sdkAlloc(text.size() ? text.size() : 1, __FILE__, __LINE__);
    std::memcpy(p, text.data(), text.size());
    return p;
}

std::string readAll(__ISimpleIStream &s)
{
    std::string out;
    // The buffer is smaller than the texts read through it, so reading has to continue over
    // several calls: 13 bytes take at least five. The loop ends when read gives 0 or less.
    char b[3];
    for (int n; (n = s.read(b, sizeof b)) > 0;) out.append(b, n);
    return out;
}

}  // namespace

TEST(NoteFragment, PayloadAndId)
{
    NoteFragment empty("frag1", SharedPtr<IPayload>());
    SharedPtr<IPayload> out;
    empty.getPayload(out);
    EXPECT_FALSE(out);
    EXPECT_STREQ(empty.getId(), "frag1");

    SharedPtr<IPayload> payload;
    ASSERT_EQ(createNotePayload(payload, sdkCopy("abc"), 3, kPayloadPath), 0);
    empty.setPayload(payload);
    empty.getPayload(out);
    // The same object comes back, not a copy of it.
    EXPECT_EQ(out.get(), payload.get());
    EXPECT_EQ(out->getSize(), 3);
    EXPECT_EQ(out->getType(), kPayloadPath);
}

TEST(NoteFragment, PropertiesKeepTheirOrderAndIgnoreEmptyOnes)
{
    NoteFragment fragment("f", SharedPtr<IPayload>());
    fragment.addProperty(SharedPtr<IFragmentProperty>());
    // The empty pointer was ignored, and without a real property there is no vector yet, so
    // callers must be ready for an empty result.
    EXPECT_FALSE(fragment.getProperties());

    fragment.addProperty(property(kFragmentElementType, "document_data"));
    fragment.addProperty(property(kFragmentChild, "c1"));
    fragment.addProperty(property(kFragmentChild, "c2"));
    SharedPtr<FragmentPropertyVector> props = fragment.getProperties();
    ASSERT_TRUE(props);
    ASSERT_EQ(props->size(), 3u);
    const char *expected[][2] = {{"element_type", "document_data"}, {"child", "c1"}, {"child", "c2"}};
    for (std::size_t i = 0; i < 3; ++i) {
        EXPECT_EQ((*props)[i]->getKey(), expected[i][0]);
        EXPECT_EQ((*props)[i]->getValue(), expected[i][1]);
    }
    // The vector handed out is the fragment's own.
    props->push_back(property(kFragmentChild, "c3"));
    EXPECT_EQ(fragment.getProperties()->size(), 4u);

    // Overrides the three functions it has to and leaves out getProperties, to show that the
    // interface's own version gives an empty pointer.
    struct Bare : IFragment {
        void getPayload(SharedPtr<IPayload> &) override {}
        void setPayload(const SharedPtr<IPayload> &) override {}
        const char *getId() override { return ""; }
    } bare;
    EXPECT_FALSE(bare.getProperties());
}

TEST(Payloads, SizesAndData)
{
    SharedPtr<IPayload> p;
    SharedPtr<ByteVector> bytes(new ByteVector{1, 2, 3});
    ASSERT_EQ(createVectorNotePayload(p, bytes), 0);
    EXPECT_EQ(p->getSize(), 3);
    EXPECT_EQ(p->getType(), kPayloadObject);
    EXPECT_EQ(p->getData(), bytes->data());
    bytes->push_back(4);  // shared with its maker
    EXPECT_EQ(p->getSize(), 4);

    // An empty vector and a missing one look alike from outside: null data and size 0.
    ASSERT_EQ(createVectorNotePayload(p, SharedPtr<ByteVector>(new ByteVector())), 0);
    EXPECT_EQ(p->getData(), nullptr);
    EXPECT_EQ(p->getSize(), 0);
    ASSERT_EQ(createVectorNotePayload(p, SharedPtr<ByteVector>()), 0);
    EXPECT_EQ(p->getData(), nullptr);
    EXPECT_EQ(p->getSize(), 0);

    // Without data the given size of 10 is not believed, so a reader is not led past a null
    // pointer.
    ASSERT_EQ(createNotePayload(p, nullptr, 10, 0), 0);
    EXPECT_EQ(p->getSize(), 0);
}

TEST(PayloadStream, ReadsExactlyThePayloadAndOutlivesItsOtherHolders)
{
    SharedPtr<IPayload> payload;
    ASSERT_EQ(createNotePayload(payload, sdkCopy("payload bytes"), 13, kPayloadObject), 0);
    SharedPtr<__ISimpleIStream> stream(new __SimpleIStream_NotePayload_Buffer(payload));
    // From here on the stream is the only holder of the payload.
    payload.reset();
    EXPECT_TRUE(stream->isValid());
    EXPECT_EQ(stream->getSize(), 13);
    EXPECT_EQ(readAll(*stream), "payload bytes");
    char b[4];
    EXPECT_EQ(stream->read(b, 4), 0);
    // "payload " is 8 characters long, so reading goes on at "bytes". Seeking back works even
    // after the end was reached.
    EXPECT_TRUE(stream->seek(8));
    EXPECT_EQ(readAll(*stream), "bytes");

    SharedPtr<ByteVector> bytes(new ByteVector{'v', 'e', 'c'});
    SharedPtr<IPayload> shared;
    createVectorNotePayload(shared, bytes);
    __SimpleIStream_NotePayload_Buffer overVector(shared);
    // With both pointers dropped, the bytes live on through a chain: the stream holds the payload,
    // and the payload holds the vector.
    shared.reset();
    bytes.reset();
    EXPECT_EQ(readAll(overVector), "vec");

    // The braces matter: with parentheses this line would declare a function. A stream over no
    // payload can be made, reports itself as invalid and reads 0 bytes.
    __SimpleIStream_NotePayload_Buffer none{SharedPtr<IPayload>()};
    EXPECT_FALSE(none.isValid());
    EXPECT_EQ(none.read(b, 4), 0);
}
