/*
 * Turns a locale or a bare code into constant table entries, and builds a paragraph's settings
 * from them. ICU first reduces a locale to a language code or script code, a bisection then looks
 * for that code in the table, and a miss falls back to a default entry. LanguageSettings reads the
 * country and then asks the font service for a dictionary, so that service must exist before
 * settings are created. Both tables must stay sorted, or the bisection misses rows. Results point
 * to static data and must not be deleted.
 */
#include "render/text/LanguageOptions.h"

#include <unicode/uloc.h>
#include <unicode/uscript.h>

#include <cstring>

#include "services/Services.h"

namespace quor {
namespace {

// Sorted by code in byte order; codes that occur twice keep their order.
const LanguageOptions kLanguages[] = {
    {"aa", "aar", 0, kTag('A', 'F', 'R', ' '), 0},
    {"af", "afr", 19, kTag('A', 'F', 'K', ' '), 0},
    {"ar", "ara", 58, kTag('A', 'R', 'A', ' '), 0},
    {"as", "asm", 85, kTag('A', 'S', 'M', ' '), 0},
    {"awa", "awa", 93, kTag('A', 'W', 'A', ' '), 0},
    {"az", "aze", 1, kTag('A', 'Z', 'E', ' '), 0},
    {"az", "aze", 48, kTag('A', 'Z', 'E', ' '), 0},
    {"az", "aze", 59, kTag('A', 'Z', 'E', ' '), 0},
    {"bal", "bal", 60, kTag('B', 'L', 'I', ' '), 0},
    {"bbr", "bbr", 62, kTag('B', 'B', 'R', ' '), 0},
    {"be", "bel", 49, kTag('B', 'E', 'L', ' '), 0},
    {"bfq", "bfq", 124, kTag('B', 'A', 'D', ' '), 0},
    {"bft", "bft", 61, kTag('B', 'L', 'T', ' '), 0},
    {"bhi", "bhi", 94, kTag('B', 'L', 'T', ' '), 0},
    {"bho", "bho", 95, kTag('B', 'H', 'O', ' '), 0},
    {"bn", "ben", 86, kTag('B', 'E', 'N', ' '), 0},
    {"br", "bre", 21, kTag('B', 'R', 'E', ' '), 0},
    {"bra", "bra", 96, kTag('B', 'R', 'I', ' '), 0},
    {"brh", "brh", 63, kTag('B', 'R', 'H', ' '), 0},
    {"ca", "cat", 22, kTag('C', 'A', 'T', ' '), 0},
    {"cop", "cop", 52, kTag('C', 'O', 'P', ' '), 0},
    {"crh", "crh", 2, kTag('C', 'R', 'T', ' '), 0},
    {"cs", "ces", 24, kTag('C', 'S', 'Y', ' '), 0},
    {"cy", "cym", 46, kTag('W', 'E', 'L', ' '), 0},
    {"da", "dan", 3, kTag('D', 'A', 'N', ' '), 0},
    {"de", "deu", 9, kTag('D', 'E', 'U', ' '), 0},
    {"doi", "doi", 64, kTag('D', 'G', 'R', ' '), 0},
    {"dsb", "dsb", 43, kTag('L', 'S', 'B', ' '), 0},
    {"dv", "div", 136, kTag('D', 'I', 'V', ' '), 0},
    {"el", "ell", 53, kTag('E', 'L', 'L', ' '), 0},
    {"en", "eng", 5, kTag('E', 'N', 'G', ' '), 2},
    {"eo", "epo", 25, kTag('N', 'T', 'O', ' '), 0},
    {"es", "spa", 17, kTag('E', 'S', 'P', ' '), 0},
    {"et", "est", 26, kTag('E', 'T', 'I', ' '), 0},
    {"eu", "eus", 20, kTag('E', 'U', 'Q', ' '), 0},
    {"fa", "fas", 65, kTag('F', 'A', 'R', ' '), 0},
    {"ff", "ful", 66, kTag('F', 'U', 'L', ' '), 0},
    {"fi", "fin", 7, kTag('F', 'I', 'N', ' '), 0},
    {"fo", "fao", 6, kTag('F', 'O', 'S', ' '), 0},
    {"fr", "fra", 27, kTag('F', 'R', 'A', ' '), 0},
    {"fy", "fry", 28, kTag('F', 'R', 'I', ' '), 0},
    {"ga", "gle", 11, kTag('I', 'R', 'I', ' '), 0},
    {"gbm", "gbm", 97, kTag('G', 'A', 'W', ' '), 0},
    {"gon", "gon", 98, kTag('G', 'O', 'N', ' '), 0},
    {"gon", "gon", 126, kTag('G', 'O', 'N', ' '), 0},
    {"grt", "grt", 87, kTag('G', 'R', 'O', ' '), 0},
    {"gu", "guj", 116, kTag('G', 'U', 'J', ' '), 0},
    {"ha", "hau", 67, kTag('H', 'A', 'U', ' '), 0},
    {"he", "heb", 128, kTag('I', 'W', 'R', ' '), 0},
    {"hi", "hin", 99, kTag('H', 'I', 'N', ' '), 0},
    {"hno", "hno", 68, kTag('H', 'N', 'D', ' '), 0},
    {"hoc", "hoc", 100, kTag('H', 'O', ' ', ' '), 0},
    {"hoj", "hoj", 101, kTag('H', 'A', 'R', ' '), 0},
    {"hr", "hrv", 23, kTag('H', 'R', 'V', ' '), 0},
    {"hsb", "hsb", 44, kTag('U', 'S', 'B', ' '), 0},
    {"hu", "hun", 30, kTag('H', 'U', 'N', ' '), 0},
    {"hy", "hye", 54, kTag('H', 'Y', 'E', ' '), 0},
    {"is", "isl", 10, kTag('I', 'S', 'L', ' '), 0},
    {"it", "ita", 12, kTag('I', 'T', 'A', ' '), 0},
    {"ka", "kat", 55, kTag('K', 'A', 'T', ' '), 0},
    {"kdt", "kdt", 132, kTag('K', 'U', 'Y', ' '), 0},
    {"kfr", "kfr", 102, kTag('K', 'A', 'C', ' '), 0},
    {"kha", "kha", 88, kTag('K', 'S', 'I', ' '), 0},
    {"khw", "khw", 71, kTag('K', 'H', 'W', ' '), 0},
    {"kl", "kal", 29, kTag('G', 'R', 'N', ' '), 0},
    {"km", "khm", 139, kTag('K', 'H', 'M', ' '), 0},
    {"kn", "kan", 118, kTag('K', 'A', 'N', ' '), 0},
    {"ko", "kor", 131, kTag('K', 'O', 'R', ' '), 0},
    {"kok", "kok", 104, kTag('K', 'O', 'K', ' '), 0},
    {"kr", "kau", 69, kTag('K', 'N', 'R', ' '), 0},
    {"kru", "kru", 105, kTag('K', 'U', 'U', ' '), 0},
    {"ks", "kas", 70, kTag('K', 'S', 'H', ' '), 0},
    {"ks", "kas", 103, kTag('K', 'S', 'H', ' '), 0},
    {"ku", "kur", 73, kTag('K', 'U', 'R', ' '), 0},
    {"ky", "kir", 72, kTag('K', 'I', 'R', ' '), 0},
    {"la", "lat", 31, kTag('L', 'A', 'T', ' '), 0},
    {"lad", "lad", 129, kTag('J', 'U', 'D', ' '), 0},
    {"lbj", "lbj", 74, kTag('L', 'D', 'K', ' '), 0},
    {"lif", "lif", 106, kTag('L', 'M', 'B', ' '), 0},
    {"lo", "lao", 137, kTag('L', 'A', 'O', ' '), 0},
    {"lt", "lit", 33, kTag('L', 'T', 'H', ' '), 0},
    {"lv", "lav", 32, kTag('L', 'V', 'I', ' '), 0},
    {"mai", "mai", 107, kTag('M', 'T', 'H', ' '), 0},
    {"ml", "mal", 120, kTag('M', 'A', 'L', ' '), 0},
    {"ml", "mal", 121, kTag('M', 'L', 'R', ' '), 0},
    {"mni", "mni", 89, kTag('M', 'N', 'I', ' '), 0},
    {"mnk", "mnk", 76, kTag('M', 'N', 'D', ' '), 0},
    {"mo", "mol", 35, kTag('M', 'O', 'L', ' '), 0},
    {"mr", "mar", 108, kTag('M', 'A', 'R', ' '), 0},
    {"ms", "msa", 75, kTag('M', 'L', 'Y', ' '), 0},
    {"mt", "mlt", 34, kTag('M', 'T', 'S', ' '), 0},
    {"mwr", "mwr", 109, kTag('M', 'A', 'W', ' '), 0},
    {"nb", "nob", 13, kTag('N', 'O', 'R', ' '), 0},
    {"ne", "nep", 111, kTag('N', 'E', 'P', ' '), 0},
    {"new", "new", 112, kTag('N', 'E', 'W', ' '), 0},
    {"nl", "nld", 4, kTag('N', 'L', 'D', ' '), 0},
    {"nn", "nno", 15, kTag('N', 'Y', 'N', ' '), 0},
    {"or", "ori", 122, kTag('O', 'R', 'I', ' '), 0},
    {"pa", "pan", 78, kTag('P', 'A', 'N', ' '), 0},
    {"pi", "pli", 133, kTag('P', 'A', 'L', ' '), 0},
    {"pl", "pol", 36, kTag('P', 'L', 'K', ' '), 0},
    {"pro", "pro", 37, kTag('P', 'R', 'O', ' '), 0},
    {"ps", "pus", 77, kTag('P', 'A', 'S', ' '), 0},
    {"pt", "por", 16, kTag('P', 'T', 'G', ' '), 2},
    {"ria", "ria", 91, kTag('R', 'I', 'A', ' '), 0},
    {"rm", "roh", 38, kTag('R', 'M', 'S', ' '), 0},
    {"ro", "ron", 39, kTag('R', 'O', 'M', ' '), 0},
    {"rom", "rom", 40, kTag('R', 'O', 'Y', ' '), 0},
    {"ru", "rus", 50, kTag('R', 'U', 'S', ' '), 0},
    {"sa", "san", 113, kTag('S', 'A', 'N', ' '), 0},
    {"sat", "sat", 92, kTag('S', 'A', 'T', ' '), 0},
    {"sat", "sat", 114, kTag('S', 'A', 'T', ' '), 0},
    {"sat", "sat", 123, kTag('S', 'A', 'T', ' '), 0},
    {"sd", "snd", 80, kTag('S', 'N', 'D', ' '), 0},
    {"sd", "snd", 115, kTag('S', 'N', 'D', ' '), 0},
    {"sk", "slk", 41, kTag('S', 'K', 'Y', ' '), 0},
    {"skr", "skr", 79, kTag('S', 'R', 'K', ' '), 0},
    {"sl", "slv", 42, kTag('S', 'L', 'V', ' '), 0},
    {"sr", "srp", 51, kTag('S', 'R', 'B', ' '), 2},
    {"sv", "swe", 18, kTag('S', 'V', 'E', ' '), 0},
    {"sw", "swa", 82, kTag('S', 'W', 'K', ' '), 0},
    {"syr", "syr", 138, kTag('S', 'Y', 'R', ' '), 0},
    {"ta", "tam", 125, kTag('T', 'A', 'M', ' '), 0},
    {"tcy", "tcy", 119, kTag('T', 'U', 'L', ' '), 0},
    {"te", "tel", 127, kTag('T', 'E', 'L', ' '), 0},
    {"th", "tha", 135, kTag('T', 'H', 'A', ' '), 0},
    {"tr", "tur", 45, kTag('T', 'R', 'K', ' '), 0},
    {"ug", "uig", 84, kTag('U', 'Y', 'G', ' '), 0},
    {"uk", "ukr", 14, kTag('U', 'K', 'R', ' '), 0},
    {"unr", "unr", 90, kTag('M', 'U', 'N', ' '), 0},
    {"unr", "unr", 110, kTag('M', 'U', 'N', ' '), 0},
    {"ur", "urd", 83, kTag('U', 'R', 'D', ' '), 0},
    {"vi", "vie", 47, kTag('V', 'I', 'T', ' '), 0},
    {"vls", "vls", 8, kTag('F', 'L', 'E', ' '), 0},
    {"yi", "yid", 130, kTag('J', 'I', 'I', ' '), 0},
};
// Taken from the array itself, so a new row joins the search without a second edit; it still has
// to go in at its sorted place.
const int32_t kLanguageCount = sizeof kLanguages / sizeof kLanguages[0];

// Stands apart from the table: the "en" row has the same id 5 and ICU locale but the tag ENG, so
// the tag or the pointer tells a real English match from a fallback. The country flag is set here,
// so an unknown language still gets its country read.
const LanguageOptions kDefaultLanguage = {"en", "eng", 5, kTag('D', 'F', 'L', 'T'), LanguageOptions::kCountryVariants};

// Sorted by ICU script code.
const ScriptOptions kScripts[] = {
    {2, 0, kTag('A', 'r', 'a', 'b'), 2},   {3, 1, kTag('A', 'r', 'm', 'n'), 0},   {4, 3, kTag('B', 'e', 'n', 'g'), 2},
    {5, 4, kTag('B', 'o', 'p', 'o'), 0},   {6, 10, kTag('C', 'h', 'e', 'r'), 0},  {7, 12, kTag('C', 'o', 'p', 't'), 0},
    {8, 13, kTag('C', 'y', 'r', 'l'), 0},  {10, 14, kTag('D', 'e', 'v', 'a'), 2}, {11, 15, kTag('E', 't', 'h', 'i'), 0},
    {12, 16, kTag('G', 'e', 'o', 'r'), 0}, {13, 17, kTag('G', 'o', 't', 'h'), 0}, {14, 19, kTag('G', 'r', 'e', 'k'), 0},
    {15, 20, kTag('G', 'u', 'j', 'r'), 2}, {16, 21, kTag('G', 'u', 'r', 'u'), 2}, {17, 23, kTag('H', 'a', 'n', 'i'), 2},
    {18, 24, kTag('H', 'a', 'n', 'g'), 0}, {19, 26, kTag('H', 'e', 'b', 'r'), 2}, {20, 27, kTag('H', 'i', 'r', 'a'), 0},
    {21, 29, kTag('K', 'n', 'd', 'a'), 2}, {22, 30, kTag('K', 'a', 'n', 'a'), 0}, {23, 32, kTag('K', 'h', 'm', 'r'), 0},
    {24, 33, kTag('L', 'a', 'o', 'o'), 0}, {25, 34, kTag('L', 'a', 't', 'n'), 0}, {26, 36, kTag('M', 'l', 'y', 'm'), 2},
    {27, 37, kTag('M', 'o', 'n', 'g'), 0}, {28, 38, kTag('M', 'y', 'm', 'r'), 0}, {29, 40, kTag('O', 'g', 'a', 'm'), 0},
    {31, 41, kTag('O', 'r', 'y', 'a'), 2}, {32, 45, kTag('R', 'u', 'n', 'r'), 0}, {33, 46, kTag('S', 'i', 'n', 'h'), 0},
    {34, 48, kTag('S', 'y', 'r', 'c'), 2}, {35, 53, kTag('T', 'a', 'm', 'l'), 2}, {36, 54, kTag('T', 'e', 'l', 'u'), 2},
    {37, 55, kTag('T', 'h', 'a', 'a'), 0}, {38, 56, kTag('T', 'h', 'a', 'i'), 2}, {39, 57, kTag('T', 'i', 'b', 't'), 0},
    {41, 59, kTag('Y', 'i', 'i', 'i'), 0}, {43, 25, kTag('H', 'a', 'n', 'o'), 0}, {44, 7, kTag('B', 'u', 'h', 'd'), 0},
    {45, 50, kTag('T', 'a', 'g', 'b'), 0}, {46, 5, kTag('B', 'r', 'a', 'i'), 0},  {48, 35, kTag('L', 'i', 'm', 'b'), 0},
    {52, 51, kTag('T', 'a', 'l', 'e'), 0}, {55, 6, kTag('B', 'u', 'g', 'i'), 0},  {56, 18, kTag('G', 'l', 'a', 'g'), 0},
    {62, 2, kTag('B', 'a', 'l', 'i'), 0},  {105, 28, 0, 0},                       {119, 31, 0, 0},
};
const int32_t kScriptCount = sizeof kScripts / sizeof kScripts[0];

// Index 34 is also that of the Latn row, so an unknown script shares Latin's index and differs by
// its tag. ICU code 0 has no row in kScripts, so find(0) arrives here through an ordinary miss.
const ScriptOptions kDefaultScript = {0, 34, kTag('Z', 'y', 'y', 'y'), 0};

// The language part of a locale; false on an ICU error.
bool languageOf(const char *locale, char (&code)[12])
{
    UErrorCode status = U_ZERO_ERROR;
    uloc_getLanguage(locale, code, sizeof code, &status);
    // A language of exactly 12 characters fills the buffer without a terminating zero, and ICU
    // reports that as a warning which U_FAILURE does not catch. The code goes on to strcmp, so
    // this case is refused too; 11 characters is the longest that passes.
    if (U_FAILURE(status) || status == U_STRING_NOT_TERMINATED_WARNING) return false;
    return true;
}

// The locale's country into the 4-byte buffer; empty on an ICU error.
void countryOf(const char *locale, char *country)
{
    UErrorCode status = U_ZERO_ERROR;
    int32_t length = uloc_getCountry(locale, country, 4, &status);
    // "US" or "419" fits with its terminator. Length 4 would fill the buffer unterminated with
    // only a warning, hence the length check besides the status. A locale without a country gives
    // length 0 and an empty string, which is no error.
    if (U_FAILURE(status) || length < 0 || length >= 4) country[0] = '\0';
}

}  // namespace

// Languages.

const LanguageOptions *LanguageOptions::lookup(const char *code)
{
    if (!code) return nullptr;
    int32_t low = 0, high = kLanguageCount;
    bool sameFirst = false;
    // Narrow by the first character, then go on with the same bisection by the whole code.
    while (low < high) {
        // A code with several rows answers the row the bisection meets first, not the first in the
        // table. With 135 rows, "az" probes rows 67, 33, 16, 8 and 4 (counted from 0), then hits
        // row 6 with id 48, although row 5 with id 1 has the same code. Adding or removing rows
        // moves the midpoints and can change that choice.
        int32_t mid = (low + high) / 2;
        const char *entry = kLanguages[mid].code;
        int order;
        if (!sameFirst) {
            // Bytes are compared as unsigned, as strcmp does, so both stages agree on the order.
            // Case counts: "EN" finds nothing.
            order = static_cast<unsigned char>(code[0]) - static_cast<unsigned char>(entry[0]);
            if (order == 0) sameFirst = true;
        }
        // Not an else branch: the row that first shares the initial must be compared in full in
        // the same step, or its order of 0 would move low past it. From then on strcmp also
        // handles rows with other initials: "en" meets "et" first, then "br", "de", "el" and "eo"
        // before it hits.
        if (sameFirst) {
            order = std::strcmp(code, entry);
            if (order == 0) return &kLanguages[mid];
        }
        if (order < 0)
            high = mid;
        else
            low = mid + 1;
    }
    return nullptr;
}

const LanguageOptions *LanguageOptions::getDefault() { return &kDefaultLanguage; }

// Takes a bare language code and parses no locale: "de" gives 9, but "de_DE" matches no row and
// gives 5.
int32_t LanguageOptions::getLanguageId(const char *code)
{
    const LanguageOptions *entry = lookup(code);
    return entry ? entry->languageId : kDefaultLanguage.languageId;
}

const LanguageOptions *LanguageOptions::find(const char *locale, char *country)
{
    // The preset serves a null locale, for which languageOf is skipped; the lookup then finds the
    // table's English row, not kDefaultLanguage.
    char code[12] = "en";
    if (locale && !languageOf(locale, code)) {
        if (country) country[0] = '\0';
        return &kDefaultLanguage;
    }
    const LanguageOptions *entry = lookup(code);
    // Unlike a locale ICU rejects, an unknown language goes on to the country step. The default
    // entry has country variants, so "xx_US" still yields "US".
    if (!entry) entry = &kDefaultLanguage;
    if (country) {
        if (entry->hasCountryVariants())
            countryOf(locale, country);
        else
            country[0] = '\0';
    }
    return entry;
}

// Scripts.

const ScriptOptions *ScriptOptions::find(int32_t icuCode)
{
    // Each code occurs once in kScripts, so the probes cannot affect which row is found. With 48
    // rows, code 25 is reached through the rows for 27, 15, 21, 24 and 26; code 9, in the gap
    // between 8 and 10, empties the range and gets the default.
    int32_t low = 0, high = kScriptCount;
    while (low < high) {
        int32_t mid = (low + high) / 2;
        if (kScripts[mid].icuCode == icuCode) return &kScripts[mid];
        if (icuCode < kScripts[mid].icuCode)
            high = mid;
        else
            low = mid + 1;
    }
    return &kDefaultScript;
}

const ScriptOptions *ScriptOptions::forLocale(const char *locale)
{
    // A null locale gives the default script here, not the script of English or of ICU's default
    // locale.
    if (!locale) return &kDefaultScript;
    UScriptCode code = USCRIPT_INVALID_CODE;
    UErrorCode status = U_ZERO_ERROR;
    // ICU may answer no code at all without reporting an error.
    int32_t count = uscript_getCode(locale, &code, 1, &status);
    if (U_FAILURE(status) || count < 1) return &kDefaultScript;
    return find(code);
}

const ScriptOptions *ScriptOptions::getDefault() { return &kDefaultScript; }

// A paragraph's language.

LanguageSettings::LanguageSettings(const LanguageOptions *entry, const char *locale) : m_entry(entry), m_flags(kReady)
{
    // Has to come before the dictionary is chosen, which depends on m_country. Without country
    // variants m_country keeps its zero-filled start value: "en_US" asks with id 5 and "US",
    // "de_AT" with id 9 and null.
    if (m_entry->hasCountryVariants()) countryOf(locale, m_country);
    m_dictionary = services().fonts->chooseHyphenationDictionary(m_entry->languageId, m_country[0] ? m_country : nullptr);
}

LanguageSettings *LanguageSettings::create(const char *locale)
{
    char code[12] = "en";
    // Left null, the locale would make countryOf read the country of ICU's default locale; with
    // "en" the country stays empty.
    if (!locale) locale = "en";
    if (!languageOf(locale, code)) return new LanguageSettings(&kDefaultLanguage, "en");
    const LanguageOptions *entry = LanguageOptions::lookup(code);
    // The locale is passed on even with the default entry, so "xx_US" keeps the country "US". The
    // constructor dereferences the entry, so the fallback has to be applied before the call.
    return new LanguageSettings(entry ? entry : &kDefaultLanguage, locale);
}

}  // namespace quor
