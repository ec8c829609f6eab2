#include "render/font/KernTable.h"

namespace quor {

KernTable *KernTable::create(Font &) { return nullptr; }

int32_t KernTable::getKerning(uint16_t, uint16_t, float &, uint8_t &, const FontInstance &) const { return 0; }

}  // namespace quor
