/*
 * Writes a position as an Ion struct with its id and, for offset values, an offset, stopping at
 * the first nonzero writer result and returning it.
 */
#include "IIonWriter.h"
#include "Position.h"

namespace quorsdk {

int writeTo(const Position &position, IIonWriter *writer)
{
    if (!writer) return 1;
    int result = writer->startContainer(0, tid_STRUCT);
    if (result == 0) result = writer->writeSymbol(kSym_id, position.elementId);
    if (result == 0 && position.value.kind == PositionValue::kOffset) {
        uint32_t offset = 0;
        // An offset with no word form is written as 0, not left out.
        if (!valueWord(position.value, offset)) offset = 0;
        result = writer->writeInt(kSym_offset, static_cast<int32_t>(offset));
    }
    if (result == 0) result = writer->finishContainer();
    return result;
}

}  // namespace quorsdk
