/*
 * Checks the format capabilities a book asks for against a fixed table of what the device offers.
 * FormatCapabilitiesCreator parses a list of structs into records, and isSupported looks one
 * record up by key and version. A malformed record is marked unusable instead of failing the
 * parse, so the remaining records are still read. The table is filled once, before its first
 * lookup.
 */
#include "FormatCapabilities.h"

#include <mutex>
#include <new>
#include <unordered_map>

#include "BinaryContainer.h"
#include "BinaryStorage.h"
#include "SDKLog.h"
#include "SDKResult.h"
#include "StreamParser.h"
#include "StringTable.h"

namespace quorsdk {

namespace {

typedef std::unordered_map<std::string, uint32_t> CapabilityTable;

// A function-local static is constructed on first use, so it exists even when another static
// initialiser asks for it early.
CapabilityTable &deviceTable()
{
    static CapabilityTable table;
    return table;
}

// Built during static initialisation; the call_once also covers a use from another
// static initialiser that runs first.
std::once_flag g_built;

CapabilityTable &builtTable()
{
    // buildTable must reach the table through deviceTable: calling builtTable from inside the
    // call_once would wait on itself.
    std::call_once(g_built, [] { DeviceCapabilityManager::buildTable(); });
    return deviceTable();
}

// Initialising this constant is what forces the table to be built at start-up.
const bool g_tableAtStart = (builtTable(), true);

}  // namespace

void DeviceCapabilityManager::addCapability(const std::string &key, uint32_t version)
{
    try {
        // A repeated key is logged and the version stored first stays.
        if (!deviceTable().emplace(key, version).second)
            sdkLog(0, __FILE__, __LINE__, "%s:ERROR: Encountered device capability %s multiple times\r", kLogError,
                   key.c_str());
    } catch (const std::bad_alloc &) {
    }
}

void DeviceCapabilityManager::buildTable()
{
    addCapability("ulxgen.textBlock", 1);
    addCapability("ulxgen.positionMaps", 2);
    addCapability("ulxgen.pidMapWithOffset", 1);
}

bool DeviceCapabilityManager::isSupported(const FormatCapability &capability)
{
    if (!capability.usable) return false;
    const CapabilityTable &table = builtTable();
    auto found = table.find(capability.key);
    // The table holds the highest version supported. For "ulxgen.positionMaps", stored as 2,
    // requests for 1 and 2 pass and 3 fails; an unknown key fails at any version.
    return found != table.end() && found->second >= capability.version;
}

// ---- parsing

int handler_FormatCapabilities::handleStruct(StreamParser *parser, SymbolID)
{
    FormatCapability capability;
    handler_FormatCapabilityStruct handler(capability);
    int rc = parser->parseContainer(&handler);
    if (rc != 0) return rc;
    try {
        // Unusable records are appended too, so the caller can see that something was asked for
        // that can't be supported.
        m_out.push_back(capability);
    } catch (const std::bad_alloc &) {
        return kResultUnreadable;
    }
    return 0;
}

handler_FormatCapabilityStruct::handler_FormatCapabilityStruct(FormatCapability &capability)
    : m_capability(capability), m_hasKey(false)
{
}

int handler_FormatCapabilityStruct::handleValue(StreamParser *parser, SymbolID field, PropertyValue value)
{
    if (field == kSym_key) {
        const char *text = value.isString() && parser ? value.getCString(parser->getStringTable()) : nullptr;
        // A key that is not a string, or whose text can't be found, counts as no key. If the field
        // occurs twice, the last one decides.
        m_hasKey = text != nullptr;
        m_capability.key = text ? text : "";
    } else if (field == kSym_version) {
        if (value.isNumeric()) {
            m_capability.version = static_cast<uint32_t>(containerNumber(value));
        } else {
            // Nothing sets usable back to true, so a later valid version doesn't rescue the
            // record.
            m_capability.usable = false;
        }
    }
    return 0;
}

int handler_FormatCapabilityStruct::handleEnd(StreamParser *)
{
    // Tested at the end because the fields may come in any order.
    if (!m_hasKey) m_capability.usable = false;
    return 0;
}

int FormatCapabilitiesCreator::create(std::vector<FormatCapability> &out, BinaryContainer *container,
                                      SharedPtr<__ISimpleIStream> stream)
{
    BinaryStorage *storage = container ? container->getStorage() : nullptr;
    // Records gather here first, so a failed parse adds nothing to out. On success they go after
    // whatever out already holds.
    std::vector<FormatCapability> read;
    handler_FormatCapabilities handler(read);
    // Without a container both the storage and the reader pool are passed as null.
    int rc = parseFirstValue(stream, storage, storage ? storage->getIonReaderPool() : nullptr, tid_LIST, &handler);
    if (rc != QUORSDK_OK) return rc;
    try {
        out.insert(out.end(), read.begin(), read.end());
    } catch (const std::bad_alloc &) {
        return kResultUnreadable;
    }
    return QUORSDK_OK;
}

}  // namespace quorsdk
