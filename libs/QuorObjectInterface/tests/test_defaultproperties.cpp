/*
 * Checks the shared set of default properties: what it holds, that each clone is a separate copy,
 * that applying it overwrites a list's own values, and that it follows the life of SymbolTable.
 * The fixture starts SymbolTable before each test and terminates it afterwards, and the defaults
 * can be had only in between.
 */
#include <gtest/gtest.h>

#include "PropertyList.h"
#include "SymbolTable.h"

using namespace quorsdk;

namespace {

class DefaultProperties : public ::testing::Test {
protected:
    void SetUp() override { SymbolTable::initialize(); }
    void TearDown() override { SymbolTable::terminate(); }
};

TEST_F(DefaultProperties, HoldsTheInheritableDefaults)
{
    SharedPtr<__PropertyList> defaults = __PropertyList::cloneDefaultProperties();
    ASSERT_TRUE(defaults);
    EXPECT_EQ(defaults->properties.size(), 93u);
    EXPECT_EQ(defaults->owner, nullptr);
    EXPECT_FALSE(defaults->parent);
    for (const auto &entry : defaults->properties) EXPECT_TRUE(SymbolTable::isInheritable(entry.first)) << entry.first;

    // The expected value is kept as a double for all kinds, and the type decides how it is
    // compared below.
    struct Case {
        SymbolID id;
        uint32_t type;
        double value;  // symbol id, integer, bool or number
    };
    const Case cases[] = {
        {kSym_font_size, kFloatPoint, 12},
        {kSym_text_opacity, kInt, 1},
        {kSym_list_indent, kFloatEm, 2},
        {kSym_column_gap, kFloatLh, 1.5},
        {kSym_footnote_line_length, kFloatPercent, 25},
        {kSym_footnote_spacing, kFloatLh, 1.5},
        {kSym_line_height, kSymbol, 383},
        {kSym_text_alignment, kSymbol, 321},
        {kSym_text_alignment_last, kSymbol, 59},
        {kSym_writing_mode, kSymbol, 557},
        {kSym_word_iteration_type, kSymbol, 607},
        {kSym_binding_direction, kSymbol, 220},
        {kSym_min_hyphen_word_length, kInt, 6},
        {kSym_min_chars_per_line, kInt, 15},
        {kSym_line_height_fit, kBool, 1},
        {kSym_nobreak, kBool, 0},
        {kSym_keep_together, kInt, 0},
        {kSym_kerning, kBool, 1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.id);
        PropertyValue value = defaults->getProperty(c.id);
        EXPECT_EQ(value.getType(), c.type);
        // Float kinds are compared by their number. The rest are compared by raw payload, which
        // holds the symbol id, the integer, or 1 and 0 for a bool.
        if (value.isFloatKind())
            EXPECT_FLOAT_EQ(value.getFloat(), static_cast<float>(c.value));
        else
            EXPECT_EQ(value.getPayload(), static_cast<int32_t>(c.value));
    }
    for (SymbolID id : {kSym_margin_top, kSym_border_weight_top, kSym_border_style_top, kSym_padding_left,
                        kSym_border_color_top, kSym_font_family, kSym_margin})
        EXPECT_FALSE(defaults->hasProperty(id, false)) << id;
}

TEST_F(DefaultProperties, ClonesAreIndependentCopies)
{
    SharedPtr<__PropertyList> first = __PropertyList::cloneDefaultProperties();
    // One value is changed and one entry erased, so a second clone sharing storage with the first
    // would show a wrong size or only 92 entries.
    first->setProperty(kSym_font_size, PropertyValue::setNumber(30, kUnitPoint), true);
    first->properties.erase(kSym_kerning);
    SharedPtr<__PropertyList> second = __PropertyList::cloneDefaultProperties();
    EXPECT_NE(first.get(), second.get());
    EXPECT_EQ(second->properties.size(), 93u);
    EXPECT_FLOAT_EQ(second->getProperty(kSym_font_size).getFloat(), 12.0f);
}

TEST_F(DefaultProperties, ApplyingOverwritesTheListsValues)
{
    SharedPtr<__PropertyList> list = __PropertyList::create(nullptr);
    list->setProperty(kSym_font_size, PropertyValue::setNumber(1.5f, kUnitEm), true);
    list->setProperty(kSym_margin_top, PropertyValue::setNumber(3, kUnitPoint), true);
    EXPECT_TRUE(__PropertyList::applyDefaultProperties(list));
    // The font size is among the 93 defaults and is replaced, while the top margin is not and
    // stays, which makes 93 + 1 = 94 entries.
    EXPECT_EQ(list->properties.size(), 94u);
    EXPECT_EQ(list->getProperty(kSym_font_size), PropertyValue::setNumber(12, kUnitPoint));
    EXPECT_EQ(list->getProperty(kSym_margin_top), PropertyValue::setNumber(3, kUnitPoint));
    // An empty pointer counts as success, with nothing to apply to.
    EXPECT_TRUE(__PropertyList::applyDefaultProperties(SharedPtr<__PropertyList>()));
}

TEST_F(DefaultProperties, ReleasedAtTheEndAndBuiltAgainAtTheNextStart)
{
    // Ends the table the fixture started. The initialize call further down pairs with the
    // terminate in TearDown.
    SymbolTable::terminate();
    EXPECT_FALSE(__PropertyList::cloneDefaultProperties());
    SharedPtr<__PropertyList> list = __PropertyList::create(nullptr);
    // Without defaults the call still reports success and leaves the list as it was.
    EXPECT_TRUE(__PropertyList::applyDefaultProperties(list));
    EXPECT_TRUE(list->properties.empty());
    SymbolTable::initialize();
    ASSERT_TRUE(__PropertyList::cloneDefaultProperties());
    EXPECT_EQ(__PropertyList::cloneDefaultProperties()->properties.size(), 93u);
}

}  // namespace
