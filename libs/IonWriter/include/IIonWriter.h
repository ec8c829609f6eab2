// The SDK's Ion output interface: field names and symbols as symbol ids, strings as texts,
// numbers with units, property values, lists and vectors, written to an SDK output stream.
#ifndef QUORSDK_IIONWRITER_H
#define QUORSDK_IIONWRITER_H

#include <cstdint>

#include "PropertyValue.h"
#include "SDKExport.h"
#include "SDKMemory.h"
#include "SharedPtr.h"
#include "UlxSymbols.h"
#include "ion_string.h"
#include "ion_types.h"

namespace quorsdk {

class __PropertyList;

// Results of the Ion writers besides 0.
enum {
    kIonWriterNoCondition = 1,  // a condition value without a condition
    kIonWriterFailed = 20,      // the Ion library refused, an argument was missing, or an id had no text
    kIonWriterNoVector = 21,    // a vector value without vector data
};

// A field argument is a symbol id; 0 writes no field name.
class QUORSDK_API IIonWriter {
public:
    QUORSDK_DECLARE_ALLOCATION
    virtual int addAnnotation(ION_STRING *annotation) = 0;
    virtual int addAnnotationSymbol(SymbolID id) = 0;
    // type: tid_STRUCT, tid_LIST or tid_SEXP.
    virtual int startContainer(SymbolID field, ION_TYPE type) = 0;
    virtual int finishContainer() = 0;
    virtual int writeFieldName(ION_STRING *name) = 0;
    virtual int writeFieldSid(SymbolID field) = 0;
    virtual int writeFloat(SymbolID field, float value) = 0;
    virtual int writeInt(SymbolID field, int32_t value) = 0;
    virtual int writeBool(SymbolID field, bool value) = 0;
    virtual int writeString(SymbolID field, const char *text, int32_t length) = 0;
    virtual int writeSymbol(SymbolID field, SymbolID symbol) = 0;
    virtual int writeBlob(SymbolID field, const void *bytes, int32_t length) = 0;
    // A struct {value, unit} of a number or integer with a unit.
    virtual int writeMeasure(SymbolID field, const PropertyValue &value) = 0;
    virtual int writePropertyValue(SymbolID field, const PropertyValue &value) = 0;
    // The list's local properties, as a struct or as fields of the enclosing struct.
    virtual int writePropertyList(SymbolID field, const SharedPtr<__PropertyList> &list, bool asStruct) = 0;
    virtual int writePropertyVector(SymbolID field, const PropertyVector &values) = 0;
    // Finishes the output; the writer holds no Ion writer afterwards.
    virtual int close() = 0;
    virtual ~IIonWriter();
};

}  // namespace quorsdk

#endif
