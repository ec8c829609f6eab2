// What a typeface holds of FreeType: its own library and face, the bytes of a face made from
// memory, and the lock every FreeType call on the face runs under.
#pragma once

#include <ft2build.h>
#include FT_FREETYPE_H

#include <memory>
#include <mutex>

#include "gfx/Typeface.h"

namespace gfx {

struct Typeface::Impl {
    ~Impl()
    {
        if (face) FT_Done_Face(face);
        if (library) FT_Done_FreeType(library);
    }
    FT_Library library = nullptr;
    FT_Face face = nullptr;
    std::unique_ptr<unsigned char[]> bytes;
    // Whose glyph the face's slot holds as loaded (transformed and emboldened): a glyph cache
    // that measured a glyph renders it next without loading it again. Cleared when the slot's
    // outline is changed.
    const void *slotOwner = nullptr;
    unsigned slotGlyph = 0;
    mutable std::mutex mutex;
};

}  // namespace gfx
