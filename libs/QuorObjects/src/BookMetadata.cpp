/*
 * Answers questions about a book's metadata from two sources: entries grouped under a category
 * name, and the book's property list. The typed getters go through find, which tries the title
 * category first and the property list second, and then check the value's type. The title category
 * itself falls back to the book's metadata when it has no entry for a key, asking for the
 * uncategorised value so that the two do not call each other without end. Entries are stored under
 * string table ids of their keys and are written out as Ion structs.
 */
#include "BookMetadata.h"

#include <cstring>
#include <new>

#include "IDigitalBook.h"
#include "IIonWriter.h"
#include "SymbolTable.h"
#include "ion_types.h"

namespace quorsdk {

const char *const kTitleCategory = "ovello_title_metadata";

namespace {

enum { kNotSetUp = 1, kNoValue = 7, kWrongType = 8, kNotFound = 13 };

int32_t textLength(const char *text)
{
    return text ? static_cast<int32_t>(std::strlen(text)) : 0;
}

}  // namespace

// ---- CategorisedMetadatum

int CategorisedMetadatum::getValue(PropertyValue &out)
{
    if (!m_record || m_record->value.isUnset()) return kNoValue;
    out = m_record->value;
    return 0;
}

int CategorisedMetadatum::writeTo(const SharedPtr<IIonWriter> &writer)
{
    if (!writer || !m_record) return 20;
    int rc = writer->startContainer(0, tid_STRUCT);
    if (rc) return rc;
    const char *key = m_record->key.c_str();
    if ((rc = writer->writeString(kSym_key, key ? key : "", m_record->key.length()))) return rc;
    if ((rc = writer->writePropertyValue(kSym_value, m_record->value))) return rc;
    return writer->finishContainer();
}

// ---- CategorisedMetadata

int32_t CategorisedMetadata::keyId(const char *key, int32_t length, bool add) const
{
    // Reads pass add as false and writes pass it as true. Zero stands for no id, which is also the
    // result without a book, a string table or a key.
    IStringTable *strings = m_book ? m_book->getStringTable() : nullptr;
    if (!strings || !key) return 0;
    int32_t id = 0;
    strings->getId(id, key, length, add);
    return id;
}

int CategorisedMetadata::getCategory(ImmutableString &out)
{
    if (m_name.length() <= 0) return 1;
    out = m_name;
    return 0;
}

// Stored entries win, and all of those under the key are returned. Only the title category goes on
// to ask the book's metadata, and that yields a single entry; other categories return kNotFound.
// The vector is cleared first, so it is empty after a failure.
int CategorisedMetadata::getMetadata(const char *key, MetadatumVector &out)
{
    out.clear();
    int32_t id = keyId(key, textLength(key), false);
    if (id != 0) {
        auto range = m_entries.equal_range(id);
        for (auto it = range.first; it != range.second; ++it) out.push_back(it->second);
    }
    if (!out.empty()) return 0;

    SharedPtr<IMetadata> metadata;
    if (m_name != kTitleCategory || !m_book || m_book->getMetadata(metadata) != 0 || !metadata) return kNotFound;
    PropertyValue value;
    int rc = metadata->getValue(key, value, false);
    if (rc != 0) return rc;
    IStringTable *strings = m_book->getStringTable();
    SharedPtr<__Metadatum> record(new __Metadatum());
    strings->internString(record->key, key, -1);
    // Symbols become text here because find expects a string from the title category and turns it
    // back into a symbol for getSymbol; a symbol left as it is would end there as kWrongType. A
    // symbol without a name becomes the empty string.
    if (value.isSymbol()) {
        int32_t length = 0;
        const char *name = m_book->getSymbolTable()->getSymbolName(static_cast<SymbolID>(value.getPayload()), &length);
        value = PropertyValue::makeString(strings, name ? name : "", name ? length : 0);
    }
    record->value = value;
    // Built afresh on each call and not kept in m_entries, so writeTo does not emit it and
    // addMetadatum does not weigh its priority.
    out.push_back(SharedPtr<ICategorisedMetadatum>(new CategorisedMetadatum(record)));
    return 0;
}

// Replaces everything held under the key without comparing priorities; an empty list just removes
// the key's entries.
int CategorisedMetadata::setMetadata(const char *key, const CategorisedMetadatumVector &entries)
{
    int32_t id = keyId(key, textLength(key), true);
    m_entries.erase(id);
    for (const SharedPtr<CategorisedMetadatum> &entry : entries) m_entries.emplace(id, entry);
    return 0;
}

int CategorisedMetadata::setCategory(ImmutableString name)
{
    m_name = name;
    return 0;
}

// Keeps the entries of the highest priority. With a stored priority of 2, adding 3 drops the old
// entries, adding 2 stores one more beside them, and adding 1 changes nothing yet still returns 0.
// A null entry counts as -1.
int CategorisedMetadata::addMetadatum(ImmutableString key, const SharedPtr<CategorisedMetadatum> &entry)
{
    int32_t id = keyId(key.c_str(), key.length(), true);
    auto found = m_entries.find(id);
    if (found == m_entries.end()) {
        m_entries.emplace(id, entry);
        return 0;
    }
    // One entry speaks for the whole key, which holds because entries added by this method under
    // one key share a priority. Lists given to setMetadata are not checked for that.
    int32_t stored = found->second ? found->second->getPriority() : -1;
    int32_t priority = entry ? entry->getPriority() : -1;
    if (stored < priority) {
        m_entries.erase(id);
        m_entries.emplace(id, entry);
    } else if (stored == priority) {
        m_entries.emplace(id, entry);  // after the entries of the key
    }
    return 0;
}

// An empty set writes nothing and succeeds, even with a null writer. Otherwise the entries go into
// a list inside a struct, so the two closing calls at the end finish the list first and then the
// struct.
int CategorisedMetadata::writeTo(const SharedPtr<IIonWriter> &writer)
{
    if (m_entries.empty()) return 0;
    if (!writer) return 20;
    int rc = writer->startContainer(0, tid_STRUCT);
    if (rc) return rc;
    const char *name = m_name.c_str();
    if ((rc = writer->writeString(kSym_category, name ? name : "", m_name.length()))) return rc;
    if ((rc = writer->startContainer(kSym_metadata, tid_LIST))) return rc;
    for (auto &entry : m_entries)
        if (entry.second && (rc = entry.second->writeTo(writer))) return rc;
    if ((rc = writer->finishContainer())) return rc;
    return writer->finishContainer();
}

// ---- BookMetadata

BookMetadata::BookMetadata(IDigitalBook *book) : m_properties(__PropertyList::create(book)), m_book(book) {}

// Only the first entry counts, and each kind of failure becomes kNoValue, which find takes as the
// cue to read the property list.
int BookMetadata::lookupCategorised(const char *category, const char *key, PropertyValue &out)
{
    SharedPtr<ICategorisedMetadata> metadata;
    if (!m_book || m_book->getCategorisedMetadata(category, metadata) != 0 || !metadata) return kNoValue;
    MetadatumVector entries;
    if (metadata->getMetadata(key, entries) != 0 || entries.empty() || !entries[0]) return kNoValue;
    return entries[0]->getValue(out) == 0 ? 0 : kNoValue;
}

// The property list is read only when the title category has no value; a categorised value that is
// not text ends a symbol lookup with kWrongType instead. The caller's value is written only on
// success.
int BookMetadata::find(const char *key, SymbolID property, PropertyValue &out, bool symbolFromText)
{
    if (!m_properties || !m_book) return kNotSetUp;
    PropertyValue value;
    if (lookupCategorised(kTitleCategory, key, value) == 0) {
        if (symbolFromText) {
            if (!value.isString()) return kWrongType;
            const char *text = value.getCString(m_book->getStringTable());
            SymbolID id = text ? m_book->getSymbolTable()->findSymbol(text, -1) : 0;
            value = PropertyValue::initSymbol(id);
        }
    } else {
        value = m_properties->getProperty(property);
    }
    if (value.isUnset()) return kNoValue;
    out = value;
    return 0;
}

int BookMetadata::getText(const char *key, SymbolID property, ImmutableString &out)
{
    PropertyValue value;
    int rc = find(key, property, value, false);
    if (rc) return rc;
    if (!value.isString()) return kWrongType;
    out = value.getString(m_book->getStringTable());
    return 0;
}

int BookMetadata::getSymbol(const char *key, SymbolID property, SymbolID &out)
{
    PropertyValue value;
    int rc = find(key, property, value, true);
    if (rc) return rc;
    if (!value.isSymbol()) return kWrongType;
    out = static_cast<SymbolID>(value.getPayload());
    return 0;
}

int BookMetadata::getFlag(const char *key, SymbolID property, bool &out)
{
    PropertyValue value;
    int rc = find(key, property, value, false);
    if (rc) return rc;
    if (!value.isBool()) return kWrongType;
    out = value.getPayload() != 0;
    return 0;
}

int BookMetadata::getWhole(const char *key, SymbolID property, int32_t &out)
{
    PropertyValue value;
    int rc = find(key, property, value, false);
    if (rc) return rc;
    // Floats are accepted as well as integers here, whereas getVersion takes floats only.
    if (!value.isIntegerKind() && !value.isFloatKind()) return kWrongType;
    out = value.getInt();
    return 0;
}

int BookMetadata::getVersion(double &out)
{
    PropertyValue value;
    int rc = find("version", kSym_version, value, false);
    if (rc) return rc;
    if (!value.isFloatKind()) return kWrongType;
    out = value.getFloat();
    return 0;
}

int BookMetadata::getTitle(ImmutableString &out) { return getText("title", kSym_title, out); }

int BookMetadata::getAuthors(TableStringVector &out)
{
    ImmutableString text;
    int rc = getText("author", kSym_author, text);
    // Appends without clearing the vector, so a reused one keeps its old names. The author value
    // is a single string and adds one element.
    if (rc == 0) out.push_back(text);
    return rc;
}

int BookMetadata::getISBN(ImmutableString &out) { return getText("ISBN", kSym_ISBN, out); }
int BookMetadata::getQARN(ImmutableString &out) { return getText("QARN", kSym_QARN, out); }
int BookMetadata::getISBN10(ImmutableString &out) { return getText("ISBN-10", kSym_ISBN_10, out); }
int BookMetadata::getISBN13(ImmutableString &out) { return getText("ISBN-13", kSym_ISBN_13, out); }
int BookMetadata::getMHID(ImmutableString &out) { return getText("MHID", kSym_MHID, out); }
int BookMetadata::getLanguage(ImmutableString &out) { return getText("language", kSym_language, out); }
int BookMetadata::getMime(ImmutableString &out) { return getText("mime", kSym_mime, out); }

int BookMetadata::getTargetWideDimension(int32_t &out)
{
    return getWhole("target_WideDimension", kSym_target_WideDimension, out);
}

int BookMetadata::getTargetNarrowDimension(int32_t &out)
{
    return getWhole("target_NarrowDimension", kSym_target_NarrowDimension, out);
}

int BookMetadata::getIssueDate(ImmutableString &out) { return getText("issue_date", kSym_issue_date, out); }
int BookMetadata::isTTSEnabled(bool &out) { return getFlag("is_TTS_enabled", kSym_is_TTS_enabled, out); }

int BookMetadata::getBindingDirection(SymbolID &out)
{
    return getSymbol("binding_direction", kSym_binding_direction, out);
}

int BookMetadata::getOrientation(SymbolID &out) { return getSymbol("orientation", kSym_orientation, out); }
int BookMetadata::supportsPortrait(bool &out) { return getFlag("support_portrait", kSym_support_portrait, out); }
int BookMetadata::supportsLandscape(bool &out) { return getFlag("support_landscape", kSym_support_landscape, out); }
int BookMetadata::getDescription(ImmutableString &out) { return getText("description", kSym_description, out); }
int BookMetadata::getHyphens(SymbolID &out) { return getSymbol("hyphens", kSym_hyphens, out); }
int BookMetadata::getPublisher(ImmutableString &out) { return getText("publisher", kSym_publisher, out); }

int BookMetadata::getDateCreated(PropertyTimestamp &out)
{
    PropertyValue value;
    int rc = find("date_created", kSym_date_created, value, false);
    if (rc) return rc;
    // The conversion doubles as the type test, so its failure is reported as kWrongType.
    if (!value.getTimestamp(out)) return kWrongType;
    return 0;
}

int BookMetadata::getCoverPage(SymbolID &out) { return getSymbol("cover_page", kSym_cover_page, out); }
int BookMetadata::getCoverImage(SymbolID &out) { return getSymbol("cover_image", kSym_cover_image, out); }

int BookMetadata::getIllustrators(TableStringVector &out)
{
    ImmutableString text;
    int rc = getText("illustrator", kSym_illustrator, text);
    if (rc == 0) out.push_back(text);
    return rc;
}

int BookMetadata::getQtvContentType(ImmutableString &out)
{
    return getText("qtv_content_type", kSym_qtv_content_type, out);
}

// Once the setup check has passed, out is cleared, so unlike find this method does not keep the
// caller's old value on failure. The flag picks one source, with no fallback from one to the other
// here.
int BookMetadata::getValue(const char *key, PropertyValue &out, bool categorised)
{
    if (!m_properties || !m_book) return kNotSetUp;
    out = PropertyValue();
    if (!key) return kNoValue;
    if (categorised) {
        // This one key is handed back as a symbol; other categorised values keep the type they
        // were stored with.
        if (lookupCategorised(kTitleCategory, key, out) == 0 && std::strcmp(key, "page_progression_direction") == 0) {
            if (!out.isString()) {
                out = PropertyValue();
                return kWrongType;
            }
            const char *text = out.getCString(m_book->getStringTable());
            out = PropertyValue::initSymbol(text ? m_book->getSymbolTable()->findSymbol(text, -1) : 0);
        }
        return out.isUnset() ? kNoValue : 0;
    }
    // An id of 0, as when there is no symbol table, skips the property lookup and leaves out
    // unset, which gives kNoValue.
    SymbolID id = m_book->getSymbolTable() ? m_book->getSymbolTable()->findSymbol(key, -1) : 0;
    if (id != 0) out = m_properties->getProperty(id);
    return out.isUnset() ? kNoValue : 0;
}

}  // namespace quorsdk
