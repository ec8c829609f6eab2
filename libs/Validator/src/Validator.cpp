/*
 * Loads the built-in schema into a table of entity types, then compares the book's storage with
 * it, type by type. An annotation is turned into a symbol through the book's symbol table, the
 * objects of that type are counted, and the count is held against the bounds. The first type that
 * fails ends the check.
 */
#include "Validator.h"

#include <limits>
#include <new>

#include "IBookStorage.h"
#include "IDigitalBook.h"
#include "SDKLog.h"
#include "SDKResult.h"
#include "SchemaText.h"
#include "SymbolTable.h"

namespace quorsdk {

namespace {

// A bound of the table: float kinds truncated toward zero, anything else its integer.
uint32_t boundOf(const PropertyValue &value)
{
    // The conversion to unsigned turns a stored -1 into 4294967295, so as a maximum it admits any
    // count. An unbounded maximum is compared like any other number, 2147483647.
    return static_cast<uint32_t>(value.getInt());
}

}  // namespace

Validator::Validator() {}

Validator::~Validator() {}

int Validator::loadSchema()
{
    try {
        memoryutil::SharedPtr<fileutil::__ISimpleIStream> stream(
            new fileutil::__SimpleIStream_Buffer(kSchemaText, kSchemaTextLength, false));
        // Declared before the parser, so that an early return or an exception also destroys the
        // parser first.
        ionutil::IonMemoryOwner owner;
        memoryutil::SharedPtr<ionutil::IonParser> parser;
        if (ionutil::IonParser::create(parser, stream, &owner, nullptr, true) != 0 || !parser)
            return kResultSchemaNotValid;
        // The handler writes straight into the member table, which is not cleared first: loading
        // again replaces the entries, with a warning for each.
        SDLParserHandler handler(&m_entities);
        int result = parser->parse(&handler);
        // The parser goes before the owner it was given.
        parser.reset();
        return result == 0 ? kResultSchemaValid : kResultSchemaNotValid;
    } catch (const std::bad_alloc &) {
        return kResultSchemaNotValid;
    }
}

int Validator::validate(IDigitalBook *book, int)
{
    if (!book) return kResultMissingArgument;
    SharedPtr<IBookStorage> storage;
    int result = book->getBookStorage(storage);
    if (result != 0) return result;
    // Success without a storage object is treated like a missing book.
    if (!storage) return kResultMissingArgument;

    result = loadSchema();
    if (result != kResultSchemaValid) return result;

    ISymbolTable *symbols = book->getSymbolTable();
    if (!symbols) return kResultMissingArgument;

    try {
        // The table's order is the byte-wise order of the annotation texts.
        for (const auto &entry : m_entities) {
            const std::string &annotation = entry.first;
            // An element without an annotation has no name to look up, so its bounds are not
            // checked.
            if (annotation.empty()) continue;

            SymbolID type = symbols->findSymbol(annotation.c_str(), -1);
            if (type == 0) {
                sdkLog(0, __FILE__, __LINE__, "%s:Unknown annotation %s\r", kLogError, annotation.c_str());
                return kResultSchemaNotValid;
            }

            ObjectStreamVector objects;
            storage->getObjectsByType(objects, type);
            std::size_t found = objects.size();
            // A plain cast would wrap 4294967296 objects to 0; capping keeps a huge count huge.
            uint32_t count = found > std::numeric_limits<uint32_t>::max()
                                 ? std::numeric_limits<uint32_t>::max()
                                 : static_cast<uint32_t>(found);
            sdkLog(0, __FILE__, __LINE__, "%s:Entity: %s Count: %d\r", kLogInfo, annotation.c_str(),
                   static_cast<int>(count));

            // A missing key means no limit on that side. Both bounds are inclusive: with a minimum
            // and maximum of 1, a count of 1 passes, while 0 and 2 do not.
            auto max = entry.second.find("max_occurs");
            if (max != entry.second.end()) {
                uint32_t bound = boundOf(max->second);
                if (count > bound) {
                    sdkLog(0, __FILE__, __LINE__, "%s:Entity %s has exceeded admissible max occurrence %d\r",
                           kLogError, annotation.c_str(), static_cast<int>(bound));
                    return kResultSchemaNotValid;
                }
            }
            auto min = entry.second.find("min_occurs");
            if (min != entry.second.end()) {
                uint32_t bound = boundOf(min->second);
                if (count < bound) {
                    sdkLog(0, __FILE__, __LINE__, "%s:Entity %s has not met admissible mininum occurrence %d\r",
                           kLogError, annotation.c_str(), static_cast<int>(bound));
                    return kResultSchemaNotValid;
                }
            }
        }
    } catch (const std::bad_alloc &) {
        return kResultSchemaNotValid;
    }
    return kResultSchemaValid;
}

}  // namespace quorsdk
