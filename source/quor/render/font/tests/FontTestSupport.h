// Fonts for the face and instance tests: fontconfig pinned to the fixtures and the DejaVu
// core faces, faces loaded from the fixtures, and graphics fakes that make real images and
// paths.
#ifndef QUOR_RENDER_FONT_TESTS_FONTTESTSUPPORT_H
#define QUOR_RENDER_FONT_TESTS_FONTTESTSUPPORT_H

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "PinnedFonts.h"
#include "graphics/SkiaGraphics.h"
#include "render/font/SkiaFont.h"
#include "render/font/SkiaFontInstance.h"
#include "services/testing/FakeServices.h"

namespace quor_test {

inline std::unique_ptr<quor::SkiaFont> fixtureFont(const char *name)
{
    auto typeface = gfx::Typeface::makeFromFile(folimor_test::fontFixture(name));
    EXPECT_TRUE(typeface) << name;
    return std::unique_ptr<quor::SkiaFont>(new quor::SkiaFont(typeface, false));
}

inline std::unique_ptr<quor::SkiaFont> dejaVuFont(const char *file)
{
    auto typeface = gfx::Typeface::makeFromFile(folimor_test::dejaVuFile(file).c_str());
    EXPECT_TRUE(typeface) << file;
    return std::unique_ptr<quor::SkiaFont>(new quor::SkiaFont(typeface, false));
}

// Releases an instance at the end of a scope.
struct InstanceRef {
    explicit InstanceRef(quor::FontInstance *i = nullptr) : instance(i) {}
    ~InstanceRef()
    {
        if (instance) instance->release();
    }
    InstanceRef(const InstanceRef &) = delete;
    InstanceRef &operator=(const InstanceRef &) = delete;
    quor::FontInstance *operator->() const { return instance; }
    quor::SkiaFontInstance &skia() const { return *static_cast<quor::SkiaFontInstance *>(instance); }
    quor::FontInstance *instance;
};

class FontFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        folimor_test::pinFonts();
        ON_CALL(fakes.graphics, createImageFromBitmap(::testing::_, ::testing::_, ::testing::_, ::testing::_))
            .WillByDefault([](const gfx::Bitmap &bitmap, float width, float height,
                              const std::shared_ptr<quor::CSourceResource> &) -> std::shared_ptr<quor::__AbstractImage> {
                if (bitmap.drawsNothing()) return nullptr;
                return std::make_shared<quor::__SkiaImage>(bitmap, width, height);
            });
        ON_CALL(fakes.graphics, createPath()).WillByDefault([] { return std::make_shared<quor::SkiaPath>(); });
    }

    // An instance of the face at the size (normal style, no synthesis).
    static quor::FontInstance *instanceOf(quor::Font &font, float size,
                                          quorsdk::SymbolID baseline = quorsdk::kSym_normal)
    {
        return font.getFontInstance(quor::FontStyle(), size, baseline);
    }

    quor::testing::FakeServiceSet<::testing::NiceMock> fakes;
};

}  // namespace quor_test

#endif
