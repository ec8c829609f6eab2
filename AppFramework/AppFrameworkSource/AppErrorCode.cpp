/*
 * A stateless switch; codes without a case of their own become 1.
 */
#include "AppErrorCode.h"

namespace tomecore {

int toAppErrorCode(int aSilqError)
{
    switch (aSilqError) {
    case 0: return 0;
    case 26: return 21;
    case 29:
    case 30: return 9;
    default: return 1;
    }
}

}  // namespace tomecore
