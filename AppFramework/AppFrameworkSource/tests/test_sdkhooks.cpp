// The document SDK's start and end hooks: each runs once however often it is called.
#include <gtest/gtest.h>

#include "SdkHooks.h"
#include "SymbolTable.h"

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
