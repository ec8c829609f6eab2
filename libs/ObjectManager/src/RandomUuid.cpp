/*
 * Draws 16 bytes from one Mersenne Twister seeded on first use, then stamps the version and
 * variant bits over them; a separate function renders such bytes as text. The engine is shared
 * state used only under the mutex, while formatting needs no lock.
 */
#include "RandomUuid.h"

#include <cstdint>
#include <mutex>
#include <random>

namespace quorsdk {

namespace {

std::mutex g_generatorMutex;

std::mt19937 &generator()
{
    static std::mt19937 engine = [] {
        std::random_device device;
        std::seed_seq seed{device(), device(), device(), device(), device(), device(), device(), device()};
        return std::mt19937(seed);
    }();
    return engine;
}

}  // namespace

void generateRandomUuid(unsigned char uuid[16])
{
    {
        // One generator for the process: callers on different threads are serialised here.
        std::lock_guard<std::mutex> lock(g_generatorMutex);
        std::mt19937 &engine = generator();
        for (int i = 0; i < 16; i += 4) {
            uint32_t draw = static_cast<uint32_t>(engine());
            // Lowest byte first on any host: 0x11223344 is stored as 44 33 22 11.
            for (int b = 0; b < 4; ++b) uuid[i + b] = static_cast<unsigned char>(draw >> (8 * b));
        }
    }
    // Keeps the six low random bits: 0xFF becomes 0xBF.
    uuid[8] = static_cast<unsigned char>((uuid[8] & 0x3F) | 0x80);
    uuid[6] = static_cast<unsigned char>((uuid[6] & 0x0F) | 0x40);
}

void formatUuid(const unsigned char uuid[16], char text[37])
{
    static const char kHex[] = "0123456789abcdef";
    int out = 0;
    for (int i = 0; i < 16; ++i) {
        // Four dashes and 32 digits leave out at 36 for the terminator.
        if (i == 4 || i == 6 || i == 8 || i == 10) text[out++] = '-';
        text[out++] = kHex[uuid[i] >> 4];
        text[out++] = kHex[uuid[i] & 0x0F];
    }
    text[out] = '\0';
}

}  // namespace quorsdk
