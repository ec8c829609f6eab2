/*
 * Defines the strings that ProjectNames.h declares; including that header gives these const
 * pointers external linkage, since namespace-scope constants are otherwise private to their source
 * file.
 */
#include "ProjectNames.h"

namespace tomecore {

const char *const kDefaultManifestName = "book";
const char *const kManifestSuffix = ".tomeb";
const char *const kBookFileName = "book.ovlb";
const char *const kBookFolderName = "resources";
const char *const kCacheFolderName = ".cache";
const char *const kPackageSuffix = ".ovb";
const char *const kTempSuffix = ".temp";
const char *const kToolName = "Ovm";
const char *const kToolVersion = "1.1.0.0";
const char *const kBookFormatName = "quor";

}  // namespace tomecore
