// The Ulx vocabulary: the names of ids 10 to 609 of "Quor_symbols" version 10 and their
// inheritance flags (whether a property list takes an unset property from its parent).
#ifndef QUORSDK_ULXVOCABULARY_H
#define QUORSDK_ULXVOCABULARY_H

#include "SDKExport.h"
#include "UlxSymbols.h"

namespace quorsdk {

constexpr int kUlxVocabularySize = 600;
constexpr SymbolID kUlxFirstVocabularyId = 10;
constexpr SymbolID kUlxLastVocabularyId = 609;
constexpr const char *kUlxSharedTableName = "Quor_symbols";
constexpr int kUlxSharedTableVersion = 10;

// The name of a vocabulary id (10 to 609), null for any other id.
QUORSDK_API const char *ulxVocabularyName(SymbolID id);
// The flag of an id as the vocabulary gives it: 0 and below false, 1-9 true, above 609 true.
QUORSDK_API bool ulxVocabularyInheritable(SymbolID id);

}  // namespace quorsdk

#endif
