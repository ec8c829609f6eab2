// The OpenType features styles can ask for: 31 tags in a fixed order, tag i being bit i
// of a feature mask.
#ifndef QUOR_RENDER_TEXT_OPENTYPEFEATURES_H
#define QUOR_RENDER_TEXT_OPENTYPEFEATURES_H

#include <cstdint>

namespace quor {

// ccmp, kern, locl, mark, mkmk and rlig: what kerning asks for.
const uint32_t kKerningFeatures = 0x8E408;

// The bits of the ';'-separated four-letter tags of the text; other pieces and unknown
// tags are ignored. Null or empty: 0.
uint32_t parseFeatureTags(const char *text);
// The tag's bit, 0 for an unknown tag.
uint32_t featureBit(uint32_t tag);
bool hasFeature(uint32_t tag, uint32_t mask);

}  // namespace quor

#endif
