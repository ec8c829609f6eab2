// Writes binary container files as BinaryContainer reads them: the fixed header, the
// information struct, the index table and the document symbols, then the entity records in
// the order they were added, each with a bare 10-byte header. The document symbols import
// the shared vocabulary; names added to them take the ids after it.
#ifndef QUORSDK_BINARYCONTAINERWRITER_H
#define QUORSDK_BINARYCONTAINERWRITER_H

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "UlxSymbols.h"
#include "ion.h"

namespace quorsdk {

class BinaryContainerWriter {
public:
    typedef std::vector<unsigned char> Bytes;

    explicit BinaryContainerWriter(std::string containerId);

    // The id of the name among the document symbols, added on first use.
    SymbolID symbol(const std::string &name);
    void addEntity(uint32_t id, uint32_t type, const Bytes &payload);
    // The whole file; false when an Ion part cannot be written.
    bool build(Bytes &out) const;

    // Binary Ion written by the steps (fields and symbols by id, no local symbol table);
    // false when a step or the writer fails.
    static bool ionBytes(const std::function<iERR(ION_WRITER *)> &steps, Bytes &out);

private:
    struct Entity {
        uint32_t id;
        uint32_t type;
        Bytes payload;
    };
    bool documentSymbols(Bytes &out) const;

    std::string m_containerId;
    std::vector<std::string> m_names;
    std::vector<Entity> m_entities;
};

}  // namespace quorsdk

#endif
