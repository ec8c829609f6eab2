// Format capabilities: named, versioned features of the book format that a container
// declares it needs, checked against the capabilities of this build (the device table).
#ifndef QUORSDK_FORMATCAPABILITIES_H
#define QUORSDK_FORMATCAPABILITIES_H

#include <cstdint>
#include <string>
#include <vector>

#include "AbstractCreator.h"
#include "AbstractParserHandler.h"
#include "SDKExport.h"
#include "SharedPtr.h"
#include "SimpleIStream.h"

namespace quorsdk {

class BinaryContainer;

struct QUORSDK_API FormatCapability {
    FormatCapability() : version(0), usable(true) {}
    FormatCapability(const std::string &k, uint32_t v) : key(k), version(v), usable(true) {}

    std::string key;
    // The lowest version the container needs; 0 when the entry names none.
    uint32_t version;
    // False when the entry's key is not a text or its version not a number: no build
    // supports such an entry.
    bool usable;
};

// The process-wide table of this build's capabilities, built before main and read-only
// afterwards.
class QUORSDK_API DeviceCapabilityManager {
public:
    // Inserts the pair; a key already present keeps its version and is logged. Start-up only.
    static void addCapability(const std::string &key, uint32_t version);
    // The table's rows: "ulxgen.textBlock" 1, "ulxgen.positionMaps" 2,
    // "ulxgen.pidMapWithOffset" 1.
    static void buildTable();
    // The key is in the table with a version at least the required one.
    static bool isSupported(const FormatCapability &capability);
};

class QUORSDK_API FormatCapabilitiesCreator : public AbstractCreator {
public:
    FormatCapabilitiesCreator() : AbstractCreator(nullptr) {}
    // The container's capability list (its first value, a list of structs) appended to out
    // in list order: 0, or 4 when it cannot be parsed.
    virtual int create(std::vector<FormatCapability> &out, BinaryContainer *container,
                       SharedPtr<__ISimpleIStream> stream);
};

class QUORSDK_API handler_FormatCapabilities : public AbstractParserHandler {
public:
    explicit handler_FormatCapabilities(std::vector<FormatCapability> &out) : m_out(out) {}
    int handleStruct(StreamParser *parser, SymbolID field) override;

private:
    std::vector<FormatCapability> &m_out;
};

class QUORSDK_API handler_FormatCapabilityStruct : public AbstractParserHandler {
public:
    explicit handler_FormatCapabilityStruct(FormatCapability &capability);
    int handleValue(StreamParser *parser, SymbolID field, PropertyValue value) override;
    int handleEnd(StreamParser *parser) override;

private:
    FormatCapability &m_capability;
    bool m_hasKey;
};

}  // namespace quorsdk

#endif
