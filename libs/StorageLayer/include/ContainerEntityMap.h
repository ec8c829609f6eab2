// The entity map of a book split over several containers: which container holds which
// entity, and which entities each entity needs (mandatory) or can use (optional). Built
// once from the book's container_entity_map entity and read-only afterwards.
#ifndef QUORSDK_CONTAINERENTITYMAP_H
#define QUORSDK_CONTAINERENTITYMAP_H

#include <cstdint>
#include <unordered_map>
#include <vector>

#include "AbstractCreator.h"
#include "AbstractParserHandler.h"
#include "SDKExport.h"
#include "SDKMemory.h"
#include "SharedPtr.h"
#include "SimpleIStream.h"
#include "StringTable.h"
#include "UlxSymbols.h"

namespace quorsdk {

class IBookStorage;

// Dependency modes of the container query.
enum {
    kDependenciesMandatory = 0,
    kDependenciesOptional = 1,
    kDependenciesAll = 2,
};

class QUORSDK_API ContainerEntityMap {
public:
    QUORSDK_DECLARE_ALLOCATION
    // Container ids are ids of the storage's string table.
    explicit ContainerEntityMap(IBookStorage *storage) : m_storage(storage) {}

    // The first container listed for an entity keeps it.
    void addEntity(SymbolID entityId, int32_t containerId);
    // The first list given for an entity keeps it.
    void setMandatoryDependencies(SymbolID entityId, const std::vector<SymbolID> &ids);
    void setOptionalDependencies(SymbolID entityId, const std::vector<SymbolID> &ids);

    // The containers of the entity and of every entity reached from it through the
    // dependencies of the mode (0 mandatory, 1 optional, 2 both, others none),
    // breadth-first, each container once in the order first reached. Always 0.
    int collectContainerIds(std::vector<int32_t> &out, SymbolID entityId, int mode);
    // The same as texts of the storage's string table, appended: 0, or 31 when memory is
    // short.
    int getContainersForEntity(std::vector<ImmutableString> &out, SymbolID entityId, int mode);

private:
    std::unordered_map<SymbolID, int32_t> m_entityContainer;
    std::unordered_map<SymbolID, std::vector<SymbolID>> m_mandatory;
    std::unordered_map<SymbolID, std::vector<SymbolID>> m_optional;
    IBookStorage *m_storage;
};

class QUORSDK_API ContainerEntityMapCreator : public AbstractCreator {
public:
    explicit ContainerEntityMapCreator(IBookStorage *storage) : AbstractCreator(nullptr), m_storage(storage) {}
    // A new map bound to the storage, read from the payload's first value (a struct) with
    // the storage's tables: 0 with the map in out; 4 (out untouched) when it cannot be read.
    virtual int create(SharedPtr<ContainerEntityMap> &out, SharedPtr<__ISimpleIStream> stream);

private:
    IBookStorage *m_storage;
};

class QUORSDK_API handler_ContainerEntityMapStruct : public AbstractParserHandler {
public:
    explicit handler_ContainerEntityMapStruct(ContainerEntityMap &map) : m_map(map) {}
    int handleList(StreamParser *parser, SymbolID field) override;

private:
    ContainerEntityMap &m_map;
};

class QUORSDK_API handler_ContainerList : public AbstractParserHandler {
public:
    explicit handler_ContainerList(ContainerEntityMap &map) : m_map(map) {}
    int handleStruct(StreamParser *parser, SymbolID field) override;

private:
    ContainerEntityMap &m_map;
};

class QUORSDK_API handler_ContainerStruct : public AbstractParserHandler {
public:
    explicit handler_ContainerStruct(ContainerEntityMap &map) : m_map(map), m_containerId(0), m_hasId(false) {}
    int handleValue(StreamParser *parser, SymbolID field, PropertyValue value) override;
    int handleList(StreamParser *parser, SymbolID field) override;
    // 5 without a container id.
    int handleEnd(StreamParser *parser) override;

private:
    ContainerEntityMap &m_map;
    int32_t m_containerId;
    bool m_hasId;
    std::vector<SymbolID> m_entities;
};

class QUORSDK_API handler_EntityDependenciesList : public AbstractParserHandler {
public:
    explicit handler_EntityDependenciesList(ContainerEntityMap &map) : m_map(map) {}
    int handleStruct(StreamParser *parser, SymbolID field) override;

private:
    ContainerEntityMap &m_map;
};

class QUORSDK_API handler_EntityDependenciesStruct : public AbstractParserHandler {
public:
    explicit handler_EntityDependenciesStruct(ContainerEntityMap &map) : m_map(map), m_entityId(0) {}
    int handleValue(StreamParser *parser, SymbolID field, PropertyValue value) override;
    int handleList(StreamParser *parser, SymbolID field) override;
    // 5 without an entity id.
    int handleEnd(StreamParser *parser) override;

private:
    ContainerEntityMap &m_map;
    SymbolID m_entityId;
    std::vector<SymbolID> m_mandatory;
    std::vector<SymbolID> m_optional;
};

// Appends the id of every symbol of the list; other values are passed over.
class QUORSDK_API handler_EntityList : public AbstractParserHandler {
public:
    explicit handler_EntityList(std::vector<SymbolID> &ids) : m_ids(ids) {}
    int handleValue(StreamParser *parser, SymbolID field, PropertyValue value) override;

private:
    std::vector<SymbolID> &m_ids;
};

}  // namespace quorsdk

#endif
