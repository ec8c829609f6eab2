#include "UlxId.h"

#include <cstring>

#include <b64/encode.h>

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
    if (id == 0 || !book) return 0;
    std::string name = UlxIdBase(id, book).toString();
    if (name.empty()) return 0;
    name += "-ad";
    return book->getSymbolTable()->addSymbol(name.c_str(), static_cast<int32_t>(name.size()));
}

std::string generateIdName()
{
    unsigned char uuid[16];
    generateRandomUuid(uuid);

    // 16 bytes give 24 Base64 characters, the last two padding.
    char encoded[64];
    base64::base64_encodestate state;
    base64::base64_init_encodestate(&state);
    int count = base64::base64_encode_block(reinterpret_cast<const char *>(uuid), 16, encoded, &state);
    count += base64::base64_encode_blockend(encoded + count, &state);
    std::string name;
    name.reserve(22);
    for (int i = 0; i < count && name.size() < 22; ++i) {
        char c = encoded[i];
        if (c == '\n' || c == '\r') continue;
        if (c == '/') c = '-';
        else if (c == '+') c = '_';
        name += c;
    }
    return name;
}

}  // namespace quorsdk
