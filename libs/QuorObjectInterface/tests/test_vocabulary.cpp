/*
 * Checks the vocabulary's lookup functions directly, with no SymbolTable::initialize, so they must
 * work before the SDK is started. Names, generated constants and inheritance flags are compared
 * with literal values, and loops over the whole id range then catch changes that the hand-picked
 * cases miss.
 */
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "UlxVocabulary.h"

using namespace quorsdk;

namespace {

TEST(SdkVocabulary, NamesByIdAndTheirConstants)
{
    struct Case { SymbolID id; const char *name; };
    const Case cases[] = {
        {kSym_language, "language"},
        {kSym_nobreak, "nobreak"},
        {kSym_margin, "margin"},
        {kSym_PRIVATE_view_width, "PRIVATE_view_width"},
        {kSym_QARN, "QARN"},
        {kSym_ISBN_10, "ISBN-10"},
        {kSym_ZunaroDigitalBook, "ZunaroDigitalBook"},
        {kSym_inherit, "inherit"},
        {kSym_op_eq, "=="},
        {kSym_op_le, "<="},
        {kSym_bcContId, "bcContId"},
        {kSym_bcDocSymbolLength, "bcDocSymbolLength"},
        {kSym_container_entity_map, "container_entity_map"},
        {kSym_op_plus, "+"},
        {kSym_op_divide, "/"},
        {kSym_border_radius, "border_radius"},
        {kSym_bcFCapabilitiesLength, "bcFCapabilitiesLength"},
        {kSym_ulx_id, "ulx_id"},
        {kSym_section_position_id_map, "section_position_id_map"},
    };
    // Runs parallel to the cases above, so a new entry goes at the same position in both. The ids
    // are written as numbers because stored books refer to symbols by id: a renumbered constant
    // must fail here even if its name still matches.
    const SymbolID expectedIds[] = {10, 45, 46, 194, 224, 227, 256, 257, 294, 299, 409, 416, 419, 516, 519, 541, 595, 598, 609};
    ASSERT_EQ(sizeof cases / sizeof cases[0], sizeof expectedIds / sizeof expectedIds[0]);
    for (std::size_t i = 0; i < sizeof cases / sizeof cases[0]; ++i) {
        SCOPED_TRACE(cases[i].name);
        EXPECT_EQ(cases[i].id, expectedIds[i]);
        ASSERT_NE(ulxVocabularyName(cases[i].id), nullptr);
        EXPECT_STREQ(ulxVocabularyName(cases[i].id), cases[i].name);
    }
}

TEST(SdkVocabulary, SixHundredDistinctNames)
{
    std::set<std::string> names;
    for (SymbolID id = kUlxFirstVocabularyId; id <= kUlxLastVocabularyId; ++id) {
        const char *name = ulxVocabularyName(id);
        ASSERT_NE(name, nullptr) << id;
        EXPECT_GT(std::string(name).size(), 0u);
        // The set drops duplicates, so 600 entries for ids 10 to 609 (609 - 10 + 1) prove that no
        // name occurs twice.
        names.insert(name);
    }
    EXPECT_EQ(names.size(), 600u);
    // The system ids 1 to 9 lie outside this list, although the master symbol table does name
    // them.
    for (SymbolID outside : {-1, 0, 1, 9, 610, 100000}) EXPECT_EQ(ulxVocabularyName(outside), nullptr) << outside;
}

TEST(SdkVocabulary, InheritanceFlags)
{
    struct Case { SymbolID id; bool inheritable; };
    // Many cases are neighbours where the flag changes, such as 45 and 46 or 604 and 605, to catch
    // a range that is off by one.
    const Case cases[] = {
        {0, false}, {1, true}, {9, true}, {10, true}, {16, true}, {45, true}, {46, false}, {67, false},
        {68, true}, {69, true}, {70, false}, {72, true}, {78, false}, {79, true}, {98, false}, {99, true},
        {102, true}, {103, false}, {111, false}, {112, true}, {191, false}, {192, true}, {336, false},
        {337, true}, {528, false}, {604, false}, {605, true}, {609, true}, {610, true}, {100000, true},
        {-1, false},
    };
    for (const Case &c : cases) EXPECT_EQ(ulxVocabularyInheritable(c.id), c.inheritable) << c.id;
    int notInheritable = 0;
    // Each negated flag adds 0 or 1. The total also reveals a changed flag on an id that is not
    // among the cases.
    for (SymbolID id = kUlxFirstVocabularyId; id <= kUlxLastVocabularyId; ++id) notInheritable += !ulxVocabularyInheritable(id);
    EXPECT_EQ(notInheritable, 196);
}

}  // namespace
