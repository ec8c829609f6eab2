// The writer of a book's editable serialised form: entities and the elements of some lists
// get stable ids (field "mulx_id"), compact ids are written as UUID text, `id` symbols as
// integers, and a trailer "mulx_editing_data" maps names and integer ids to stable ids.
#ifndef QUORSDK_QUORCANONICALIONWRITER_H
#define QUORSDK_QUORCANONICALIONWRITER_H

#include <set>
#include <unordered_map>
#include <vector>

#include <boost/thread/shared_mutex.hpp>

#include "IonWriter.h"

namespace quorsdk {

class QUORSDK_API QuorCanonicalIonWriter : public IonWriter {
public:
    QuorCanonicalIonWriter(ION_SYMBOL_TABLE *symbolTable, IStringTable *stringTable,
                           const ION_WRITER_OPTIONS &options);
    ~QuorCanonicalIonWriter() override;

    int addAnnotationSymbol(SymbolID id) override;
    int startContainer(SymbolID field, ION_TYPE type) override;
    int finishContainer() override;
    int writeSymbol(SymbolID field, SymbolID symbol) override;
    // Writes the trailer, then closes as the plain writer.
    int close() override;

    // The symbol of the UUID text of a 22-character compact id: 0 with out set; 19 when the
    // text is not a compact id; 20 when the UUID text cannot be added to the symbol table.
    int convertCompactId(SymbolID id, SymbolID *out);

private:
    int depth() const { return static_cast<int>(m_hasId.size()); }
    int writeStableId(SymbolID symbol);
    int writeIdField(SymbolID symbol);
    int addSymbolText(const char *text, SymbolID *out);
    void writeTrailer();

    std::vector<bool> m_hasId;          // per open container: true when it needs no generated id
    std::set<int32_t> m_idDepths;       // depths at which new containers need an id
    bool m_writeId;
    SymbolID m_lastAnnotation;
    std::vector<SymbolID> m_nameStack;  // per open container: its name symbol or 0
    std::unordered_map<SymbolID, SymbolID> m_nameMap;  // stable id -> name
    std::set<SymbolID> m_idSet;         // symbols written as `id`
    boost::shared_mutex m_lock;         // held while an id is generated
};

QUORSDK_API int createQuorCanonicalIonWriter(SharedPtr<IIonWriter> &out, ION_SYMBOL_TABLE *symbolTable,
                                             IStringTable *stringTable, const SharedPtr<__ISimpleOStream> &stream,
                                             ION_WRITER_OPTIONS options);

}  // namespace quorsdk

#endif
