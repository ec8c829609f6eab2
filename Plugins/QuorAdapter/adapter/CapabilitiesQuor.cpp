#include "CapabilitiesQuor.h"

#include "IMetadata.h"
#include "PropertyValue.h"
#include "SharedPtr.h"

namespace Vesk {
namespace Plugin {
namespace {

const char kCapabilityCategory[] = "ovello_capability_metadata";
const char kFixedLayoutKey[] = "quor_fixed_layout";
const char kHasTextKey[] = "quor_has_text";

// The first entry of the key as a flag: set and non-zero. A missing key or an unreadable
// first entry leaves the flag as it was.
void readFlag(quorsdk::ICategorisedMetadata& metadata, const char* key, bool& flag)
{
    quorsdk::MetadatumVector entries;
    if (metadata.getMetadata(key, entries) != 0 || entries.empty() || !entries[0]) return;
    quorsdk::PropertyValue value;
    if (entries[0]->getValue(value) != 0) return;
    flag = !value.isUnset() && value.getPayload() != 0;
}

}  // namespace

CapabilitiesQuor::CapabilitiesQuor(quorsdk::IDigitalBook* book)
{
    if (!book) return;
    quorsdk::SharedPtr<quorsdk::ICategorisedMetadata> metadata;
    if (book->getCategorisedMetadata(kCapabilityCategory, metadata) != 0 || !metadata) return;
    readFlag(*metadata, kFixedLayoutKey, m_fixedLayout);
    readFlag(*metadata, kHasTextKey, m_hasText);
}

CapabilitiesQuor::~CapabilitiesQuor() {}

bool CapabilitiesQuor::canChangeFontSize() const { return !m_fixedLayout && m_hasText; }
bool CapabilitiesQuor::canChangeLineSpacing() const { return !m_fixedLayout && m_hasText; }
bool CapabilitiesQuor::canChangeMargins() const { return !m_fixedLayout; }
bool CapabilitiesQuor::canChangeColumnCount() const { return false; }
bool CapabilitiesQuor::canChangeColors() const { return !m_fixedLayout; }
bool CapabilitiesQuor::canZoomPages() const { return true; }

}  // namespace Plugin
}  // namespace Vesk
