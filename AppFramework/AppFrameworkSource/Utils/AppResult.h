// Result codes shared by the application's helpers: 0 is success, every other value names
// one failure. Helpers return these as plain ints.
#ifndef TOMEUTILS_APPRESULT_H
#define TOMEUTILS_APPRESULT_H

namespace tomeutils {

enum AppResult {
    kAppSuccess = 0,
    kAppFailure = 1,           // general failure, or a system error outside the mapping
    kAppInvalidArgument = 2,   // empty path or name, value out of range
    kAppOutOfMemory = 3,
    kAppKeyNotFound = 4,
    kAppHashFailed = 5,
    kAppNotWritable = 10,
    kAppNotReadable = 11,
    kAppBadFormat = 12,        // text that does not parse
    kAppWrongType = 13,        // key holds another kind of value
    kAppFileExists = 15,
    kAppTargetExists = 16,
    kAppNotRegularFile = 17,
    kAppParentNotFolder = 18,
    kAppAccessDenied = 19,     // mapped system error EACCES
    kAppNotFound = 20,         // mapped system error ENOENT
    kAppEmptyResult = 21,
    kAppReadOnlyVolume = 23,   // mapped system error EROFS
    kAppArchiveFailed = 27,
};

}  // namespace tomeutils

#endif
