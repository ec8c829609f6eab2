// The resource bundle the build writes beside the program, opened as the renderer opens its
// bundles: its dictionaries hyphenate.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "SimpleIStream.h"
#include "interface/Quor.h"
#include "render/container/SharedResources.h"
#include "render/text/hyphen/HyphenationSystem.h"

namespace {

using quor::HyphenationSystem;

std::string hyphenated(const quor::HyphenatorRef &ref, const std::string &word)
{
    std::unique_ptr<quor::HyphenationMarks> marks = ref.hyphenate(word.data(), static_cast<int32_t>(word.size()));
    if (!marks) return word;
    std::string out;
    for (size_t i = 0; i < word.size(); ++i) {
        out += word[i];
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
        char head[7] = {};
        ASSERT_EQ(stream->read(head, 6), 6);
        EXPECT_STREQ(head, "UTF-8\n");
        // Patterns follow: the dictionary hyphenates something.
        EXPECT_TRUE(HyphenationSystem::loadDictionary(name)->hasDictionary());
    }
}

}  // namespace
