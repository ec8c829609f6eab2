/*
 * Reads the features a book's content uses and checks them against those a client offers. Nested
 * handlers follow the stream from the `features` list to each feature struct and its version info,
 * and finished features land in a ContentFeatures object. There they are grouped by the string
 * table id of their namespace, so lookups first turn a namespace into an id. The support checks at
 * the end use those lookups and compare versions feature by feature.
 */
#include "ContentFeatures.h"

#include "IDigitalBook.h"
#include "SDKLog.h"
#include "StreamParser.h"
#include "StreamReaderUtils.h"

namespace quorsdk {

namespace {
enum { kResultParseFailed = 4, kResultNotFound = 13 };
}

// Returns 0 when there is no table or text, and also when the lookup sets no id. Callers that only
// search pass add as false, so that asking for an unknown namespace does not add it to the table.
int32_t ContentFeatures::namespaceId(const char *text, int32_t length, bool add) const
{
    if (!m_strings || !text) return 0;
    int32_t id = 0;
    m_strings->getId(id, text, length, add);
    return id;
}

const FeatureVector *ContentFeatures::featuresOf(const ImmutableString &ns) const
{
    // An id is only valid within its own table. A namespace string from another table, such as the
    // book's when the client is asked, is looked up again by its text.
    int32_t id = ns.table() == m_strings && ns.id() != 0 ? ns.id() : namespaceId(ns.c_str(), ns.length(), false);
    if (id == 0) return nullptr;
    auto found = m_features.find(id);
    // An empty group counts as not found, so callers that get a pointer have at least one entry.
    return found == m_features.end() || found->second.empty() ? nullptr : &found->second;
}

int ContentFeatures::getFeatures(const ImmutableString &ns, FeatureVector &out)
{
    const FeatureVector *features = featuresOf(ns);
    if (!features) return kResultNotFound;
    // The caller gets a copy of the vector, but the features in it are shared.
    out = *features;
    return 0;
}

int ContentFeatures::getFeature(const ImmutableString &ns, const ImmutableString &key, SharedPtr<IFeature> &out)
{
    const FeatureVector *features = featuresOf(ns);
    if (!features) return kResultNotFound;
    const char *keyText = key.c_str();
    for (const SharedPtr<IFeature> &feature : *features) {
        // Keys are compared by text, since the feature holds a std::string. If a key was added
        // twice, the first one is returned.
        if (feature && keyText && feature->getKey() == keyText) {
            out = feature;
            return 0;
        }
    }
    return kResultNotFound;
}

int ContentFeatures::addFeature(const SharedPtr<IFeature> &feature)
{
    if (!feature) return 0;
    const std::string &ns = feature->getNamespace();
    // Adding the namespace to the table here is what lets later lookups find its id.
    m_features[namespaceId(ns.c_str(), static_cast<int32_t>(ns.size()), true)].push_back(feature);
    return 0;
}

int ContentFeaturesParserHandler::handleList(StreamParser *parser, SymbolID field)
{
    // Lists under other names are not read and are no error.
    if (field != kSym_features) return 0;
    FeatureListHandler list(m_book, m_target);
    int rc = parser->parseContainer(&list);
    if (rc != 0)
        sdkLog(0, __FILE__, __LINE__, "%s:Failed to parse the feature in OvelloFeatures, ErrorCode : %d\r", kLogError,
               rc);
    return rc;
}

int FeatureListHandler::handleStruct(StreamParser *parser, SymbolID)
{
    FeatureHandler handler(m_book);
    int rc = parser->parseContainer(&handler);
    if (rc != 0)
        sdkLog(0, __FILE__, __LINE__, "%s:Failed to parse the feature in OvelloFeatures, ErrorCode : %d\r", kLogError,
               rc);
    SharedPtr<IFeature> feature;
    handler.getFeature(feature);
    if (m_target) m_target->addFeature(feature);
    return rc;
}

int FeatureHandler::handleValue(StreamParser *parser, SymbolID field, PropertyValue value)
{
    // Other plain fields of a feature are ignored.
    if (field != kSym_namespace && field != kSym_key) return 0;
    IStringTable *strings = parser ? parser->getStringTable() : nullptr;
    const char *text = strings ? value.getCString(strings) : nullptr;
    // Without a text the feature keeps the namespace or key it had.
    if (!text) return 0;
    if (field == kSym_namespace)
        m_feature->setNamespace(text);
    else
        m_feature->setKey(text);
    return 0;
}

int FeatureHandler::handleStruct(StreamParser *parser, SymbolID field)
{
    if (field == kSym_version_info) {
        VersionInfoStructHandler handler(m_book, kSym_namespace);
        int rc = parser->parseContainer(&handler);
        if (rc != 0) {
            sdkLog(0, __FILE__, __LINE__, "%s:Failed to parse the version info structure in features, ErrorCode : %d\r",
                   kLogError, rc);
            return rc;
        }
        // The handler's own check result is not asked for here; whether the client supports the
        // feature is decided later by checkFeatureSupport.
        SharedPtr<IVersionInfo> info;
        handler.getVersionInfo(info);
        m_feature->setVersionInfo(info);
        return 0;
    }
    int rc = StreamReaderUtils::readList(this, parser, field, true);
    sdkLog(0, __FILE__, __LINE__, "%s:Parsing unknown elements in Ovello Features (Error Code: %d)\r", kLogError, rc);
    return rc;
}

int ContentFeaturesCreator::create(SharedPtr<IContentFeatures> &out, const SharedPtr<__ISimpleIStream> &stream)
{
    SharedPtr<ContentFeatures> features(new ContentFeatures(m_stringTable));
    StreamParser parser(m_book, stream);
    ContentFeaturesParserHandler handler(m_book, features);
    int rc = parser.next();
    if (rc == 0) rc = parser.parseContainer(&handler);
    if (rc != 0) {
        sdkLog(0, __FILE__, __LINE__, "%s:Error parsing Ovello Features (Error Code: %d)\r", kLogError, rc);
        parser.nextStream();
        return kResultParseFailed;
    }
    // Handed out only on success, so a failed parse leaves the caller's pointer alone.
    out = features;
    return 0;
}

// Returns 1 when the client lacks a feature the book uses in this namespace, or offers it in a
// version that does not fit, else 0. If the book uses two keys and the client offers only the
// first, the second lookup fails and the result is 1. A missing feature set on either side, or a
// namespace the book does not use, gives 0.
int checkFeatureSupport(const SharedPtr<IContentFeatures> &book, const SharedPtr<IContentFeatures> &client,
                        const ImmutableString &ns)
{
    if (!book || !client) return 0;
    FeatureVector features;
    if (book->getFeatures(ns, features) != 0) return 0;
    for (const SharedPtr<IFeature> &feature : features) {
        if (!feature) continue;
        SharedPtr<IFeature> offered;
        ImmutableString key(feature->getKey());
        if (client->getFeature(ns, key, offered) != 0 || !offered) return 1;
        // Both nonzero results count as unsupported: 1 for the version and 2 for features that do
        // not match.
        if (compareFeatures(feature, offered) != 0) return 1;
    }
    return 0;
}

int checkFeatureSupportForNamespaces(const SharedPtr<IContentFeatures> &book, const SharedPtr<IContentFeatures> &client,
                                     const Vector<ImmutableString> &namespaces)
{
    if (!book || !client) return 0;
    // The first unsupported namespace decides, and the rest are not checked.
    for (const ImmutableString &ns : namespaces)
        if (checkFeatureSupport(book, client, ns) == 1) return 1;
    return 0;
}

}  // namespace quorsdk
