// The font system over the pinned fonts for the registry, matching and fallback tests: the
// registry started for each test with the font services over it installed, and host font
// records that own their alias texts.
#ifndef QUOR_RENDER_FONT_TESTS_FONTSYSTEMTESTSUPPORT_H
#define QUOR_RENDER_FONT_TESTS_FONTSYSTEMTESTSUPPORT_H

#include <cstring>
#include <string>
#include <vector>

#include "BookFactory.h"
#include "FontTestSupport.h"
#include "interface/Quor.h"
#include "render/font/FontSystem.h"
#include "render/font/FontSystemServices.h"
#include "render/property/RenderPropertyList.h"

namespace quor_test {

// A host record; its aliases live as long as it does.
class Record {
public:
    Record(const std::string &path, std::vector<std::string> aliases, uint8_t flag = 0,
           quorsdk::SymbolID weight = quorsdk::kSym_normal, quorsdk::SymbolID style = quorsdk::kSym_normal,
           quorsdk::SymbolID stretch = quorsdk::kSym_normal)
        : m_aliases(std::move(aliases))
    {
        std::strncpy(record.name, path.c_str(), sizeof(record.name) - 1);
        record.attributes[0] = weight;
        record.attributes[1] = style;
        record.attributes[2] = stretch;
        for (size_t i = 0; i < m_aliases.size() && i < 3; ++i) record.aliases[i] = m_aliases[i].c_str();
        record.flag = flag;
    }
    Record(const Record &) = delete;
    Record &operator=(const Record &) = delete;

    int32_t add() const { return quor::FontSystem::addGlobalFonts(&record, 1); }
    int32_t remove() const { return quor::FontSystem::removeGlobalFonts(&record, 1); }

    quor::FontFamilyRecord record{};

private:
    std::vector<std::string> m_aliases;
};

// What the host registers at start.
inline const Record &georgiaRecord()
{
    static const Record georgia("Georgia", {"Georgia"}, 1);
    return georgia;
}

inline std::string fixturePath(const char *name) { return folimor_test::fontFixture(name); }
inline std::string dejaVuPath(const char *name) { return folimor_test::dejaVuFile(name); }

// The family its typeface reports; empty without a face.
inline std::string typefaceFamily(const quor::Font *font)
{
    auto skia = dynamic_cast<const quor::SkiaFont *>(font);
    return skia && skia->getTypeface() ? skia->getTypeface()->familyName() : std::string();
}

inline quor::FontStyle makeStyle(quorsdk::SymbolID style, quorsdk::SymbolID weight = quorsdk::kSym_normal,
                               quorsdk::SymbolID stretch = quorsdk::kSym_normal)
{
    quor::FontStyle s;
    s.style = style;
    s.weight = weight;
    s.stretch = stretch;
    return s;
}

class FontSystemFixture : public FontFixture {
protected:
    void SetUp() override
    {
        FontFixture::SetUp();
        quorsdk::BookFactory::initialize();
        ASSERT_EQ(startRegistry(), 1001);
    }
    void TearDown() override
    {
        quor::FontSystem::shutdown();
        quorsdk::BookFactory::terminate();
    }
    virtual int32_t startRegistry() { return quor::FontSystem::initialize(); }

    static quor::Services fontsOnly(quor::FontServices *fonts)
    {
        quor::Services s;
        s.fonts = fonts;
        return s;
    }

    // A node over a new list of no book, with the family when given.
    static quor::RenderPropertyListPtr nodeWithFamily(const char *family)
    {
        quor::RenderPropertyListPtr node = quor::__RenderPropertyList::create(nullptr);
        if (node && family)
            node->setProperty(quorsdk::kSym_font_family,
                              quorsdk::PropertyValue::makeString(node->getStringTable(), family, -1));
        return node;
    }

    quor::FontSystemServices fontSystem;
    quor::ScopedServices installed{fontsOnly(&fontSystem)};
};

}  // namespace quor_test

#endif
