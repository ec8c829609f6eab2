// A metadata category of values by key, as a book's capabilities category answers them.
#ifndef QUOR_SERVICES_TESTING_FAKEMETADATA_H
#define QUOR_SERVICES_TESTING_FAKEMETADATA_H

#include <map>
#include <string>

#include "IMetadata.h"

namespace quor {
namespace testing {

class Metadatum : public quorsdk::ICategorisedMetadatum {
public:
    explicit Metadatum(quorsdk::PropertyValue value) : m_value(value) {}
    int getValue(quorsdk::PropertyValue &out) override
    {
        out = m_value;
        return 0;
    }

private:
    quorsdk::PropertyValue m_value;
};

// Answers 13 for a key it does not hold.
class Category : public quorsdk::ICategorisedMetadata {
public:
    int getCategory(quorsdk::ImmutableString &) override { return 1; }
    int getMetadata(const char *key, quorsdk::MetadatumVector &out) override
    {
        out.clear();
        auto it = values.find(key);
        if (it == values.end()) return 13;
        out.push_back(quorsdk::SharedPtr<quorsdk::ICategorisedMetadatum>(new Metadatum(it->second)));
        return 0;
    }
    int setMetadata(const char *, const quorsdk::CategorisedMetadatumVector &) override { return 0; }
    std::map<std::string, quorsdk::PropertyValue> values;
};

}  // namespace testing
}  // namespace quor

#endif
