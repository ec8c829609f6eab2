// Names fixed by the project folder's layout and the tool's identity.
#ifndef TOMECORE_PROJECTNAMES_H
#define TOMECORE_PROJECTNAMES_H

namespace tomecore {

extern const char *const kDefaultManifestName;  // "book": the manifest of a new project, and its package entry
extern const char *const kManifestSuffix;       // ".tomeb"
extern const char *const kBookFileName;         // "book.ovlb"
extern const char *const kBookFolderName;       // "resources"
extern const char *const kCacheFolderName;      // ".cache"
extern const char *const kPackageSuffix;        // ".ovb"
extern const char *const kTempSuffix;           // ".temp"
extern const char *const kToolName;             // "Ovm"
extern const char *const kToolVersion;          // "1.1.0.0"
extern const char *const kBookFormatName;       // "quor"
// Relative paths stored in project files use this separator whatever the system's.
const char kStoredSeparator = '\\';

}  // namespace tomecore

#endif
