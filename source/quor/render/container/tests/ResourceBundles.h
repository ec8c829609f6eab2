// Resource bundles written for tests: binary containers of external resources with their
// data, as the host's bundles hold icons, vector images and dictionaries.
#ifndef QUOR_TESTS_RESOURCEBUNDLES_H
#define QUOR_TESTS_RESOURCEBUNDLES_H

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "ContainerBuilder.h"

namespace quor_test {

// A resource of a bundle: its name, its data and its format and mime (0, null: left out),
// and optionally the location its data is kept under (shared when two name the same), its
// page index, the name of its thumbnail resource, further properties, and no data at all.
struct BundleResource {
    BundleResource(std::string name, std::string data, SID format = 0, const char *mime = nullptr)
        : name(std::move(name)), data(std::move(data)), format(format), mime(mime)
    {
    }
    BundleResource &at(const std::string &where)
    {
        location = where;
        return *this;
    }
    BundleResource &page(int index)
    {
        pageIndex = index;
        return *this;
    }
    BundleResource &withThumbnail(const std::string &resource)
    {
        thumbnail = resource;
        return *this;
    }
    BundleResource &withoutData()
    {
        noData = true;
        return *this;
    }
    BundleResource &with(SID field, container_test::IonValue value)
    {
        extra.emplace_back(field, std::move(value));
        return *this;
    }

    std::string name;
    std::string data;
    SID format;
    const char *mime;
    std::string location;
    int pageIndex = -1;
    std::string thumbnail;
    bool noData = false;
    std::vector<std::pair<SID, container_test::IonValue>> extra;
};

// A binary container holding the resources: each an external_resource entity named by its
// symbol, its data a raw media entity under the location's symbol.
inline container_test::Bytes bundleBytes(const std::vector<BundleResource> &resources)
{
    using container_test::ionString;
    using container_test::ionSymbol;
    container_test::ContainerBuilder b;
    std::vector<std::string> names;
    auto symbolOf = [&names](const std::string &text) {
        for (size_t i = 0; i < names.size(); ++i)
            if (names[i] == text) return static_cast<SID>(610 + i);
        names.push_back(text);
        return static_cast<SID>(610 + names.size() - 1);
    };
    std::vector<SID> stored;
    for (const BundleResource &r : resources) {
        const std::string location = r.location.empty() ? r.name + ".data" : r.location;
        SID name = symbolOf(r.name);
        SID data = symbolOf(location);
        SID thumbnail = r.thumbnail.empty() ? 0 : symbolOf(r.thumbnail);
        std::vector<std::pair<SID, container_test::IonValue>> fields = {
            {quorsdk::kSym_resource_name, ionSymbol(name)},
            {quorsdk::kSym_location, ionString(location)},
            {quorsdk::kSym_format, r.format ? ionSymbol(r.format) : nullptr},
            {quorsdk::kSym_mime, r.mime ? ionString(r.mime) : nullptr},
            {quorsdk::kSym_page_index, r.pageIndex >= 0 ? container_test::ionInt(r.pageIndex) : nullptr},
            {quorsdk::kSym_thumbnails, thumbnail ? ionSymbol(thumbnail) : nullptr}};
        fields.insert(fields.end(), r.extra.begin(), r.extra.end());
        b.entity(name, quorsdk::kSym_external_resource, container_test::ionDocument(container_test::ionStruct(fields)));
        if (!r.noData && std::find(stored.begin(), stored.end(), data) == stored.end()) {
            b.entity(data, quorsdk::kSym_bcRawMedia, r.data);
            stored.push_back(data);
        }
    }
    b.docSymbols = container_test::documentSymbols(609, names);
    return b.build();
}

}  // namespace quor_test

#endif
