// The compiled hyphenation dictionary reader over any bytes. A dictionary it gives must be
// whole (every transition target and fallback a state, every string ended inside its block)
// and hyphenate words through libhyphen without writing outside the caller's buffers, which
// guard bytes around them show; hnj_hyphen_free then frees every block of it.
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include <hyphen.h>

#include "SimpleIStream.h"
#include "render/container/HyphenDictionary.h"

#include "FuzzCheck.h"

namespace {

const unsigned char kGuard = 0xA5;
const size_t kGuardBytes = 16;

void checkLevel(const HyphenDict &d)
{
    FUZZ_CHECK(d.num_states >= 1 && d.states);
    for (int s = 0; s < d.num_states; ++s) {
        const HyphenState &state = d.states[s];
        FUZZ_CHECK((state.num_trans == 0) == (state.trans == nullptr));
        FUZZ_CHECK(state.num_trans >= 0);
        FUZZ_CHECK(state.fallback_state >= -1 && state.fallback_state < d.num_states);
        FUZZ_CHECK(state.repl == nullptr);
        for (int t = 0; t < state.num_trans; ++t)
            FUZZ_CHECK(state.trans[t].new_state >= 0 && state.trans[t].new_state < d.num_states);
        if (state.match) FUZZ_CHECK(std::strlen(state.match) < 0x7FFFFFFF);
    }
    if (d.nohyphen) {
        const char *entry = d.nohyphen;
        for (int i = 0; i <= d.nohyphenl; ++i) entry += std::strlen(entry) + 1;
    }
    FUZZ_CHECK(std::memchr(d.cset, 0, sizeof d.cset) != nullptr);
}

// A buffer of the size with guard bytes before and after it.
struct Guarded {
    explicit Guarded(size_t size) : bytes(size + 2 * kGuardBytes, kGuard), size(size)
    {
        std::memset(data(), 0, size);
    }
    char *data() { return reinterpret_cast<char *>(bytes.data() + kGuardBytes); }
    void check() const
    {
        for (size_t i = 0; i < kGuardBytes; ++i) {
            FUZZ_CHECK(bytes[i] == kGuard);
            FUZZ_CHECK(bytes[kGuardBytes + size + i] == kGuard);
        }
    }
    std::vector<unsigned char> bytes;
    size_t size;
};

void hyphenate(HyphenDict *d, const char *word)
{
    const int length = static_cast<int>(std::strlen(word));
    for (int bounded = 0; bounded < 2; ++bounded) {
        Guarded hyphens(static_cast<size_t>(length) + 5), hyphenated(static_cast<size_t>(length) * 2 + 5);
        char **rep = nullptr;
        int *pos = nullptr, *cut = nullptr;
        if (bounded)
            hnj_hyphen_hyphenate3(d, word, length, hyphens.data(), hyphenated.data(), &rep, &pos, &cut, 2, 3, 2, 2);
        else
            hnj_hyphen_hyphenate2(d, word, length, hyphens.data(), hyphenated.data(), &rep, &pos, &cut);
        hyphens.check();
        hyphenated.check();
        FUZZ_CHECK(rep == nullptr);
        std::free(pos);
        std::free(cut);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size > INT_MAX) return 0;
    quorsdk::__SimpleIStream_Buffer stream(data, static_cast<int>(size), false);
    HyphenDict *d = quor::readHyphenDictionary(&stream);
    if (!d) return 0;
    for (const HyphenDict *level = d; level; level = level->nextlevel) checkLevel(*level);
    const char *words[] = {"a", "ab", "hyphenation", "table", "xyzzy", "co-operation", "\xc3\xa9t\xc3\xa9",
                           "aaaaaaaaaaaaaaaaaaaaaaaa"};
    for (const char *word : words) hyphenate(d, word);
    hnj_hyphen_free(d);
    return 0;
}
