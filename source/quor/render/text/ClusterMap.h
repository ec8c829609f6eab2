// How a paragraph layout's character records and glyph records are linked by clusters:
// characters fc..lc that map to glyphs fg..lg. Character fc holds fg and glyph fg holds
// lc (fc when the cluster has one character); character lc holds lg (fg when the cluster
// has one glyph) and glyph lg holds fc; the records strictly between hold -1.
#ifndef QUOR_RENDER_TEXT_CLUSTERMAP_H
#define QUOR_RENDER_TEXT_CLUSTERMAP_H

#include <cstdint>

#include "render/container/TextLayout.h"

namespace quor {

class FontInstance;

// One character to one glyph, several characters to one glyph, one to several, several
// to several.
enum ClusterKind : int32_t { kClusterSimple = 0, kClusterLigature = 1, kClusterSplit = 2, kClusterComplex = 3 };

struct ClusterSpan {
    int32_t firstChar = -1;
    int32_t lastChar = -1;
    int32_t firstGlyph = -1;
    int32_t lastGlyph = -1;
};

// Writes the cluster of characters firstChar..lastChar and glyphs firstGlyph..lastGlyph;
// answers its kind.
int32_t assignCluster(int32_t lastChar, int32_t firstGlyph, CharRecord *chars, GlyphRecord *glyphs, int32_t firstChar,
                      int32_t lastGlyph);
// The cluster of a character, looked for within characters lowChar..highChar and glyphs
// 0..highGlyph; 0 and nothing written without records or for an index outside them.
int32_t clusterOfChar(int32_t index, const CharRecord *chars, int32_t lowChar, int32_t highChar,
                      const GlyphRecord *glyphs, int32_t highGlyph, ClusterSpan &out);
// The cluster of a glyph, looked for within characters lowChar..highChar and glyphs
// lowGlyph..highGlyph. Inline for the common cluster of one character and one glyph (the
// glyph's character holds it, the character before holds another glyph and the glyph after
// another character), which the line loops meet at almost every glyph.
int32_t clusterOfGlyphSearch(int32_t index, const CharRecord *chars, int32_t lowChar, int32_t highChar,
                             const GlyphRecord *glyphs, int32_t lowGlyph, int32_t highGlyph, ClusterSpan &out);
inline int32_t clusterOfGlyph(int32_t index, const CharRecord *chars, int32_t lowChar, int32_t highChar,
                              const GlyphRecord *glyphs, int32_t lowGlyph, int32_t highGlyph, ClusterSpan &out)
{
    if (chars && glyphs && index >= lowGlyph && index <= highGlyph && lowGlyph >= 0 && lowChar >= 0) {
        const int32_t own = glyphs[index].charIndex;
        if (own >= lowChar && own <= highChar && chars[own].glyphIndex == index &&
            (own == lowChar || (chars[own - 1].glyphIndex >= 0 && chars[own - 1].glyphIndex != index)) &&
            (index == highGlyph || (glyphs[index + 1].charIndex >= 0 && glyphs[index + 1].charIndex != own))) {
            out.firstChar = out.lastChar = own;
            out.firstGlyph = out.lastGlyph = index;
            return kClusterSimple;
        }
    }
    return clusterOfGlyphSearch(index, chars, lowChar, highChar, glyphs, lowGlyph, highGlyph, out);
}

// The advance of a character's glyph. The zero-width space and joiners take the space
// glyph (the glyph changes) and advance 0.
float getCharAdvance(FontInstance &font, int32_t &glyph, char32_t codePoint);

}  // namespace quor

#endif
