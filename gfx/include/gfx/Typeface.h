// A font face read through FreeType: from an installed family (fontconfig's best match,
// which may be another family), a file or bytes in memory. Typefaces are shared through
// shared pointers and may be used from several threads: every FreeType call on a face
// runs under that face's own lock.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "gfx/Export.h"

namespace gfx {

// Design-unit measures of the whole face: its box (top above the baseline, so top > bottom),
// the cap height (0 when the face does not say) and the units per em.
struct AdvancedMetrics {
    int left = 0;
    int top = 0;
    int right = 0;
    int bottom = 0;
    int capHeight = 0;
    int emSize = 0;
};

class GFX_API Typeface {
public:
    struct Impl;

    // Fontconfig's best match for the family and style; none when fontconfig offers no
    // font or the matched file cannot be read.
    static std::shared_ptr<Typeface> makeFromName(const char *family, bool bold, bool italic);
    // None when the file is not a font FreeType reads.
    static std::shared_ptr<Typeface> makeFromFile(const char *path, int index = 0);
    // Takes the bytes; none for bytes that are not a font.
    static std::shared_ptr<Typeface> makeFromData(std::unique_ptr<unsigned char[]> bytes, size_t length);

    ~Typeface();
    Typeface(const Typeface &) = delete;
    Typeface &operator=(const Typeface &) = delete;

    // Distinct for every typeface of the process.
    uint32_t uniqueId() const { return m_id; }
    int unitsPerEm() const;
    int glyphCount() const;
    // 0 when the face maps no glyph to the character.
    uint16_t charToGlyph(uint32_t codePoint) const;
    std::string familyName() const;
    bool isBold() const;
    bool isItalic() const;

    // The face's tables: their count, their tags in file order (tags holds countTables()
    // entries; answers the count written), a table's byte count (0 when absent) and up to
    // length bytes of it from offset (answers the count copied).
    int countTables() const;
    int getTableTags(uint32_t *tags) const;
    size_t getTableSize(uint32_t tag) const;
    size_t getTableData(uint32_t tag, size_t offset, size_t length, void *data) const;

    // False when the face is not scalable.
    bool getAdvancedMetrics(AdvancedMetrics &out) const;

    Impl &impl() const { return *m_impl; }

private:
    explicit Typeface(std::unique_ptr<Impl> impl);
    static std::shared_ptr<Typeface> make(std::unique_ptr<Impl> impl);

    std::unique_ptr<Impl> m_impl;
    uint32_t m_id;
};

}  // namespace gfx
