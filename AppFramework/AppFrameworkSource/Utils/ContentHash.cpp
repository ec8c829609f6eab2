/*
 * Computes an MD5 digest piece by piece: start makes the state, add feeds it, and finish returns
 * the text and drops the state, so another start must come before more data.
 */
#include "ContentHash.h"

#include <climits>
#include <new>

#include <QCryptographicHash>

namespace tomeutils {

ContentHash::ContentHash() {}

ContentHash::~ContentHash() {}

bool ContentHash::start()
{
    fHash.reset(new (std::nothrow) QCryptographicHash(QCryptographicHash::Md5));
    return fHash != nullptr;
}

bool ContentHash::add(const char *aBytes, size_t aLength)
{
    // addData is given an int length, so a longer piece is refused, not cut.
    if (!fHash || aLength > static_cast<size_t>(INT_MAX)) return false;
    fHash->addData(aBytes, static_cast<int>(aLength));
    return true;
}

bool ContentHash::finish(std::string &aHex)
{
    if (!fHash) return false;
    aHex = fHash->result().toHex().toStdString();
    fHash.reset();
    return aHex.size() == 32;
}

}  // namespace tomeutils
