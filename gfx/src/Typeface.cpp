/*
 * Opens font faces with FreeType from a path, from bytes in memory or from a family name that
 * fontconfig resolves to a file, and answers questions about them. The factories give each face a
 * FreeType library of its own and end in make, which admits only scalable faces. From then on the
 * getters lock the face's own mutex, because a FreeType face must not be used by two threads at
 * once. Name lookups share one global mutex instead.
 */
#include "gfx/Typeface.h"

#include <fontconfig/fontconfig.h>

#include <algorithm>
#include <atomic>
#include <new>
#include <string>

#include "FontFace.h"

#include FT_TRUETYPE_TABLES_H

namespace gfx {

namespace {

std::atomic<uint32_t> g_nextId{1};

// fontconfig's configuration is loaded on first use; one query at a time.
std::mutex g_fontconfigMutex;

std::unique_ptr<Typeface::Impl> newImpl()
{
    std::unique_ptr<Typeface::Impl> impl(new (std::nothrow) Typeface::Impl);
    // A failed init leaves no usable library, so the handle is cleared before the Impl is
    // destroyed. The caller gets null, as when the allocation fails.
    if (impl && FT_Init_FreeType(&impl->library) != 0) {
        impl->library = nullptr;
        impl.reset();
    }
    return impl;
}

}  // namespace

Typeface::Typeface(std::unique_ptr<Impl> impl) : m_impl(std::move(impl)), m_id(g_nextId.fetch_add(1)) {}

Typeface::~Typeface() = default;

std::shared_ptr<Typeface> Typeface::make(std::unique_ptr<Impl> impl)
{
    // Only scalable faces: no bitmap strikes.
    if (!FT_IS_SCALABLE(impl->face)) return nullptr;
    // With the Unicode charmap selected, charToGlyph can pass code points straight to FreeType.
    FT_Select_Charmap(impl->face, FT_ENCODING_UNICODE);
    return std::shared_ptr<Typeface>(new (std::nothrow) Typeface(std::move(impl)));
}

std::shared_ptr<Typeface> Typeface::makeFromFile(const char *path, int index)
{
    if (!path) return nullptr;
    std::unique_ptr<Impl> impl = newImpl();
    if (!impl || FT_New_Face(impl->library, path, index, &impl->face) != 0) return nullptr;
    return make(std::move(impl));
}

std::shared_ptr<Typeface> Typeface::makeFromData(std::unique_ptr<unsigned char[]> bytes, size_t length)
{
    // The upper limit keeps the length within FT_Long, which has only 32 bits where long does.
    if (!bytes || length == 0 || length > size_t(0x7FFFFFFF)) return nullptr;
    std::unique_ptr<Impl> impl = newImpl();
    if (!impl) return nullptr;
    // FreeType reads from these bytes for as long as the face is open and does not copy them, so
    // the Impl takes ownership before the face is made.
    impl->bytes = std::move(bytes);
    if (FT_New_Memory_Face(impl->library, impl->bytes.get(), FT_Long(length), 0, &impl->face) != 0) return nullptr;
    return make(std::move(impl));
}

std::shared_ptr<Typeface> Typeface::makeFromName(const char *family, bool bold, bool italic)
{
    std::string file;
    int index = 0;
    {
        // The lock covers the fontconfig calls only; the font file is opened after it is released.
        std::lock_guard<std::mutex> lock(g_fontconfigMutex);
        FcPattern *pattern = FcPatternCreate();
        if (!pattern) return nullptr;
        if (family) FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8 *>(family));
        FcPatternAddInteger(pattern, FC_WEIGHT, bold ? FC_WEIGHT_BOLD : FC_WEIGHT_REGULAR);
        FcPatternAddInteger(pattern, FC_SLANT, italic ? FC_SLANT_ITALIC : FC_SLANT_ROMAN);
        FcPatternAddBool(pattern, FC_SCALABLE, FcTrue);
        // FcFontMatch expects both substitutions to have run: first the configured rules, then
        // defaults for what is still unset.
        FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
        FcDefaultSubstitute(pattern);
        FcResult result = FcResultNoMatch;
        FcPattern *match = FcFontMatch(nullptr, pattern, &result);
        FcPatternDestroy(pattern);
        if (!match) return nullptr;
        FcChar8 *path = nullptr;
        // The path belongs to the match, so it is copied into file before the match is destroyed.
        if (FcPatternGetString(match, FC_FILE, 0, &path) == FcResultMatch && path)
            file = reinterpret_cast<const char *>(path);
        // Without an index in the match, index keeps its 0, the first face of the file.
        FcPatternGetInteger(match, FC_INDEX, 0, &index);
        FcPatternDestroy(match);
    }
    return file.empty() ? nullptr : makeFromFile(file.c_str(), index);
}

int Typeface::unitsPerEm() const
{
    std::lock_guard<std::mutex> lock(m_impl->mutex);
    return m_impl->face->units_per_EM;
}

int Typeface::glyphCount() const
{
    std::lock_guard<std::mutex> lock(m_impl->mutex);
    return int(m_impl->face->num_glyphs);
}

uint16_t Typeface::charToGlyph(uint32_t codePoint) const
{
    std::lock_guard<std::mutex> lock(m_impl->mutex);
    FT_UInt glyph = FT_Get_Char_Index(m_impl->face, codePoint);
    // FreeType's 0 means that the character has no glyph. An index too wide for 16 bits is
    // reported the same way, since cutting 0x10005 down would name glyph 5.
    return glyph > 0xFFFF ? 0 : uint16_t(glyph);
}

std::string Typeface::familyName() const
{
    std::lock_guard<std::mutex> lock(m_impl->mutex);
    return m_impl->face->family_name ? m_impl->face->family_name : "";
}

bool Typeface::isBold() const
{
    std::lock_guard<std::mutex> lock(m_impl->mutex);
    return (m_impl->face->style_flags & FT_STYLE_FLAG_BOLD) != 0;
}

bool Typeface::isItalic() const
{
    std::lock_guard<std::mutex> lock(m_impl->mutex);
    return (m_impl->face->style_flags & FT_STYLE_FLAG_ITALIC) != 0;
}

int Typeface::countTables() const
{
    std::lock_guard<std::mutex> lock(m_impl->mutex);
    FT_ULong count = 0;
    // With a null tag FreeType ignores the index and only stores the number of tables. Faces that
    // are not SFNT based fail here and count as 0.
    if (FT_Sfnt_Table_Info(m_impl->face, 0, nullptr, &count) != 0) return 0;
    return int(count);
}

// The caller provides room for countTables() entries, since the array's size is not passed. If a
// table cannot be read, the tags before it are kept and counted.
int Typeface::getTableTags(uint32_t *tags) const
{
    std::lock_guard<std::mutex> lock(m_impl->mutex);
    FT_ULong count = 0;
    if (!tags || FT_Sfnt_Table_Info(m_impl->face, 0, nullptr, &count) != 0) return 0;
    int written = 0;
    for (FT_UInt i = 0; i < count; ++i) {
        FT_ULong tag = 0, length = 0;
        if (FT_Sfnt_Table_Info(m_impl->face, i, &tag, &length) != 0) break;
        tags[written++] = uint32_t(tag);
    }
    return written;
}

size_t Typeface::getTableSize(uint32_t tag) const
{
    std::lock_guard<std::mutex> lock(m_impl->mutex);
    FT_ULong length = 0;
    // FreeType takes tag 0 to mean the whole font file, so it is refused. A null buffer with a
    // length of 0 makes the call report the size without loading.
    if (tag == 0 || FT_Load_Sfnt_Table(m_impl->face, tag, 0, nullptr, &length) != 0) return 0;
    return size_t(length);
}

size_t Typeface::getTableData(uint32_t tag, size_t offset, size_t length, void *data) const
{
    std::lock_guard<std::mutex> lock(m_impl->mutex);
    FT_ULong size = 0;
    if (tag == 0 || !data || FT_Load_Sfnt_Table(m_impl->face, tag, 0, nullptr, &size) != 0 || offset >= size) return 0;
    // The check of offset against size above keeps this subtraction from wrapping. Asking for 50
    // bytes at offset 90 of a 100-byte table gives 10.
    FT_ULong count = FT_ULong(std::min<size_t>(length, size - offset));
    // A count of 0 has to stop here: FreeType would treat it as a size query and put the table's
    // full size in count with nothing copied.
    if (count == 0 || FT_Load_Sfnt_Table(m_impl->face, tag, FT_Long(offset), static_cast<FT_Byte *>(data), &count) != 0)
        return 0;
    return size_t(count);
}

bool Typeface::getAdvancedMetrics(AdvancedMetrics &out) const
{
    std::lock_guard<std::mutex> lock(m_impl->mutex);
    FT_Face face = m_impl->face;
    if (!FT_IS_SCALABLE(face)) return false;
    // Font units have y pointing up, so the top is yMax and the bottom is yMin.
    out.left = int(face->bbox.xMin);
    out.top = int(face->bbox.yMax);
    out.right = int(face->bbox.xMax);
    out.bottom = int(face->bbox.yMin);
    out.emSize = face->units_per_EM;
    const TT_OS2 *os2 = static_cast<const TT_OS2 *>(FT_Get_Sfnt_Table(face, FT_SFNT_OS2));
    // The cap height exists only from version 2 of the OS/2 table on, and FreeType marks a missing
    // table with version 0xFFFF.
    out.capHeight = (os2 && os2->version != 0xFFFF && os2->version >= 2) ? os2->sCapHeight : 0;
    return true;
}

}  // namespace gfx
