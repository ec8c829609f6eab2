// Result codes of the document SDK (0 for success).
#ifndef QUORSDK_SDKRESULT_H
#define QUORSDK_SDKRESULT_H

namespace quorsdk {

enum {
    QUORSDK_OK = 0,
    kResultMissingArgument = 1,
    kResultFileNotOpened = 12,
    kResultNotFound = 13,
    kResultReadNothing = 14,
    kResultSymbolImportSetup = 22,
    kResultSymbolImportRead = 23,
};

}  // namespace quorsdk

#endif
