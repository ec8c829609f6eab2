/*
 * Turns four-letter feature tags into bits of a mask. A tag's place in one table is its bit, found
 * by a linear search that both the parser and the mask test go through.
 */
#include "render/text/OpenTypeFeatures.h"

#include <cstring>

#include "render/text/LanguageOptions.h"

namespace quor {
namespace {

const char kFeatureTags[31][5] = {"aalt", "c2sc", "calt", "ccmp", "clig", "dlig", "dnom", "frac",
                                  "halt", "hlig", "kern", "liga", "lnum", "locl", "mark", "mkmk",
                                  "numr", "onum", "pnum", "rlig", "salt", "smcp", "subs", "sups",
                                  "swsh", "tnum", "valt", "vert", "vkna", "vkrn", "vrt2"};

uint32_t tagOf(const char *text) { return kTag(text[0], text[1], text[2], text[3]); }

}  // namespace

uint32_t featureBit(uint32_t tag)
{
    for (uint32_t i = 0; i < 31; ++i)
        if (tagOf(kFeatureTags[i]) == tag) return 1u << i;
    return 0;
}

bool hasFeature(uint32_t tag, uint32_t mask) { return (featureBit(tag) & mask) != 0; }

uint32_t parseFeatureTags(const char *text)
{
    uint32_t mask = 0;
    if (!text) return 0;
    while (*text) {
        const char *end = std::strchr(text, ';');
        size_t length = end ? static_cast<size_t>(end - text) : std::strlen(text);
        // Only pieces of exactly four characters count: "kern;;liga" gives bits 10 and 11, 0xC00,
        // while a space beside a tag drops it.
        if (length == 4) mask |= featureBit(tagOf(text));
        if (!end) break;
        text = end + 1;
    }
    return mask;
}

}  // namespace quor
