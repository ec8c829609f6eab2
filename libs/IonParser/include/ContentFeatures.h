// The content features a book requires of its reader (the `content_features` entity),
// and the checks of a book's features against the client's.
#ifndef QUORSDK_CONTENTFEATURES_H
#define QUORSDK_CONTENTFEATURES_H

#include <map>

#include "AbstractCreator.h"
#include "AbstractParserHandler.h"
#include "SimpleIStream.h"
#include "StringTable.h"
#include "VersionInfo.h"

namespace quorsdk {

typedef Vector<SharedPtr<IFeature>> FeatureVector;

class QUORSDK_API IContentFeatures {
public:
    QUORSDK_DECLARE_ALLOCATION
    virtual ~IContentFeatures() {}
    // Replaces out with the features of the namespace in the order added: 0; 13 (out
    // untouched) when it has none.
    virtual int getFeatures(const ImmutableString &ns, FeatureVector &out) = 0;
    // The first feature of the namespace with that key: 0, or 13.
    virtual int getFeature(const ImmutableString &ns, const ImmutableString &key, SharedPtr<IFeature> &out) = 0;
};

// Features by the namespace's id in the string table given (not owned).
class QUORSDK_API ContentFeatures : public virtual IContentFeatures {
public:
    explicit ContentFeatures(IStringTable *strings) : m_strings(strings) {}
    int getFeatures(const ImmutableString &ns, FeatureVector &out) override;
    int getFeature(const ImmutableString &ns, const ImmutableString &key, SharedPtr<IFeature> &out) override;
    int addFeature(const SharedPtr<IFeature> &feature);

private:
    int32_t namespaceId(const char *text, int32_t length, bool add) const;
    const FeatureVector *featuresOf(const ImmutableString &ns) const;

    IStringTable *m_strings;
    std::map<int32_t, FeatureVector> m_features;
};

class QUORSDK_API ContentFeaturesParserHandler : public AbstractParserHandler {
public:
    ContentFeaturesParserHandler(IDigitalBook *book, const SharedPtr<ContentFeatures> &target)
        : AbstractParserHandler(book), m_target(target)
    {
    }
    int handleList(StreamParser *parser, SymbolID field) override;

private:
    SharedPtr<ContentFeatures> m_target;
};

class QUORSDK_API FeatureListHandler : public AbstractParserHandler {
public:
    FeatureListHandler(IDigitalBook *book, const SharedPtr<ContentFeatures> &target)
        : AbstractParserHandler(book), m_target(target)
    {
    }
    int handleStruct(StreamParser *parser, SymbolID field) override;

private:
    SharedPtr<ContentFeatures> m_target;
};

class QUORSDK_API FeatureHandler : public AbstractParserHandler {
public:
    explicit FeatureHandler(IDigitalBook *book) : AbstractParserHandler(book), m_feature(new Feature()) {}
    int handleValue(StreamParser *parser, SymbolID field, PropertyValue value) override;
    int handleStruct(StreamParser *parser, SymbolID field) override;
    virtual void getFeature(SharedPtr<IFeature> &out) { out = m_feature; }

private:
    SharedPtr<Feature> m_feature;
};

class QUORSDK_API ContentFeaturesCreator : public AbstractCreator {
public:
    explicit ContentFeaturesCreator(IDigitalBook *book) : AbstractCreator(book) {}
    // 0 with out set; 4 with out unchanged.
    virtual int create(SharedPtr<IContentFeatures> &out, const SharedPtr<__ISimpleIStream> &stream);
};

// 0 when every book feature of the namespace is supported by the client (or either side
// has no features), 1 when one is not.
QUORSDK_API int checkFeatureSupport(const SharedPtr<IContentFeatures> &book, const SharedPtr<IContentFeatures> &client,
                                    const ImmutableString &ns);
QUORSDK_API int checkFeatureSupportForNamespaces(const SharedPtr<IContentFeatures> &book,
                                                 const SharedPtr<IContentFeatures> &client,
                                                 const Vector<ImmutableString> &namespaces);

}  // namespace quorsdk

#endif
