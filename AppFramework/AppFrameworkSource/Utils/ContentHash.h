// The MD5 content hash of packaged files, as 32 lowercase hexadecimal characters.
#ifndef TOMEUTILS_CONTENTHASH_H
#define TOMEUTILS_CONTENTHASH_H

#include <cstddef>
#include <memory>
#include <string>

class QCryptographicHash;

namespace tomeutils {

class ContentHash {
public:
    ContentHash();
    ~ContentHash();
    // A new MD5 state; false when none can be had.
    bool start();
    bool add(const char *aBytes, size_t aLength);
    bool finish(std::string &aHex);

private:
    std::unique_ptr<QCryptographicHash> fHash;
};

}  // namespace tomeutils

#endif
