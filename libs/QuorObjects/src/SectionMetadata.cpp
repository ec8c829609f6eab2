/*
 * Answers questions about one section of a book from two sources: a property list held by the
 * object, and the section's auxiliary data. The property list is asked first; the auxiliary data
 * is fetched through the book when a lookup first needs it and is then kept for later ones. Text
 * and flag getters share one helper each, which turns the stored value into the caller's type.
 * Results come back as a code, 0 for success, with the value in an out argument that stays
 * untouched on failure.
 */
#include "SectionMetadata.h"

#include <string>

#include "AuxiliaryData.h"
#include "IBookContent.h"
#include "IDigitalBook.h"
#include "PropertyList.h"
#include "SymbolTable.h"

namespace quorsdk {

namespace {
const int kNotPresent = 7;
const int kWrongType = 8;
}  // namespace

SectionMetadata::SectionMetadata(IDigitalBook *book, SymbolID sectionId)
    : m_book(book), m_properties(__PropertyList::create(book)), m_sectionId(sectionId), m_versionInfoResult(0)
{
}

SectionMetadata::~SectionMetadata() {}

void SectionMetadata::setProperty(SymbolID id, const PropertyValue &value)
{
    if (m_properties)
        m_properties->setProperty(id, value, false);
}

int SectionMetadata::getText(SymbolID id, const char *key, ImmutableString &out, bool askAuxiliary)
{
    PropertyValue value;
    if (m_properties)
        value = m_properties->getProperty(id);
    // A value in the property list wins even if its type is unsuitable: the auxiliary data is
    // asked when the value is unset, not when it is of the wrong kind.
    if (value.isUnset()) {
        if (!askAuxiliary)
            return kNotPresent;
        // If loading the auxiliary data fails, value stays unset and the caller gets kNotPresent,
        // not the load's own code.
        getAuxiliaryValue(key, value);
        if (value.isUnset())
            return kNotPresent;
    }
    if (value.isString()) {
        out = value.getString(m_book ? m_book->getStringTable() : nullptr);
    } else if (value.isBlob()) {
        int32_t length = 0;
        const unsigned char *bytes = value.getBlobData(&length);
        // The length comes from the blob, so no closing NUL is needed. A null pointer is paired
        // with length 0, whatever length was reported.
        out = ImmutableString(std::string(reinterpret_cast<const char *>(bytes), bytes ? length : 0));
    } else {
        return kWrongType;
    }
    return 0;
}

int SectionMetadata::getFlag(SymbolID id, const char *key, bool &out)
{
    PropertyValue value;
    if (m_properties)
        value = m_properties->getProperty(id);
    if (value.isUnset()) {
        getAuxiliaryValue(key, value);
        if (value.isUnset())
            return kNotPresent;
    }
    // The type is not checked here, unlike in getText: payload 0 is false, while 1 or 2 is true.
    out = value.getPayload() != 0;
    return 0;
}

int SectionMetadata::getSectionTitle(ImmutableString &out) { return getText(kSym_section_title, "section_title", out, true); }
// The mime type is looked for in the auxiliary data only once that is loaded.
int SectionMetadata::getMime(ImmutableString &out) { return getText(kSym_mime, "mime", out, static_cast<bool>(m_auxiliaryData)); }
int SectionMetadata::getSectionKicker(ImmutableString &out) { return getText(kSym_section_kicker, "section_kicker", out, true); }
int SectionMetadata::getSectionDescription(ImmutableString &out)
{
    return getText(kSym_section_description, "section_description", out, true);
}
int SectionMetadata::getSectionAuthor(ImmutableString &out) { return getText(kSym_section_author, "section_author", out, true); }
int SectionMetadata::getSectionDateCreated(ImmutableString &out)
{
    return getText(kSym_section_date_created, "section_date_created", out, true);
}
int SectionMetadata::getSectionTags(ImmutableString &out) { return getText(kSym_section_tags, "section_tags", out, true); }
int SectionMetadata::isAdvertisement(bool &out) { return getFlag(kSym_is_advertisement, "is_advertisement", out); }
int SectionMetadata::getSmoothScrolling(ImmutableString &out)
{
    return getText(kSym_smooth_scrolling, "smooth_scrolling", out, true);
}
int SectionMetadata::isHiddenFromToc(bool &out) { return getFlag(kSym_hide_from_toc, "hide_from_toc", out); }
int SectionMetadata::getSectionLayout(ImmutableString &out) { return getText(kSym_section_layout, "section_layout", out, true); }
int SectionMetadata::hasAudio(bool &out) { return getFlag(kSym_has_audio, "has_audio", out); }
int SectionMetadata::hasVideo(bool &out) { return getFlag(kSym_has_video, "has_video", out); }
int SectionMetadata::hasSlideshow(bool &out) { return getFlag(kSym_has_slideshow, "has_slideshow", out); }

int SectionMetadata::getSectionId(SymbolID &out)
{
    out = m_sectionId;
    return 0;
}

int SectionMetadata::getValueByName(const char *name, PropertyValue &out)
{
    if (!m_properties)
        return 1;
    ISymbolTable *symbols = m_book ? m_book->getSymbolTable() : nullptr;
    // Id 0 covers an unknown name, a null name and a missing symbol table; all three end in code
    // 13 below, without asking the auxiliary data.
    SymbolID id = (symbols && name) ? symbols->findSymbol(name, -1) : 0;
    PropertyValue value = id != 0 ? m_properties->getProperty(id) : PropertyValue();
    if (value.isUnset())
        return 13;
    out = value;
    return 0;
}

int SectionMetadata::getAuxiliaryValue(const char *key, PropertyValue &out)
{
    // The data is stored after both calls succeed, so a failed load is tried again at the next
    // lookup.
    if (!m_auxiliaryData && m_book) {
        SharedPtr<IBookContent> content;
        int rc = m_book->getBookContent(content);
        if (rc != 0)
            return rc;
        if (content) {
            SharedPtr<IAuxiliaryData> data;
            rc = content->getAuxiliaryDataFor(m_sectionId, data);
            if (rc != 0)
                return rc;
            m_auxiliaryData = data;
        }
    }
    // Having no auxiliary data counts as success and leaves out as it was, so callers must test
    // the value and not just the code.
    if (!m_auxiliaryData)
        return 0;
    return m_auxiliaryData->getValueWithFallback(key ? key : "", out, true);
}

}  // namespace quorsdk
