// Test helper: a resource bundle file, written with the storage tests' container builder, that
// holds one compiled dictionary as a raw media entity, opened through the binary storage. The
// symbol tables are set up for the bundle's life.
#ifndef QUOR_RENDER_CONTAINER_TESTS_HYPHENBUNDLE_H
#define QUOR_RENDER_CONTAINER_TESTS_HYPHENBUNDLE_H

#include <memory>
#include <stdexcept>
#include <string>

#include "BinaryContainer.h"
#include "BinaryStorage.h"
#include "ContainerBuilder.h"
#include "StorageTempDir.h"
#include "SymbolTable.h"

namespace hyphen_test {

class DictionaryBundle {
public:
    static const uint32_t kEntity = 700;

    explicit DictionaryBundle(const std::vector<unsigned char> &dictionary)
    {
        quorsdk::SymbolTable::initialize();
        m_storage.reset(new quorsdk::BinaryStorage());
        container_test::ContainerBuilder builder;
        builder.entity(kEntity, quorsdk::kSym_bcRawMedia, dictionary);
        std::string path = container_test::ContainerBuilder::write(m_dir, "res.dat", builder.build());
        uint16_t id = 0;
        if (m_storage->getFileManager()->registerFile(path.c_str(), id) != 0) throw std::runtime_error("no bundle");
        m_container.reset(new quorsdk::BinaryContainer(id, m_storage.get()));
        if (m_container->readHeader() != 0 || m_container->readIndex() != 0) throw std::runtime_error("bad bundle");
    }
    ~DictionaryBundle()
    {
        m_container.reset();
        m_storage.reset();
        quorsdk::SymbolTable::terminate();
    }
    DictionaryBundle(const DictionaryBundle &) = delete;
    DictionaryBundle &operator=(const DictionaryBundle &) = delete;

    // The dictionary entity's data from its start; empty when it cannot be opened.
    quorsdk::SharedPtr<quorsdk::__ISimpleIStream> open()
    {
        quorsdk::SharedPtr<quorsdk::IObjectStream> object;
        quorsdk::SharedPtr<quorsdk::__ISimpleIStream> stream;
        if (m_container->getEntityById(kEntity, object) != 0 || !object || object->getStream(stream) != 0)
            return quorsdk::SharedPtr<quorsdk::__ISimpleIStream>();
        return stream;
    }

private:
    storage_test::TempDir m_dir;
    std::unique_ptr<quorsdk::BinaryStorage> m_storage;
    std::unique_ptr<quorsdk::BinaryContainer> m_container;
};

}  // namespace hyphen_test

#endif
