// Result codes, compression types, type names and temporary files of the chunked
// compression library.
#ifndef DATACOMPRESSIONSDK_COMPRESSIONCOMMON_H
#define DATACOMPRESSIONSDK_COMPRESSIONCOMMON_H

#include <cstdio>

#include "SDKExport.h"

namespace datacompressionsdk {

// Results of the library; 0 is success.
enum CompressionResult {
    kCompressionOk = 0,
    kCompressionFailed = 2,         // encoding failed, or the default type found no gain
    kInvalidCompressionType = 3,    // unknown type; a chunk shorter than its header
    kNotFound = 4,                  // no global dictionary; type name or index not in the table
    kNoInput = 5,                   // compress without input
    kInvalidArgument = 6,           // a required argument is null or zero
    kDecompressionFailed = 7,       // decoding failed, empty chunk, or destination too small
    kChunkOutOfRange = 8,           // chunk number out of range, or destination too small
    kNoCompressedData = 9,          // nothing compressed yet
};

// Compression types, also the indexes of the type name table.
enum CompressionType {
    kCompressionNone = 0,
    kCompressionLzma = 1,
    kCompressionC2 = 2,    // the compressor's default: LZMA when it gains, else nothing
    kCompressionAuto = 3,
};

// The index of the name equal to `name` (case-sensitive); 4 when none is, 6 for null arguments.
QUORSDK_API int compressionTypeFromName(const char *name, int *index);

// The name at `index` ("NONE", "LZMA", "C2", "AUTO"); 4 outside the table, 6 for a null out.
QUORSDK_API int compressionTypeName(int index, const char **name);

// A new file in the system's temporary folder, created exclusively under a unique name and
// open for reading and writing. The name is removed at once, so the file goes away when it
// is closed. Null when the temporary folder cannot be determined or the file not made.
QUORSDK_API FILE *createTemporaryFile();

// The library's log: the message goes to the SDK log sink with file and line, no level tag.
void compressionLog(const char *file, int line, const char *message);

}  // namespace datacompressionsdk

#define DCS_LOG(message) ::datacompressionsdk::compressionLog(__FILE__, __LINE__, message)

#endif
