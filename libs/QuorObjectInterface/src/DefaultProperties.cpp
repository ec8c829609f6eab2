// The global default property list: the inheritable style properties and their defaults,
// built once at SDK start.
#include "PropertyList.h"
#include "SymbolTable.h"

namespace quorsdk {

namespace {

// Turns a table of style property ids, kinds and numbers into property values and hands them over
// as the process-wide default list. Each row holds its value as a plain double, and its kind
// decides whether that number becomes a symbol, an integer, a boolean or a measure with a unit.
// buildDefaultProperties fills a list that belongs to no book, one row at a time through
// setProperty, and then passes it to setDefaultProperties, which keeps a copy of its own. It needs
// the symbol table's master state only through that list code, and stores nothing here.
enum DefaultKind { kDefaultSymbol, kDefaultInt, kDefaultBool, kDefaultPoint, kDefaultEm, kDefaultLh, kDefaultPercent };

// One default before conversion. The double carries all kinds: symbol ids are small whole numbers,
// which a double holds exactly, and fractions such as the column gap of 1.5 fit too. The number
// means nothing without its kind: 1 is an integer for the column count but true for
// line_height_fit.
struct DefaultEntry {
    SymbolID id;
    DefaultKind kind;
    double value;
};

// In id order.
const DefaultEntry kDefaults[] = {
    {kSym_font_weight, kDefaultSymbol, kSym_normal},
    {kSym_font_stretch, kDefaultSymbol, kSym_normal},
    {kSym_font_size, kDefaultPoint, 12},
    {kSym_font_scale, kDefaultInt, 1},
    {kSym_text_color, kDefaultSymbol, kSym_default},
    {kSym_text_opacity, kDefaultInt, 1},
    {kSym_text_background_opacity, kDefaultInt, 1},
    {kSym_underline, kDefaultSymbol, kSym_none},
    {kSym_underline_opacity, kDefaultInt, 1},
    {kSym_underline_weight, kDefaultSymbol, kSym_auto},
    {kSym_strikethrough, kDefaultSymbol, kSym_none},
    {kSym_strikethrough_opacity, kDefaultInt, 1},
    {kSym_strikethrough_weight, kDefaultSymbol, kSym_auto},
    {kSym_baseline_shift, kDefaultInt, 0},
    {kSym_letterspacing, kDefaultInt, 0},
    {kSym_wordspacing, kDefaultInt, 0},
    {kSym_text_alignment, kDefaultSymbol, kSym_justify},
    {kSym_text_alignment_last, kDefaultSymbol, kSym_left},
    {kSym_text_indent, kDefaultInt, 0},
    {kSym_left_indent, kDefaultInt, 0},
    {kSym_right_indent, kDefaultInt, 0},
    {kSym_space_before, kDefaultInt, 0},
    {kSym_space_after, kDefaultInt, 0},
    {kSym_text_transform, kDefaultSymbol, kSym_none},
    {kSym_line_height, kDefaultSymbol, kSym_auto},
    {kSym_line_height_fit, kDefaultBool, 1},
    {kSym_baseline_style, kDefaultSymbol, kSym_normal},
    {kSym_nobreak, kDefaultBool, 0},
    {kSym_visibility, kDefaultBool, 1},
    {kSym_ignore, kDefaultBool, 0},
    {kSym_fill_opacity, kDefaultInt, 1},
    {kSym_stroke_width, kDefaultInt, 0},
    {kSym_border_opacity_top, kDefaultInt, 1},
    {kSym_border_opacity_left, kDefaultInt, 1},
    {kSym_border_opacity_bottom, kDefaultInt, 1},
    {kSym_border_opacity_right, kDefaultInt, 1},
    {kSym_draw_spanning_borders, kDefaultBool, 0},
    {kSym_list_style, kDefaultSymbol, kSym_disc},
    {kSym_list_indent_style, kDefaultSymbol, kSym_manual},
    {kSym_list_indent, kDefaultEm, 2},
    {kSym_column_count, kDefaultInt, 1},
    {kSym_column_gap, kDefaultLh, 1.5},
    {kSym_column_rule_style, kDefaultSymbol, kSym_none},
    {kSym_column_rule_color, kDefaultInt, 0},
    {kSym_column_span, kDefaultBool, 0},
    {kSym_column_balance, kDefaultBool, 1},
    {kSym_footnote_line_style, kDefaultSymbol, kSym_solid},
    {kSym_footnote_line_color, kDefaultInt, 0},
    {kSym_footnote_line_weight, kDefaultInt, 1},
    {kSym_footnote_line_length, kDefaultPercent, 25},
    {kSym_footnote_spacing, kDefaultLh, 1.5},
    {kSym_dropcap_lines, kDefaultInt, 0},
    {kSym_dropcap_chars, kDefaultInt, 0},
    {kSym_hyphens, kDefaultSymbol, kSym_auto},
    {kSym_min_hyphen_word_length, kDefaultInt, 6},
    {kSym_min_chars_per_line, kDefaultInt, 15},
    {kSym_keep_together, kDefaultInt, 0},
    {kSym_first, kDefaultInt, 0},
    {kSym_last, kDefaultInt, 0},
    {kSym_break_inside, kDefaultSymbol, kSym_auto},
    {kSym_max_auto_grow, kDefaultInt, 1},
    {kSym_min_auto_shrink, kDefaultInt, 1},
    {kSym_scale_with_image, kDefaultBool, 1},
    {kSym_wrap_rule, kDefaultSymbol, kSym_always},
    {kSym_table_border_collapse, kDefaultBool, 0},
    {kSym_direction, kDefaultSymbol, kSym_ltr},
    {kSym_PRIVATE_parent_image_scale, kDefaultInt, 1},
    {kSym_PRIVATE_is_storyline_content, kDefaultBool, 0},
    {kSym_is_advertisement, kDefaultBool, 0},
    {kSym_hide_from_toc, kDefaultBool, 0},
    {kSym_has_audio, kDefaultBool, 0},
    {kSym_has_video, kDefaultBool, 0},
    {kSym_has_slideshow, kDefaultBool, 0},
    {kSym_orientation, kDefaultSymbol, kSym_portrait},
    {kSym_binding_direction, kDefaultSymbol, kSym_binding_direction_left},
    {kSym_support_portrait, kDefaultBool, 1},
    {kSym_support_landscape, kDefaultBool, 1},
    {kSym_border_spacing_vertical, kDefaultInt, 0},
    {kSym_border_spacing_horizontal, kDefaultInt, 0},
    {kSym_hide_empty_cells, kDefaultBool, 0},
    {kSym_hang_punctuation, kDefaultBool, 0},
    {kSym_list_style_position, kDefaultSymbol, kSym_outside},
    {kSym_overline, kDefaultSymbol, kSym_none},
    {kSym_overline_weight, kDefaultSymbol, kSym_auto},
    {kSym_writing_mode, kDefaultSymbol, kSym_horizontal_tb},
    {kSym_ligatures, kDefaultBool, 1},
    {kSym_kerning, kDefaultBool, 1},
    {kSym_word_break, kDefaultSymbol, kSym_normal},
    {kSym_nav_visibility, kDefaultSymbol, kSym_all},
    {kSym_nbsp_mode, kDefaultSymbol, kSym_normal},
    {kSym_letterspacing_left, kDefaultInt, 0},
    {kSym_glyph_transform, kDefaultSymbol, kSym_none},
    {kSym_word_iteration_type, kDefaultSymbol, kSym_icu},
};

// Builds the typed value for one row. The kind must suit the number, since nothing here checks
// that they belong together.
PropertyValue defaultValue(const DefaultEntry &entry)
{
    switch (entry.kind) {
    case kDefaultSymbol: return PropertyValue::initSymbol(static_cast<SymbolID>(entry.value));
    // The cast drops a fraction, so 1.5 under this kind would be stored as 1. Fractional defaults
    // have to use one of the fromDouble kinds below.
    case kDefaultInt: return PropertyValue::setInteger(static_cast<int32_t>(entry.value), kUnitNone);
    // The comparison makes a real bool, so 0 gives false and any other number true.
    case kDefaultBool: return PropertyValue(entry.value != 0);
    case kDefaultPoint: return PropertyValue::fromDouble(entry.value, kUnitPoint);
    case kDefaultEm: return PropertyValue::fromDouble(entry.value, kUnitEm);
    case kDefaultLh: return PropertyValue::fromDouble(entry.value, kUnitLh);
    case kDefaultPercent: return PropertyValue::fromDouble(entry.value, kUnitPercent);
    }
    // Reached only by a kind that has no case above. A new enumerator needs its own case, or its
    // rows end up with this default-constructed value.
    return PropertyValue();
}

}  // namespace

// Works on a temporary list with a null owner, so no book is needed.
void SymbolTable::buildDefaultProperties()
{
    SharedPtr<__PropertyList> list = __PropertyList::create(nullptr);
    // With no memory for the list the global defaults stay as they were, and the caller is not
    // told.
    if (!list) return;
    // Going through setProperty applies the usual rules: font_size takes the setFontSize path, and
    // as an absolute value its 12 points are stored unchanged. The null pointer means that no
    // report of changed metrics is wanted.
    for (const DefaultEntry &entry : kDefaults) list->setProperty(entry.id, defaultValue(entry), true, nullptr);
    // The receiver merges the entries into a list of its own, so this one is freed when the
    // function returns.
    __PropertyList::setDefaultProperties(list);
}

}  // namespace quorsdk
