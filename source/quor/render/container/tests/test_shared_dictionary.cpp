// The compiled hyphenation dictionary found in the shared bundles by its name.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "BookFactory.h"
#include "SimpleIStream.h"
#include "ContainerBuilder.h"
#include "HyphenDictionaryFiles.h"
#include "render/container/SharedResources.h"
#include "render/container/tests/SharedResourcesFixture.h"
#include "services/testing/FakeServices.h"

namespace {

using container_test::ContainerBuilder;

// Both sides of the comparison below come from this one pattern file: it is compiled into a
// bundle, and the hyphenation library also reads it directly. The machine that runs the test needs
// it at this path.
const char kPatternFile[] = "/usr/share/hyphen/hyph_en_US.dic";

struct FreeDictionary {
    void operator()(HyphenDict *d) const { hnj_hyphen_free(d); }
};
typedef std::unique_ptr<HyphenDict, FreeDictionary> Dictionary;

// The word with a hyphen at every point the dictionary allows.
std::string hyphenate(HyphenDict *d, const std::string &word)
{
    const int length = static_cast<int>(word.size());
    // The library asks for five bytes more than the word here. The text buffer has room for a mark
    // after each letter and the closing zero: 11 letters of "hyphenation" get 23 bytes.
    std::vector<char> hyphens(word.size() + 5, 0);
    std::vector<char> hyphenated(word.size() * 2 + 1, 0);
    // The library uses these three for hyphenations that change the spelling and allocates the
    // arrays itself, so they must start as null.
    char **rep = nullptr;
    int *pos = nullptr;
    int *cut = nullptr;
    hnj_hyphen_hyphenate2(d, word.c_str(), length, hyphens.data(), hyphenated.data(), &rep, &pos, &cut);
    return hyphenated.data();
}

// A bundle with one resource of the bytes under the name, its data under name + ".data".
std::string dictionaryBundle(const storage_test::TempDir &dir, const std::string &name,
                             const container_test::Bytes &bytes)
{
    ContainerBuilder b;
    // The two names are numbered on from 609, so the name is symbol 610 and its data name 611. The
    // entity ids below rely on that order.
    b.docSymbols = container_test::documentSymbols(609, {name, name + ".data"});
    b.entity(610, quorsdk::kSym_external_resource,
             container_test::ionDocument(container_test::ionStruct(
                 {{quorsdk::kSym_resource_name, container_test::ionSymbol(610)},
                  {quorsdk::kSym_location, container_test::ionString(name + ".data")}})));
    b.entity(611, quorsdk::kSym_bcRawMedia, bytes);
    return ContainerBuilder::write(dir, "dictionaries", b.build());
}

typedef quor_test::SharedResourcesFixture SharedDictionaryTest;

TEST_F(SharedDictionaryTest, ADictionaryOfTheBundlesHyphenatesAsItsPatternFile)
{
    container_test::Bytes compiled = hyphen_test::compilePatternFile(kPatternFile);
    ASSERT_FALSE(compiled.empty());
    ASSERT_TRUE(quor::openResourceBundle(dictionaryBundle(m_dir, "res/bin/hyph_en", compiled).c_str()));
    // The caller gives the bare name; the bundle holds it as "res/bin/hyph_en", so the lookup adds
    // the folder.
    Dictionary shared(quor::loadHyphenationDictionary("hyph_en"));
    Dictionary text(hnj_hyphen_load(kPatternFile));
    ASSERT_TRUE(shared && text);
    for (const char *word : {"hyphenation", "dictionary", "resources", "bundle", "extraordinary"})
        EXPECT_EQ(hyphenate(shared.get(), word), hyphenate(text.get(), word)) << word;
    // Two dictionaries that found no break at all would also agree with each other, so one word
    // must really change.
    EXPECT_NE(hyphenate(shared.get(), "hyphenation"), "hyphenation");

    // Other names, and a resource of that name that is no dictionary, give none.
    EXPECT_FALSE(quor::loadHyphenationDictionary("hyph_de"));
    EXPECT_FALSE(quor::loadHyphenationDictionary(nullptr));
    const std::string garbage = "\x02\x00\x01\x00 this is not a dictionary";
    ASSERT_TRUE(quor::openResourceBundle(
        dictionaryBundle(m_dir, "res/bin/hyph_xx", container_test::Bytes(garbage.begin(), garbage.end())).c_str()));
    // The bundle opened, so this null comes from reading the resource as a dictionary and not from
    // a missing name.
    EXPECT_FALSE(quor::loadHyphenationDictionary("hyph_xx"));
}

}  // namespace
