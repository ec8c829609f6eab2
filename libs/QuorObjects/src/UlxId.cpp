/*
 * Turns symbol ids into text, derives the id under which an object's auxiliary data is named, and
 * makes random id names. Names are read from and added to the book's symbol table, so a missing
 * book, table or name ends in an empty string or id 0 rather than an error code.
 */
#include "UlxId.h"

#include <cstdint>
#include <cstring>

#include "IDigitalBook.h"
#include "RandomUuid.h"
#include "SymbolTable.h"

namespace quorsdk {

std::string UlxIdBase::toString() const
{
    if (m_value == 0 || !m_book) return std::string();
    ISymbolTable *symbols = m_book->getSymbolTable();
    if (!symbols) return std::string();
    int32_t length = 0;
    const char *name = symbols->getSymbolName(m_value, &length);
    if (!name || length <= 0) return std::string();
    return std::string(name, static_cast<std::size_t>(length));
}

SymbolID getAuxiliaryDataId(SymbolID id, IDigitalBook *book)
{
    ISymbolTable *symbols = id != 0 && book ? book->getSymbolTable() : nullptr;
    if (!symbols) return 0;
    int32_t length = 0;
    const char *owner = symbols->getSymbolName(id, &length);
    if (!owner || length <= 0) return 0;
    // The name is put together on the stack when it fits (an id's always does).
    static const char kSuffix[] = "-ad";
    // sizeof kSuffix counts the terminator, hence the minus 1: "sec1" gives 4 + 4 - 1 = 7 bytes
    // for "sec1-ad", which is passed on by length without a terminator.
    const std::size_t size = static_cast<std::size_t>(length) + sizeof kSuffix - 1;
    char local[64];
    std::string longer;
    char *name = local;
    if (size > sizeof local) {
        longer.resize(size);
        name = &longer[0];
    }
    std::memcpy(name, owner, static_cast<std::size_t>(length));
    std::memcpy(name + length, kSuffix, sizeof kSuffix - 1);
    return symbols->addSymbol(name, static_cast<int32_t>(size));
}

void idNameOf(const unsigned char bytes[16], char out[kIdNameLength])
{
    static const char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789_-";
    int o = 0;
    for (int i = 0; i < 15; i += 3) {
        const uint32_t group = uint32_t(bytes[i]) << 16 | uint32_t(bytes[i + 1]) << 8 | bytes[i + 2];
        out[o++] = kAlphabet[group >> 18 & 63];
        out[o++] = kAlphabet[group >> 12 & 63];
        out[o++] = kAlphabet[group >> 6 & 63];
        out[o++] = kAlphabet[group & 63];
    }
    // The last byte gives two characters; the padding after them is not part of the name.
    out[o++] = kAlphabet[bytes[15] >> 2];
    // The 2 bits left of the last byte move up to fill a 6-bit index, so 16 bytes give 5 * 4 + 2 =
    // 22 characters. No terminator is written.
    out[o] = kAlphabet[(bytes[15] & 3) << 4];
}

void generateIdName(char out[kIdNameLength])
{
    unsigned char uuid[16];
    generateRandomUuid(uuid);
    idNameOf(uuid, out);
}

std::string generateIdName()
{
    char name[kIdNameLength];
    generateIdName(name);
    return std::string(name, kIdNameLength);
}

}  // namespace quorsdk
