// Test helper: writes compiled hyphenation dictionary files, record by record (every count and
// field can be set wrong on purpose) or compiled from a dictionary libhyphen loaded from its
// pattern text, and puts such a file into a resource bundle for the bundle's entity stream.
#ifndef QUOR_RENDER_CONTAINER_TESTS_HYPHENDICTIONARYFILES_H
#define QUOR_RENDER_CONTAINER_TESTS_HYPHENDICTIONARYFILES_H

#include <cstdint>
#include <cstring>
#include <stdexcept>
#include <string>
#include <vector>

#include <hyphen.h>

namespace hyphen_test {

typedef std::vector<unsigned char> Bytes;

struct StateRecord {
    int32_t match = 0;
    uint16_t fallback = 0xFFFF;
    int8_t transitions = 0;
    int8_t replacement = 0;
};

// The transition word of a character and a target state.
inline uint32_t transition(unsigned char ch, uint32_t target) { return target << 8 | ch; }

struct LevelFile {
    std::vector<StateRecord> states;
    std::vector<uint32_t> words;
    std::string pool;  // may hold NULs
    int16_t noHyphenEntries = 0;
    std::string characterSet = "UTF-8";
    int32_t keptWord = 0;
    uint32_t options = 0;
    // The stored counts; -1 writes the true one.
    int64_t storedTransitions = -1;
    int64_t storedPoolBytes = -1;
    int64_t storedStates = -1;
};

inline void put16(Bytes &out, uint16_t v)
{
    out.push_back(static_cast<unsigned char>(v & 0xFF));
    out.push_back(static_cast<unsigned char>(v >> 8));
}

inline void put32(Bytes &out, uint32_t v)
{
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<unsigned char>((v >> (8 * i)) & 0xFF));
}

inline uint32_t options(int left, int right, int compoundLeft, int compoundRight, bool utf8)
{
    return static_cast<uint32_t>(left & 0xFF) | static_cast<uint32_t>(right & 0xFF) << 8 |
           static_cast<uint32_t>(compoundLeft & 0xFF) << 16 | static_cast<uint32_t>(compoundRight & 0x7F) << 24 |
           (utf8 ? 0x80000000u : 0u);
}

inline void writeLevel(Bytes &out, const LevelFile &level)
{
    auto stored = [](int64_t value, size_t actual) {
        return static_cast<uint32_t>(value >= 0 ? value : static_cast<int64_t>(actual));
    };
    put32(out, stored(level.storedTransitions, level.words.size()));
    put32(out, stored(level.storedPoolBytes, level.pool.size()));
    put16(out, static_cast<uint16_t>(level.noHyphenEntries));
    put16(out, static_cast<uint16_t>(stored(level.storedStates, level.states.size())));
    char name[16] = {};
    std::memcpy(name, level.characterSet.data(), level.characterSet.size() < 16 ? level.characterSet.size() : 16);
    out.insert(out.end(), name, name + 16);
    put32(out, static_cast<uint32_t>(level.keptWord));
    put32(out, level.options);
    for (const StateRecord &s : level.states) {
        put32(out, static_cast<uint32_t>(s.match));
        put16(out, s.fallback);
        out.push_back(static_cast<unsigned char>(s.transitions));
        out.push_back(static_cast<unsigned char>(s.replacement));
    }
    for (uint32_t w : level.words) put32(out, w);
    out.insert(out.end(), level.pool.begin(), level.pool.end());
}

inline Bytes dictionaryFile(const std::vector<LevelFile> &levels, uint16_t version = 2, int levelCount = -1)
{
    Bytes out;
    put16(out, version);
    put16(out, static_cast<uint16_t>(levelCount >= 0 ? levelCount : static_cast<int>(levels.size())));
    for (const LevelFile &level : levels) writeLevel(out, level);
    return out;
}

// One level of a dictionary libhyphen loaded: its states, transitions, match strings and
// no-hyphen entries. Throws for what the file cannot hold (replacements, more than 127
// transitions of one state).
inline LevelFile compileLevel(const HyphenDict &d)
{
    LevelFile level;
    if (d.nohyphen) {
        const char *entry = d.nohyphen;
        for (int i = 0; i <= d.nohyphenl; ++i) {
            size_t length = std::strlen(entry) + 1;
            level.pool.append(entry, length);
            entry += length;
        }
        level.noHyphenEntries = static_cast<int16_t>(d.nohyphenl + 1);
    }
    // Offset 0 means no match string.
    if (level.pool.empty()) level.pool.push_back('\0');
    for (int s = 0; s < d.num_states; ++s) {
        const HyphenState &state = d.states[s];
        if (state.repl) throw std::runtime_error("replacement patterns have no place in the file");
        if (state.num_trans > 127) throw std::runtime_error("more than 127 transitions of one state");
        StateRecord record;
        if (state.match) {
            record.match = static_cast<int32_t>(level.pool.size());
            level.pool.append(state.match, std::strlen(state.match) + 1);
        }
        record.fallback = state.fallback_state < 0 ? 0xFFFF : static_cast<uint16_t>(state.fallback_state);
        record.transitions = static_cast<int8_t>(state.num_trans);
        record.replacement = state.replindex;
        for (int t = 0; t < state.num_trans; ++t)
            level.words.push_back(transition(static_cast<unsigned char>(state.trans[t].ch),
                                             static_cast<uint32_t>(state.trans[t].new_state)));
        level.states.push_back(record);
    }
    level.characterSet = d.cset;
    level.options = options(d.lhmin, d.rhmin, d.clhmin, d.crhmin, d.utf8 != 0);
    return level;
}

// Every level of a dictionary libhyphen loaded, as a file.
inline Bytes compileDictionary(const HyphenDict *first)
{
    std::vector<LevelFile> levels;
    for (const HyphenDict *d = first; d; d = d->nextlevel) levels.push_back(compileLevel(*d));
    return dictionaryFile(levels);
}

// A pattern text file compiled through libhyphen; empty when libhyphen cannot load it.
inline Bytes compilePatternFile(const char *path)
{
    HyphenDict *loaded = hnj_hyphen_load(path);
    if (!loaded) return Bytes();
    Bytes file;
    try {
        file = compileDictionary(loaded);
    } catch (...) {
        hnj_hyphen_free(loaded);
        throw;
    }
    hnj_hyphen_free(loaded);
    return file;
}

}  // namespace hyphen_test

#endif
