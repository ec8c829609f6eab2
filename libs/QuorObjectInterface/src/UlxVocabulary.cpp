/*
 * Holds the fixed vocabulary and answers two questions about an id: its name, and whether a list
 * may take that property from its parent. The position of a name in the array is its id, and the
 * range table below refers to those same ids, so the two have to change together.
 * SymbolTable::initialize walks the ids in order, adds each name to the master table and stores
 * each inheritable answer in a flag array. Both functions read constant data only, so they need no
 * setup, no lock and no order of calls.
 */
#include "UlxVocabulary.h"

namespace quorsdk {

namespace {

// The 600 format symbols in id order: the n-th name has id 9 + n.
const char *const kNames[kUlxVocabularySize] = {
    "language", "font_family", "font_style", "font_weight", "font_variant", "font_stretch",
    "font_size", "font_scale", "ot_features", "text_color", "text_opacity", "text_background_color",
    "text_background_opacity", "underline", "underline_color", "underline_opacity",
    "underline_weight", "strikethrough", "strikethrough_color", "strikethrough_opacity",
    "strikethrough_weight", "baseline_shift", "letterspacing", "wordspacing", "text_alignment",
    "text_alignment_last", "text_indent", "left_indent", "right_indent", "space_before",
    "space_after", "text_transform", "line_height", "line_height_fit", "baseline_style", "nobreak",
    "margin", "margin_top", "margin_left", "margin_bottom", "margin_right", "padding",
    "padding_top", "padding_left", "padding_bottom", "padding_right", "width", "height", "top",
    "left", "bottom", "right", "min_height", "min_width", "max_height", "max_width", "fixed_width",
    "fixed_height", "visibility", "ignore", "fill_color", "fill_gradient", "fill_opacity",
    "fill_bounds", "fill_rule", "stroke_color", "stroke_width", "stroke_linecap", "border_opacity",
    "border_opacity_top", "border_opacity_left", "border_opacity_bottom", "border_opacity_right",
    "border_color", "border_color_top", "border_color_left", "border_color_bottom",
    "border_color_right", "border_style", "border_style_top", "border_style_left",
    "border_style_bottom", "border_style_right", "border_weight", "border_weight_top",
    "border_weight_left", "border_weight_bottom", "border_weight_right", "transform",
    "draw_spanning_borders", "list_style", "list_indent_style", "list_indent", "list_replacer",
    "list_start_offset", "outline_color", "outline_offset", "outline_style", "outline_weight",
    "gradient_type", "gradient_stops", "gradient_stop", "column_count", "column_gap",
    "column_min_width", "column_rule_style", "column_rule_color", "column_rule_weight",
    "column_span", "column_balance", "footnote_line_style", "footnote_line_color",
    "footnote_line_weight", "footnote_line_length", "footnote_spacing", "dropcap_lines",
    "dropcap_chars", "hyphens", "min_hyphen_word_length", "min_chars_per_line", "keep_together",
    "first", "last", "break_after", "break_before", "break_inside", "max_auto_grow",
    "min_auto_shrink", "scale_with_image", "wrap_rule", "float", "page_templates", "style_events",
    "offset", "length", "content", "content_list", "knockout_region", "table_column_span",
    "table_row_span", "table_border_collapse", "header", "column_format", "title", "description",
    "id", "layout", "style", "parent_style", "type", "embed", "format", "mime", "target",
    "external_resource", "location", "search_path", "referred_resources", "manifest",
    "reading_orders", "sections", "condition", "conditional_styling", "style_name", "section_name",
    "resource_name", "story_name", "gradient_name", "reading_order_name", "link_to", "anchor_name",
    "contains", "locations", "position", "pid", "eid", "uri", "link_confirm",
    "link_use_external_app", "up_image", "down_image", "paragraph_mark", "direction",
    "PRIVATE_parent_image_scale", "PRIVATE_view_width", "PRIVATE_view_height",
    "PRIVATE_is_storyline_content", "PRIVATE_paper_color", "PRIVATE_ink_color", "section_title",
    "section_kicker", "section_description", "section_author", "section_tags",
    "section_date_created", "is_advertisement", "smooth_scrolling", "hide_from_toc",
    "section_layout", "has_audio", "has_video", "has_slideshow", "toc", "scrubbers", "thumbnails",
    "orientation", "binding_direction", "support_portrait", "support_landscape", "issue_date",
    "binding_direction_left", "binding_direction_right", "author", "ISBN", "QARN", "is_TTS_enabled",
    "date_created", "ISBN-10", "ISBN-13", "MHID", "target_WideDimension", "target_NarrowDimension",
    "publisher", "cover_page", "illustrator", "nav_type", "landmarks", "page_list", "landmark_type",
    "nav_container_name", "nav_unit_name", "representation", "designation", "enumeration", "label",
    "icon", "target_position", "entries", "entry_set", "path", "shape_list", "qtv_content_type",
    "container_list", "entity_dependencies", "mandatory_dependencies", "optional_dependencies",
    "ZunaroDigitalBook", "inherit", "metadata", "storyline", "section", "style_group", "font",
    "gradient", "position_map", "position_id_map", "anchor", "section_metadata",
    "hyphen_dictionary", "text", "container", "image", "qsh", "shape", "plugin", "knockout", "list",
    "listitem", "table", "table_row", "sidebar", "footnote", "figure", "inline", "png", "jpg",
    "gif", "pobject", "localPage", "hasContent", "paragraphMark", "or", "and", "not", "==", "!=",
    ">", ">=", "<", "<=", "hasColor", "hasVideo", "screenPixelWidth", "screenPixelHeight",
    "screenActualWidth", "screenActualHeight", "unit", "value", "em", "ex", "lh", "vw", "vh",
    "vmin", "percent", "cm", "mm", "in", "pt", "px", "center", "justify", "horizontal", "vertical",
    "fixed", "overflow", "scale_fit", "radial", "solid", "double", "dashed", "dotted", "thick_thin",
    "thin_thick", "groove", "ridge", "inset", "outset", "non_zero", "even_odd", "disc", "square",
    "circle", "numeric", "roman_lower", "roman_upper", "alpha_lower", "alpha_upper", "null", "none",
    "normal", "default", "always", "avoid", "column", "thin", "ultra_light", "light", "book",
    "medium", "semi_bold", "bold", "ultra_bold", "heavy", "ultra_heavy", "condensed",
    "semi_condensed", "semi_expanded", "expanded", "small_caps", "superscript", "subscript",
    "uppercase", "lowercase", "titlecase", "rtl", "ltr", "content_bounds", "border_bounds",
    "padding_bounds", "margin_bounds", "oblique", "italic", "auto", "manual", "portrait",
    "landscape", "preview_images", "overlay_resource", "book_navigation", "section_navigation",
    "nav_container", "nav_containers", "nav_unit", "conditional_nav_group_unit", "resource_path",
    "srl", "titlepage", "acknowledgements", "preface", "loi", "lot", "bibliography", "index",
    "glossary", "frontmatter", "bodymatter", "backmatter", "erl", "bcContId", "bcComprType",
    "bcDRMScheme", "bcChunkSize", "bcIndexTabOffset", "bcIndexTabLength", "bcDocSymbolOffset",
    "bcDocSymbolLength", "bcRawMedia", "bcRawFont", "container_entity_map", "pbm", "both",
    "resource_width", "resource_height", "cover_image", "page_progression_direction", "activate",
    "ordinal", "action", "backdrop_style", "hide", "show", "blank", "orientation_lock",
    "virtual_panel", "auto_crop", "selection", "page_spread", "facing_page", "zoom_target", "popup",
    "enabled", "disabled", "zoom_panel", "popup_text", "text_vert_anchor", "text_hori_anchor",
    "text_top", "text_baseline", "text_bottom", "text_start", "text_middle", "text_end", "caption",
    "body", "footer", "border_spacing_vertical", "border_spacing_horizontal", "hide_empty_cells",
    "border_radius_top_left", "border_radius_top_right", "border_radius_bottom_left",
    "border_radius_bottom_right", "PRIVATE_doc_fonts", "volume_label", "parent_qarn", "asset_id",
    "revision_id", "zoom_in", "zoom_out", "btt", "ttb", "force", "scale", "source", "fit_text",
    "clip", "spacing_percent_base", "fit_width", "background_image", "background_positionx",
    "background_positiony", "background_sizex", "background_sizey", "background_repeat", "repeat_x",
    "repeat_y", "no_repeat", "relative", "viewport", "book_metadata", "categorised_metadata", "key",
    "priority", "refines", "category", "shadows", "text_shadows", "color", "horizontal_offset",
    "vertical_offset", "blur", "spread", "list_style_image", "custom_viewer", "rem", "ch", "vmax",
    "gridlines", "parameter_list", "set_parameters", "hang_punctuation", "layouts", "layout_name",
    "grid_system", "component_layout", "+", "-", "*", "/", "asSymbol", "asString", "asNumber",
    "asList", "asStructure", "isLandscape", "isPortrait", "isFirstPage", "text_background_image",
    "stroke_linejoin", "stroke_miterlimit", "stroke_dasharray", "stroke_dashoffset", "round",
    "butt", "miter", "bevel", "component", "document_data", "component_name", "salience",
    "border_radius", "clip_path_list", "clip_path", "clip_rule", "clip_path_index", "sizing_bounds",
    "background_origin", "jxr", "transform_origin", "location_map", "list_style_position", "inside",
    "outside", "overline", "overline_color", "overline_weight", "horizontal_tb", "vertical_lr",
    "vertical_rl", "writing_mode", "all_small_caps", "ligatures", "kerning", "page_index", "pdf",
    "text_overflow", "ellipsis", "text_clip", "word_break", "break_all", "kicker", "article_id",
    "all", "browse", "nav_visibility", "link_visited_style", "link_unvisited_style", "nbsp_mode",
    "space", "box_align", "pan_zoom", "letterspacing_left", "glyph_transform", "alt_text",
    "content_features", "namespace", "major_version", "minor_version", "version_info", "features",
    "exclude", "include", "format_capabilities", "bcFCapabilitiesOffset", "bcFCapabilitiesLength",
    "horizontal_rule", "auxiliary_data", "ulx_id", "bmp", "tiff", "render", "block", "layout_type",
    "model", "word_iteration_type", "word", "icu", "structure", "section_position_id_map",
};

// Format symbols that are not taken from a parent list (inclusive ranges).
struct IdRange {
    // First id of the range. Lookup compares against it to stop early, so it must be greater than
    // the last id of the range before.
    SymbolID first;
    // Last id, itself part of the range: {78, 78} covers just id 78, and {46, 67} covers 22 ids,
    // from margin to fixed_height.
    SymbolID last;
};
// Must stay in ascending order without overlaps, because the search stops at the first range that
// starts beyond the id. Were {70, 71} placed before {46, 67}, id 50 would be found smaller than 70
// and reported as inheritable. The numbers are positions in kNames plus 10: visibility is 68 and
// ignore 69, which is why the first range ends at 67 and the second starts at 70 with fill_color.
// A name inserted in the middle of kNames would move the later names by one and leave these ranges
// pointing at the wrong ones.
const IdRange kNotInheritable[] = {
    {46, 67}, {70, 71}, {73, 74}, {78, 78}, {83, 98}, {103, 111}, {133, 134}, {140, 149},
    {152, 191}, {222, 234}, {249, 255}, {336, 336}, {422, 436}, {445, 446}, {459, 462}, {464, 467},
    {474, 474}, {476, 476}, {479, 484}, {492, 496}, {498, 504}, {510, 510}, {512, 513}, {528, 528},
    {539, 539}, {541, 545}, {547, 547}, {549, 549}, {564, 564}, {566, 566}, {571, 572}, {580, 580},
    {584, 584}, {586, 588}, {597, 598}, {601, 601}, {603, 604},
};

}  // namespace

// Returns a pointer to a constant string that lives as long as the program, so the caller neither
// copies nor frees it. The strings end in a NUL, which is why initialize can pass a length of -1
// and have it measured. Because the master table hands out ids in order of adding, a name listed
// twice would get its earlier id back and pull the names after it one id too low.
const char *ulxVocabularyName(SymbolID id)
{
    // Ids 1 to 9 fall below the vocabulary and give null, as do 0, negative ids and the ids of
    // symbols that a book adds after the last vocabulary id.
    if (id < kUlxFirstVocabularyId || id > kUlxLastVocabularyId) return nullptr;
    // The first vocabulary id is 10, so id 10 reads entry 0, language, and id 46 reads entry 36,
    // margin. The last entry, 599, belongs to id 609. The check above keeps the index within the
    // array.
    return kNames[id - kUlxFirstVocabularyId];
}

// Works from the exceptions: an id counts as inheritable unless a range in kNotInheritable holds
// it. A new vocabulary name is therefore inheritable until its id is entered there. The search is
// linear, and initialize runs it once per vocabulary id to fill its flag array.
bool ulxVocabularyInheritable(SymbolID id)
{
    // Id 0 stands for no symbol and is never inherited, which matches the 0 that initialize puts
    // in its first flag.
    if (id <= 0) return false;
    // Symbols beyond the vocabulary, from id 610 on, have no entry in the ranges and count as
    // inheritable. The flag array ends at the last vocabulary id and does not cover them.
    if (id > kUlxLastVocabularyId) return true;
    for (const IdRange &r : kNotInheritable) {
        // The id lies in the gap before this range, and later ranges start higher still. Id 72,
        // fill_opacity, passes {46, 67} and {70, 71}, is then smaller than 73, and so is
        // inheritable. Ids 1 to 9 leave here at the first range.
        if (id < r.first) return true;
        // The id is known to be at least r.first here, so one comparison settles membership: 71 is
        // inside {70, 71}, while 72 goes on to the next range.
        if (id <= r.last) return false;
    }
    // Reached by ids above the last range, which ends at 604; the vocabulary ids 605 to 609 end up
    // here.
    return true;
}

}  // namespace quorsdk
