// The languages and Unicode scripts the text engine knows, as constant tables: a language
// gives the ICU locale of its break iterators, its OpenType language-system tag and the id
// that hyphenation and font fallback use; a script gives its ISO 15924 tag, its place in
// the fallback lists and whether it is always shaped. Lookups never fail: an unknown
// language or script answers the default entry.
#ifndef QUOR_RENDER_TEXT_LANGUAGEOPTIONS_H
#define QUOR_RENDER_TEXT_LANGUAGEOPTIONS_H

#include <cstdint>

namespace quor {

// A four-character tag, first character in the highest byte.
constexpr uint32_t kTag(char a, char b, char c, char d)
{
    return (static_cast<uint32_t>(static_cast<unsigned char>(a)) << 24) |
           (static_cast<uint32_t>(static_cast<unsigned char>(b)) << 16) |
           (static_cast<uint32_t>(static_cast<unsigned char>(c)) << 8) | static_cast<unsigned char>(d);
}

class LanguageOptions {
public:
    enum Flags : int32_t { kCountryVariants = 2 };

    const char *code;
    const char *icuLocale;
    int32_t languageId;
    uint32_t openTypeTag;
    int32_t flags;

    bool hasCountryVariants() const { return flags > 0; }

    // The entry of the locale's language (null: English); the default entry when ICU cannot
    // parse the locale or the language is not in the table. With a country buffer (4 bytes)
    // it receives the locale's country for languages with country variants (null locale:
    // ICU's default locale), else the empty string.
    static const LanguageOptions *find(const char *locale, char *country = nullptr);
    // The table entry of a language code; null when absent.
    static const LanguageOptions *lookup(const char *code);
    static const LanguageOptions *getDefault();
    // The id of the code's entry; 5 (English) when the code is unknown or null.
    static int32_t getLanguageId(const char *code);
};

class ScriptOptions {
public:
    enum Flags : int32_t { kRightToLeft = 1, kComplex = 2 };

    int32_t icuCode;
    int32_t scriptIndex;
    uint32_t tag;
    int32_t flags;

    bool isComplex() const { return (flags & kComplex) != 0; }
    bool isRightToLeft() const { return (flags & kRightToLeft) != 0; }

    // The entry of the ICU script code; the default entry when unknown.
    static const ScriptOptions *find(int32_t icuCode);
    // The entry of the first script ICU reports for a locale, script name or abbreviation;
    // the default entry when it reports none.
    static const ScriptOptions *forLocale(const char *locale);
    static const ScriptOptions *getDefault();
};

// A paragraph's language: its entry (never null), its hyphenation dictionary and, for
// languages with country variants, its country.
class LanguageSettings {
public:
    enum Flags : uint32_t { kReady = 4 };

    // The settings of the locale (null: English); caller owns.
    static LanguageSettings *create(const char *locale);
    static LanguageSettings *createDefault() { return create("en"); }

    const LanguageOptions *getEntry() const { return m_entry; }
    uint32_t getFlags() const { return m_flags; }
    // Null when the language has no dictionary.
    const char *getHyphenationDictionary() const { return m_dictionary; }
    // Empty when the language has no country variants.
    const char *getCountry() const { return m_country; }

private:
    LanguageSettings(const LanguageOptions *entry, const char *locale);

    const LanguageOptions *m_entry;
    uint32_t m_flags;
    const char *m_dictionary = nullptr;
    char m_country[4] = {};
};

}  // namespace quor

#endif
