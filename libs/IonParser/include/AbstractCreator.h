// The base of the creators, which read one entity stream with a stream parser and a tree
// of handlers into an object.
#ifndef QUORSDK_ABSTRACTCREATOR_H
#define QUORSDK_ABSTRACTCREATOR_H

#include "SDKExport.h"
#include "SDKMemory.h"
#include "SharedPtr.h"
#include "SimpleIStream.h"
#include "UlxSymbols.h"

namespace quorsdk {

class IDigitalBook;
class ISymbolTable;
class IStringTable;
class ISectionMetadata;
class IAuxiliaryData;
class IPreviewImages;
struct __GradientDefinition;

class QUORSDK_API AbstractCreator {
public:
    QUORSDK_DECLARE_ALLOCATION
    // Keeps the book and takes its symbol and string tables; all three null without a book.
    explicit AbstractCreator(IDigitalBook *book = nullptr);
    virtual ~AbstractCreator();

    IDigitalBook *getBook() const { return m_book; }
    ISymbolTable *getSymbolTable() const { return m_symbolTable; }
    IStringTable *getStringTable() const { return m_stringTable; }

    // Reads a section_metadata entity into new metadata of the section id: 0, or 4 with out
    // untouched.
    int parseSectionMetadata(SymbolID sectionId, SharedPtr<ISectionMetadata> &out,
                             const SharedPtr<__ISimpleIStream> &stream);
    // Reads an auxiliary_data entity into new data owned by the section id (0 for none):
    // 0, or 4 with out untouched. Built with the objects.
    int parseAuxiliaryData(SymbolID ownerId, SharedPtr<IAuxiliaryData> &out, const SharedPtr<__ISimpleIStream> &stream);
    // Small entities, each 0, or 4 with nothing handed over: a preview_images entity; a
    // resource_path entity or one external_resource entry, each complete entry (a name and
    // a search path) handed to the book's addResourcePath; a gradient.
    int parsePreviewImages(const SharedPtr<__ISimpleIStream> &input, SharedPtr<IPreviewImages> &out);
    int parseResourcePathRoot(const SharedPtr<__ISimpleIStream> &input);
    int parseResourcePathEntry(const SharedPtr<__ISimpleIStream> &input);
    int parseGradient(SharedPtr<__GradientDefinition> &out, const SharedPtr<__ISimpleIStream> &input);

protected:
    IDigitalBook *m_book;
    ISymbolTable *m_symbolTable;
    IStringTable *m_stringTable;
};

}  // namespace quorsdk

#endif
