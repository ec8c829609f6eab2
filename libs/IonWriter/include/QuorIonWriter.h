// An Ion writer that writes a book's own symbols (ids at or above a limit) as strings
// annotated ulx_id, so that the output needs no local symbol table for them.
#ifndef QUORSDK_QUORIONWRITER_H
#define QUORSDK_QUORIONWRITER_H

#include "IonWriter.h"

namespace quorsdk {

class QUORSDK_API QuorIonWriter : public IonWriter {
public:
    QuorIonWriter(ION_SYMBOL_TABLE *symbolTable, IStringTable *stringTable, const ION_WRITER_OPTIONS &options,
                  SymbolID bookSymbolLimit);

    int writeSymbol(SymbolID field, SymbolID symbol) override;

    SymbolID bookSymbolLimit() const { return m_bookSymbolLimit; }

private:
    SymbolID m_bookSymbolLimit;
};

QUORSDK_API int createQuorIonWriter(SharedPtr<IIonWriter> &out, ION_SYMBOL_TABLE *symbolTable,
                                    IStringTable *stringTable, const SharedPtr<__ISimpleOStream> &stream,
                                    ION_WRITER_OPTIONS options, SymbolID bookSymbolLimit);

}  // namespace quorsdk

#endif
