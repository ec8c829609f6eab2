// Checks an opened book against the built-in container schema: for every entity type the
// schema lists with a type annotation, the book's count of such entities must lie within the
// type's minimum and maximum number of occurrences.
#ifndef QUORSDK_VALIDATOR_H
#define QUORSDK_VALIDATOR_H

#include "SDKExport.h"
#include "SDKMemory.h"
#include "SchemaParser.h"

namespace quorsdk {

class IDigitalBook;

enum {
    kResultSchemaValid = 33,     // the book is valid; the schema was loaded
    kResultSchemaNotValid = 34,  // the book is not valid, or the schema did not load
};

class QUORSDK_API Validator {
public:
    QUORSDK_DECLARE_ALLOCATION
    Validator();
    virtual ~Validator();
    Validator(const Validator &) = delete;
    Validator &operator=(const Validator &) = delete;

    // 33 when the book is valid, 34 when not (or the schema did not load); the book's own
    // code when it has no storage (1 also for a missing book). The second argument is unused.
    virtual int validate(IDigitalBook *book, int unused);

    // Parses the built-in schema into the entity table: 33, or 34 when it cannot be parsed.
    int loadSchema();

    const SchemaEntityTable &getEntityTable() const { return m_entities; }

private:
    SchemaEntityTable m_entities;
};

}  // namespace quorsdk

#endif
