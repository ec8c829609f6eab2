// Writes files into a zip archive (minizip over zlib) and, while reading each file,
// records its MD5 content hash under the entry name in a property store. Compression: 0
// stores, 1 deflates. Mode: 0 creates the archive (replacing a file of that name), 1
// creates it only when no such file exists, 2 appends to an existing archive. Entries are
// either full paths below the base folder, named by their path relative to it (no
// leading separator), or source paths paired with entry names (a map, or a list kept in
// its order). Files of 4 GiB or more
// are written as zip64 entries. Reentrant; the hash store is used by the calling thread.
//
// Results (AppResult): 0; 2 bad argument (empty folder or archive path, compression or
// mode out of range, a listed path not below the base folder); 5 a hash cannot be
// finished or stored; 15 mode 1 and the archive exists; 17 mode 2 and it does not; 27 the
// archive cannot be opened or closed, an entry cannot be written, or memory runs out;
// mode 0: the result of removing the old archive. A failure keeps the entries written
// before it and still closes the archive properly.
#ifndef TOMEUTILS_ZIPARCHIVE_H
#define TOMEUTILS_ZIPARCHIVE_H

#include <map>
#include <string>
#include <utility>
#include <vector>

#include <boost/shared_ptr.hpp>

#include "IProperties.h"

namespace tomeutils {

int createZipArchive(const std::string &aBaseFolder, const std::string &aArchivePath,
                     const boost::shared_ptr<IProperties> &aHashes, int aCompression, int aMode,
                     const std::vector<std::string> &aFiles);
int createZipArchive(const std::string &aBaseFolder, const std::string &aArchivePath,
                     const boost::shared_ptr<IProperties> &aHashes, int aCompression, int aMode,
                     const std::map<std::string, std::string> &aEntries);
int createZipArchive(const std::string &aBaseFolder, const std::string &aArchivePath,
                     const boost::shared_ptr<IProperties> &aHashes, int aCompression, int aMode,
                     const std::vector<std::pair<std::string, std::string>> &aEntries);

}  // namespace tomeutils

#endif
