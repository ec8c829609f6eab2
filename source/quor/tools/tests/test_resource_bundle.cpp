// The resource bundle the build writes beside the program, opened as the renderer opens its
// bundles: its dictionaries hyphenate, and a missing or cut bundle is refused.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <memory>
#include <string>

#include "SimpleIStream.h"
#include "TestTempDir.h"
#include "interface/Quor.h"
#include "render/container/SharedResources.h"
#include "render/text/hyphen/HyphenationSystem.h"

namespace {

using quor::HyphenationSystem;

// Tests the bundle produced by the build through the library's public loading call and its
// hyphenation system. The fixture initializes the library before each test and shuts it down
// after, so bundles loaded by one test are not counted in the next. One test checks a known word,
// one opens the dictionary of each listed language, and one feeds in absent and truncated files.
// The helpers read a whole file and turn hyphenation marks into visible hyphens.
std::string fileText(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Marks are read per byte of the word. Without marks the word comes back unchanged, which the
// failure test uses to show that no dictionary is in use.
std::string hyphenated(const quor::HyphenatorRef &ref, const std::string &word)
{
    std::unique_ptr<quor::HyphenationMarks> marks = ref.hyphenate(word.data(), static_cast<int32_t>(word.size()));
    if (!marks) return word;
    std::string out;
    for (size_t i = 0; i < word.size(); ++i) {
        out += word[i];
        // The low bit of mark i allows a break after byte i; bits at 1 and 5 turn hyphenation into
        // hy-phen-ation. A mark on the last byte is ignored, so no hyphen trails.
        if ((marks->marks[i] & 1) && i + 1 < word.size()) out += '-';
    }
    return out;
}

class ResourceBundleTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        quor::LibraryConfig config{};
        config.cacheBytes = 64 << 20;
        ASSERT_EQ(quor::initialize(&config), quor::kResultSuccess);
    }
    void TearDown() override { EXPECT_EQ(quor::shutdown(), quor::kResultSuccess); }
};

TEST_F(ResourceBundleTest, TheBuiltBundleHyphenatesWithItsEnglishDictionary)
{
    ASSERT_EQ(quor::loadResourceBundle(QUOR_RESOURCE_BUNDLE), quor::kResultSuccess);
    EXPECT_EQ(quor::getSharedResourceBundleCount(), 1);
    std::shared_ptr<HyphenationSystem> system = HyphenationSystem::getInstance();
    ASSERT_TRUE(system);
    quor::HyphenatorRef en = system->getHyphenator("hyph_en", nullptr);
    ASSERT_TRUE(en);
    EXPECT_EQ(hyphenated(en, "hyphenation"), "hy-phen-ation");
}

TEST_F(ResourceBundleTest, EveryLanguageHasAUtf8TextDictionary)
{
    ASSERT_EQ(quor::loadResourceBundle(QUOR_RESOURCE_BUNDLE), quor::kResultSuccess);
    for (const char *name : {"hyph_en", "hyph_de", "hyph_it", "hyph_pt", "hyph_es", "hyph_fr", "hyph_ru"}) {
        SCOPED_TRACE(name);
        quorsdk::SharedPtr<quorsdk::__ISimpleIStream> stream = quor::openSharedResource(nullptr, nullptr, name);
        ASSERT_TRUE(stream);
        // Six bytes are read and the seventh stays zero, ending the string for the comparison.
        char head[7] = {};
        ASSERT_EQ(stream->read(head, 6), 6);
        EXPECT_STREQ(head, "UTF-8\n");
        // Patterns follow: the dictionary hyphenates something.
        EXPECT_TRUE(HyphenationSystem::loadDictionary(name)->hasDictionary());
    }
}

TEST_F(ResourceBundleTest, AMissingOrCutBundleIsALoadFailure)
{
    const std::string whole = fileText(QUOR_RESOURCE_BUNDLE);
    // Makes sure that the fixed lengths below, up to 60, really cut the file.
    ASSERT_GT(whole.size(), 64u);
    folimor_test::TempDir dir("bundle");
    EXPECT_EQ(quor::loadResourceBundle(dir.file("absent.dat")), quor::kResultLoadFailure);
    // Cut in the fixed header, in the information struct, in the index and in the records.
    for (size_t length : {size_t(0), size_t(3), size_t(17), size_t(24), size_t(60), whole.size() / 2, whole.size() - 1}) {
        SCOPED_TRACE(length);
        const std::string path = dir.file("cut-" + std::to_string(length) + ".dat");
        ASSERT_TRUE(folimor_test::TempDir::write(path, whole.substr(0, length)));
        EXPECT_EQ(quor::loadResourceBundle(path), quor::kResultLoadFailure);
    }
    // None of the refused files may stay registered, even the one that lacks only its last byte.
    EXPECT_EQ(quor::getSharedResourceBundleCount(), 0);
    std::shared_ptr<HyphenationSystem> system = HyphenationSystem::getInstance();
    ASSERT_TRUE(system);
    EXPECT_EQ(hyphenated(system->getHyphenator("hyph_en", nullptr), "hyphenation"), "hyphenation");
}

}  // namespace
