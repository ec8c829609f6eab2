// The document SDK's start and end hooks: each runs once however often it is called.
#include <gtest/gtest.h>

#include "BookFactory.h"
#include "Condition.h"
#include "SdkHooks.h"
#include "SymbolTable.h"
#include "UlxSymbols.h"

TEST(AppSdkHooks, StartAndEndRunOnceAndCanBeRepeated)
{
    EXPECT_EQ(0, initializeSdk());
    ASSERT_NE(nullptr, quorsdk::SymbolTable::getMasterSymbolTable());
    quorsdk::MasterSymbolTable *table = quorsdk::SymbolTable::getMasterSymbolTable();
    EXPECT_EQ(0, initializeSdk());
    EXPECT_EQ(table, quorsdk::SymbolTable::getMasterSymbolTable());
    EXPECT_EQ(0, terminateSdk());
    EXPECT_EQ(0, terminateSdk());
    EXPECT_EQ(0, initializeSdk());
    EXPECT_NE(nullptr, quorsdk::SymbolTable::getMasterSymbolTable());
    EXPECT_EQ(0, terminateSdk());
}

// The hooks are the book factory's start and end: the condition operators come and go with
// the symbol tables, and the factory's own start (which opening a book runs) neither starts
// the SDK a second time nor keeps a later end from ending it.
TEST(AppSdkHooks, StartStopStartInOneProcess)
{
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE(round);
        EXPECT_EQ(0, initializeSdk());
        quorsdk::MasterSymbolTable *table = quorsdk::SymbolTable::getMasterSymbolTable();
        EXPECT_NE(nullptr, table);
        EXPECT_NE(nullptr, quorsdk::Condition::findFunctor(quorsdk::kSym_and));
        quorsdk::BookFactory::initialize();
        EXPECT_EQ(table, quorsdk::SymbolTable::getMasterSymbolTable());
        EXPECT_EQ(0, terminateSdk());
        EXPECT_EQ(nullptr, quorsdk::SymbolTable::getMasterSymbolTable());
        EXPECT_EQ(nullptr, quorsdk::Condition::findFunctor(quorsdk::kSym_and));
    }
}
