// Resource bundles of hyphenation dictionaries for tests: the converted dictionaries of the
// build (QUOR_HYPHEN_DICTIONARY_DIR) written into a container with the storage tests' builder.
#ifndef QUOR_RENDER_TEXT_HYPHEN_TESTS_DICTIONARYBUNDLE_H
#define QUOR_RENDER_TEXT_HYPHEN_TESTS_DICTIONARYBUNDLE_H

#include <fstream>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

#include "ContainerBuilder.h"
#include "UlxSymbols.h"

namespace quor_test {

inline container_test::Bytes fileBytes(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    return container_test::Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

inline container_test::Bytes converted(const char *name)
{
    return fileBytes(std::string(QUOR_HYPHEN_DICTIONARY_DIR) + "/" + name);
}

// A bundle with a resource per (name, bytes), the data of each under name + ".data".
inline std::string bundle(const storage_test::TempDir &dir, const std::string &file,
                          const std::vector<std::pair<std::string, container_test::Bytes>> &resources)
{
    container_test::ContainerBuilder b;
    std::vector<std::string> names;
    for (const auto &r : resources) {
        names.push_back(r.first);
        names.push_back(r.first + ".data");
    }
    b.docSymbols = container_test::documentSymbols(609, names);
    uint32_t id = 610;
    for (const auto &r : resources) {
        b.entity(id, quorsdk::kSym_external_resource,
                 container_test::ionDocument(container_test::ionStruct(
                     {{quorsdk::kSym_resource_name, container_test::ionSymbol(id)},
                      {quorsdk::kSym_location, container_test::ionString(r.first + ".data")}})));
        b.entity(id + 1, quorsdk::kSym_bcRawMedia, r.second);
        id += 2;
    }
    return container_test::ContainerBuilder::write(dir, file, b.build());
}

}  // namespace quor_test

#endif
