// The application result code of an authoring-model error: 0 -> 0, 26 -> 21, 29 and
// 30 -> 9, anything else -> 1.
#ifndef TOMECORE_APPERRORCODE_H
#define TOMECORE_APPERRORCODE_H

namespace tomecore {

int toAppErrorCode(int aSilqError);

}  // namespace tomecore

#endif
