// Containers written by the container writer, read back through the binary storage.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "BinaryContainerWriter.h"
#include "BinaryStorage.h"
#include "ContainerBuilder.h"
#include "SymbolTable.h"

using namespace quorsdk;

namespace {

typedef BinaryContainerWriter::Bytes Bytes;

Bytes bytesOf(const std::string &text) { return Bytes(text.begin(), text.end()); }

// The symbol table is initialized before the storage is made and terminated after the storage is
// gone. The storage is held by pointer so that TearDown can destroy it before terminate().
class ContainerWriterTest : public testing::Test {
protected:
    void SetUp() override
    {
        SymbolTable::initialize();
        m_storage.reset(new BinaryStorage());
    }
    void TearDown() override
    {
        m_storage.reset();
        SymbolTable::terminate();
    }

    // Builds the container, writes it to the temporary directory and attaches it. -1 stands for a
    // failed build or write; otherwise the result is that of attachContainer.
    int attachWritten(const BinaryContainerWriter &writer, const std::string &name)
    {
        Bytes file;
        if (!writer.build(file)) return -1;
        const std::string path = m_dir.file(name);
        if (!storage_test::TempDir::write(path, file)) return -1;
        return m_storage->attachContainer(path.c_str());
    }
    // A failure comes back as its result code in angle brackets, such as "<13>", so a test can
    // compare content and failure alike with one string.
    std::string resource(const std::string &name)
    {
        SharedPtr<__ISimpleIStream> stream;
        const int rc = m_storage->getResourceStream(stream, ImmutableString(name));
        return rc == 0 ? container_test::readAll(stream.get()) : "<" + std::to_string(rc) + ">";
    }

    storage_test::TempDir m_dir;
    std::unique_ptr<BinaryStorage> m_storage;
};

TEST_F(ContainerWriterTest, NamedEntitiesReadBackByName)
{
    BinaryContainerWriter writer("W1");
    const SymbolID first = writer.symbol("res_first");
    const SymbolID second = writer.symbol("res_second");
    // New names get consecutive ids from 610 on, in the order they are asked for. Asking for a
    // known name gives its old id and uses up no new one.
    EXPECT_EQ(first, 610);
    EXPECT_EQ(second, 611);
    EXPECT_EQ(writer.symbol("res_first"), first);
    // Enough names that the document symbols outgrow the writer's first buffer.
    for (int i = 0; i < 600; ++i) writer.symbol("res_filler_" + std::to_string(i));
    // The length has to be given: the text begins with a zero byte, and without the 9 the string
    // would come out empty.
    const std::string binary("\0\xff\x01 bytes", 9);
    writer.addEntity(static_cast<uint32_t>(first), kSym_bcRawMedia, bytesOf("first"));
    writer.addEntity(static_cast<uint32_t>(second), kSym_bcRawMedia, bytesOf(binary));
    // An entity without bytes must not make the build or the attach fail.
    writer.addEntity(static_cast<uint32_t>(writer.symbol("res_empty")), kSym_bcRawMedia, Bytes());
    ASSERT_EQ(attachWritten(writer, "named"), 0);
    EXPECT_EQ(m_storage->isContainerAttached("W1"), 0);
    EXPECT_EQ(resource("res_first"), "first");
    EXPECT_EQ(resource("res_second"), binary);
    // This name has a symbol but no entity was added for it, so the lookup fails with 13 although
    // the name is in the container.
    EXPECT_EQ(resource("res_filler_7"), "<13>");
    SharedPtr<IObjectStream> object;
    ASSERT_EQ(m_storage->getObject(object, second), 0);
    EXPECT_EQ(object->getType(), kSym_bcRawMedia);
}

TEST_F(ContainerWriterTest, AContainerWithoutNamesKeepsItsIds)
{
    BinaryContainerWriter writer("W2");
    writer.addEntity(700, kSym_bcRawFont, bytesOf("font"));
    writer.addEntity(701, kSym_bcRawMedia, bytesOf("media"));
    ASSERT_EQ(attachWritten(writer, "plain"), 0);
    // The writer was asked for no symbols here, so the entities must be found under the very
    // numbers given to addEntity.
    for (SymbolID id : {700, 701}) {
        SharedPtr<IObjectStream> object;
        ASSERT_EQ(m_storage->getObject(object, id), 0);
        SharedPtr<__ISimpleIStream> stream;
        ASSERT_EQ(object->getStream(stream), 0);
        EXPECT_EQ(container_test::readAll(stream.get()), id == 700 ? "font" : "media");
    }
}

}  // namespace
