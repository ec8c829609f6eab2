// Linked against the SDK's shared library alone: book files open through it.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <string>

#include "BookFileDetection.h"
#include "QuorTextStorage.h"
#include "StorageTempDir.h"
#include "SymbolTable.h"

using namespace quorsdk;

namespace {

// Gives the path of the loaded file that contains the address, or an empty string if none does,
// which then fails the caller's name check.
std::string libraryOf(const void *address)
{
    Dl_info info;
    return dladdr(address, &info) && info.dli_fname ? info.dli_fname : "";
}

std::string bytesOf(const SharedPtr<IObjectStream> &object)
{
    SharedPtr<__ISimpleIStream> stream;
    if (!object || object->getStream(stream) != 0 || !stream) return "<none>";
    std::string out;
    char buffer[64];
    for (int n; (n = stream->read(buffer, sizeof buffer)) > 0;) out.append(buffer, n);
    return out;
}

}  // namespace

TEST(SdkSharedOnly, TextBookOpensThroughTheSharedLibrary)
{
    // The code comes from the shared library, not from a copy in this program.
    for (const void *function : {reinterpret_cast<const void *>(&openStorageForFile),
                                 reinterpret_cast<const void *>(&createQuorTextStorage)}) {
        std::string library = libraryOf(function);
        EXPECT_NE(library.find("libfolimorsdk"), std::string::npos) << library;
    }

    SymbolTable::initialize();
    storage_test::TempDir dir;
    const struct {
        const char *name;
        const char *text;
        int result;
    } cases[] = {
        {"text book", "ZunaroDigitalBook section::{section_name:s1} style::{style_name:st}", 0},
        {"text book cut short", "ZunaroDigitalBook section::{section_name:s1} style::{style_name:", 4},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // Both cases use the same path, so the second overwrites the first one's file.
        std::string path = dir.file("book.ion");
        storage_test::TempDir::write(path, c.text);
        SharedPtr<IBookStorage> storage;
        ASSERT_EQ(openStorageForFile(storage, path.c_str(), nullptr), c.result);
        // The text cut short must fail with 4, and there is then no storage to look into.
        if (c.result != 0) continue;
        ASSERT_TRUE(storage);
        EXPECT_EQ(storage->getStorageType(), kQuorTextStorage);
        SharedPtr<IObjectStream> object;
        // The object is found by its style_name value, "st", and its bytes come back without the
        // style:: annotation.
        ASSERT_EQ(storage->getObject(object, storage->getSymbolTable()->findSymbol("st", -1)), 0);
        EXPECT_EQ(bytesOf(object), "{style_name:st}");
    }
    SymbolTable::terminate();
}
