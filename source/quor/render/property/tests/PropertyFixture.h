// The SDK started, quiet fakes installed, and a font system whose instances take the
// node's scaled base size, as the real one sizes them.
#ifndef QUOR_TESTS_PROPERTYFIXTURE_H
#define QUOR_TESTS_PROPERTYFIXTURE_H

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "BookFactory.h"
#include "interface/Settings.h"
#include "render/property/RenderPropertyList.h"
#include "services/testing/FakeServices.h"

namespace quor_test {

class SizedFont : public quor::FontInstance {
public:
    explicit SizedFont(float size) : m_size(size) { ++alive; }
    ~SizedFont() override { --alive; }
    float getFontSize() const override { return m_size; }
    float getXHeight() const override { return m_size / 2; }
    float getAscent() const override { return m_size * 0.8f; }
    float getBaselineShift() const override { return 0; }
    float getZeroWidth() override { return m_size * 0.55f; }
    bool equals(const quor::FontInstance &other) const override { return other.getFontSize() == m_size; }
    static int alive;

private:
    float m_size;
};

class TestContext : public quor::StyleContext {
public:
    const quor::Settings *getStyleSettings() const override { return settings.get(); }
    quorsdk::SharedPtr<quorsdk::__PropertyList> getDefaultStyle() const override { return defaultStyle; }
    quorsdk::IDigitalBook *getStyleBook() const override { return nullptr; }

    std::unique_ptr<quor::Settings> settings;
    quorsdk::SharedPtr<quorsdk::__PropertyList> defaultStyle;
};

class PropertyTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        quorsdk::BookFactory::initialize();
        ON_CALL(fakes.fonts, getFontInstance(::testing::_)).WillByDefault([](const quor::__RenderPropertyList &node) {
            // The cast is needed because the service receives a const node while
            // computeScaledFontSize is not const. That method works from the parent's size and the
            // font scale; computeFontSize may ask for the font instance, which is just being made
            // here.
            auto &n = const_cast<quor::__RenderPropertyList &>(node);
            return new SizedFont(static_cast<float>(n.computeScaledFontSize()));
        });
        ON_CALL(fakes.graphics, createColorTheme(0)).WillByDefault(::testing::Return(theme));
        ON_CALL(fakes.containers, resolveLength(::testing::_, ::testing::_, ::testing::_))
            .WillByDefault([](const quor::__RenderPropertyList &, const quorsdk::PropertyValue &v, float) {
                // Unit and reference are ignored: 5 points and 5 percent both resolve to 5, and a
                // value that is not numeric to 0.
                return v.isNumeric() ? v.getFloat() : 0.0f;
            });
    }
    void TearDown() override { quorsdk::BookFactory::terminate(); }

    quor::RenderPropertyListPtr node()
    {
        quor::RenderPropertyListPtr n = quor::__RenderPropertyList::create(nullptr);
        EXPECT_TRUE(n);
        return n;
    }
    // A child over a new list whose parent is the given node's list.
    quor::RenderPropertyListPtr child(const quor::RenderPropertyListPtr &parent)
    {
        quor::RenderPropertyListPtr n = node();
        n->setParent(parent);
        return n;
    }
    static quorsdk::PropertyValue number(double v, int unit = quorsdk::kUnitNone)
    {
        return quorsdk::PropertyValue::fromDouble(v, unit);
    }
    static quorsdk::PropertyValue symbol(quorsdk::SymbolID id) { return quorsdk::PropertyValue::initSymbol(id); }

    quor::testing::FakeServiceSet<::testing::NiceMock> fakes;
    std::shared_ptr<quor::IColorTheme> theme = std::make_shared<quor::IColorTheme>();
};

}  // namespace quor_test

#endif
