/*
 * Writes symbol values below a given limit as symbols and the rest as annotated text, so that
 * output does not depend on the numbers of the later symbols. With a limit of 1000, symbol 999
 * stays a symbol and 1000 becomes text.
 */
#include "QuorIonWriter.h"

#include "WriterCreation.h"

namespace quorsdk {

QuorIonWriter::QuorIonWriter(ION_SYMBOL_TABLE *symbolTable, IStringTable *stringTable,
                             const ION_WRITER_OPTIONS &options, SymbolID bookSymbolLimit)
    : IonWriter(symbolTable, stringTable, options), m_bookSymbolLimit(bookSymbolLimit)
{
}

int QuorIonWriter::writeSymbol(SymbolID field, SymbolID symbol)
{
    if (symbol < m_bookSymbolLimit) return IonWriter::writeSymbol(field, symbol);
    ION_STRING text;
    // Looking the text up before annotating keeps a failed lookup from leaving an annotation
    // without its value.
    if (!m_writer || !symbolText(symbol, &text)) return kIonWriterFailed;
    int rc = addAnnotationSymbol(kSym_ulx_id);
    if (rc) return rc;
    return writeText(field, reinterpret_cast<const char *>(text.value), text.length, false);
}

int createQuorIonWriter(SharedPtr<IIonWriter> &out, ION_SYMBOL_TABLE *symbolTable, IStringTable *stringTable,
                        const SharedPtr<__ISimpleOStream> &stream, ION_WRITER_OPTIONS options,
                        SymbolID bookSymbolLimit)
{
    QuorIonWriter *writer = new QuorIonWriter(symbolTable, stringTable, options, bookSymbolLimit);
    return adoptOpenedWriter(out, writer, stream);
}

}  // namespace quorsdk
