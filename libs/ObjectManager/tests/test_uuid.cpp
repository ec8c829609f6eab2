/*
 * Checks the fixed bits and text of generated ids, the formatter's exact output, ids drawn by
 * several threads at once, and the copies a settings object keeps. The UUID tests get their
 * strings through one helper, which gives formatUuid its 37-byte buffer.
 */
#include <gtest/gtest.h>

#include <cctype>
#include <cstring>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "RandomUuid.h"
#include "SerializerSettings.h"

using namespace quorsdk;

namespace {

std::string text(const unsigned char uuid[16])
{
    char out[37];
    formatUuid(uuid, out);
    return out;
}

TEST(RandomUuid, VersionAndVariantBits)
{
    for (int i = 0; i < 200; ++i) {
        unsigned char uuid[16];
        generateRandomUuid(uuid);
        EXPECT_EQ(uuid[6] >> 4, 4);
        EXPECT_EQ(uuid[8] >> 6, 2);
        std::string t = text(uuid);
        // Fatal on a wrong length, since the fixed indexes below rely on it.
        ASSERT_EQ(t.size(), 36u);
        // Index 14 is the high digit of byte 6: twelve digits and two dashes come before it.
        EXPECT_EQ(t[14], '4');
        // Top bits 10 limit the high digit of byte 8 to 8, 9, a or b.
        EXPECT_NE(std::string("89ab").find(t[19]), std::string::npos) << t;
    }
}

TEST(RandomUuid, FormatIsLowerCaseGroups)
{
    const unsigned char bytes[16] = {0x00, 0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07,
                                     0x08, 0x09, 0xAA, 0xBB, 0xCC, 0xDD, 0xEE, 0xFF};
    EXPECT_EQ(text(bytes), "00010203-0405-0607-0809-aabbccddeeff");
}

// The generator is process-wide: calls from several threads give distinct ids.
TEST(RandomUuid, DistinctAcrossThreads)
{
    const int kThreads = 4, kEach = 500;
    std::vector<std::vector<std::string>> made(kThreads);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([&made, t] {
            for (int i = 0; i < kEach; ++i) {
                unsigned char uuid[16];
                generateRandomUuid(uuid);
                // Needs no lock: the outer vector is already sized and each thread appends only to
                // its own element.
                made[t].push_back(text(uuid));
            }
        });
    for (std::thread &t : threads) t.join();
    std::set<std::string> all;
    for (auto &v : made) all.insert(v.begin(), v.end());
    // A repeated id would collapse in the set, leaving fewer than 4 * 500 = 2000.
    EXPECT_EQ(all.size(), static_cast<std::size_t>(kThreads * kEach));
}

TEST(SerializerSettings, KeepsACopyOfWhatItIsGiven)
{
    ION_WRITER_OPTIONS options;
    std::memset(&options, 0, sizeof options);
    options.output_as_binary = 1;
    options.indent_size = 2;
    // Made-up addresses will do, as the settings only store and return these pointers.
    auto *symbols = reinterpret_cast<ISymbolTable *>(0x10);
    auto *strings = reinterpret_cast<IStringTable *>(0x20);
    SerializerSettings settings(options, symbols, strings, "/books/folder");
    // Changed after construction, so reading 1 below proves the options were copied.
    options.output_as_binary = 0;
    EXPECT_EQ(settings.getWriterOptions().output_as_binary, 1);
    EXPECT_EQ(settings.getWriterOptions().indent_size, 2);
    EXPECT_EQ(settings.getSymbolTable(), symbols);
    EXPECT_EQ(settings.getStringTable(), strings);
    EXPECT_EQ(settings.getText(), "/books/folder");
}

}  // namespace
