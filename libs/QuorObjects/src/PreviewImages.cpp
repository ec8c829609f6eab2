/*
 * Answers preview image queries from a property list made at construction and three name vectors;
 * the getters return 1 when that list is missing.
 */
#include "PreviewImages.h"

#include "PropertyList.h"

namespace quorsdk {

PreviewImages::PreviewImages(IDigitalBook *book) : m_properties(__PropertyList::create(book)) {}

PreviewImages::~PreviewImages() {}

int PreviewImages::getSectionName(SymbolID &out)
{
    if (!m_properties) return 1;
    PropertyValue name = m_properties->getProperty(kSym_section_name);
    // A missing or non-symbol name yields 0 and still counts as success.
    out = name.isSymbol() ? static_cast<SymbolID>(name.getPayload()) : 0;
    return 0;
}

int PreviewImages::getOrientation(SymbolID &out)
{
    if (!m_properties) return 1;
    PropertyValue orientation = m_properties->getProperty(kSym_orientation);
    // Portrait is the fallback for a missing or non-symbol orientation.
    out = orientation.isSymbol() ? static_cast<SymbolID>(orientation.getPayload()) : kSym_portrait;
    return 0;
}

int PreviewImages::getImages(int kind, const ResourceNameVector *&out)
{
    if (!m_properties) return 1;
    switch (kind) {
    // The pointer refers to a member, so it is valid only while this object lives.
    case kToc: out = &m_toc; return 0;
    case kScrubbers: out = &m_scrubbers; return 0;
    case kThumbnails: out = &m_thumbnails; return 0;
    default: return 1;
    }
}

}  // namespace quorsdk
