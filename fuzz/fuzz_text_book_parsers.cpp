// A text-form book over any bytes, opened from a file and read the way a reader does: its
// navigation (providers, containers flattened per orientation, landmarks), its resources,
// gradients, fonts and preview images, and a bounded walk of words over the default reading
// order. Nothing may crash; failures come back as codes.
#include <stdlib.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <string>

#include "BookContent.h"
#include "BookFactory.h"
#include "IDigitalBook.h"
#include "SDKLog.h"
#include "SymbolTable.h"
#include "UlxSymbols.h"

#include "FuzzBook.h"
#include "FuzzCheck.h"
#include "FuzzFiles.h"
#include "FuzzIon.h"

namespace {

using namespace quorsdk;

std::string g_path;

void writeFile(const uint8_t *data, size_t size)
{
    FILE *f = std::fopen(g_path.c_str(), "wb");
    FUZZ_CHECK(f != nullptr);
    FUZZ_CHECK(size == 0 || std::fwrite(data, 1, size, f) == size);
    FUZZ_CHECK(std::fclose(f) == 0);
}

// Names the seeds use, and one id picked by the input.
std::vector<SymbolID> probes(IDigitalBook *book, fuzz::Choices &choices)
{
    std::vector<SymbolID> ids;
    for (const char *name : {"s1", "s2", "r1", "r2", "g1", "t1", "u1", "toc1", "default"}) {
        SymbolID id = book->getSymbolTable() ? book->getSymbolTable()->findSymbol(name, -1) : 0;
        if (id != 0) ids.push_back(id);
    }
    ids.push_back(static_cast<SymbolID>(choices.next(1200)));
    return ids;
}

void content(IDigitalBook *book, const std::vector<SymbolID> &ids)
{
    SharedPtr<IBookContent> shared;
    if (book->getBookContent(shared) != 0 || !shared) return;
    fuzz::walkResources(*shared, ids);
    SharedPtr<IReadingOrder> order;
    if (static_cast<BookContent *>(shared.get())->getDefaultReadingOrder(order) != 0 || !order) return;
    fuzz::walkWords(*shared, order);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    setSdkLogSink(fuzz::formattingLogSink);
    char dir[] = "/tmp/folimor-fuzz-book-XXXXXX";
    FUZZ_CHECK(mkdtemp(dir) != nullptr);
    g_path = std::string(dir) + "/book.ion";
    static const std::string folder = dir;
    std::atexit([] {
        unlink(g_path.c_str());
        rmdir(folder.c_str());
    });
    BookFactory::initialize();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size > (1u << 18)) return 0;
    fuzz::Choices choices(data, size);
    writeFile(data, size);
    SharedPtr<IDigitalBook> book;
    if (BookFactory::openTextBook(g_path.c_str(), book) != 0 || !book) return 0;
    std::vector<SymbolID> ids = probes(book.get(), choices);
    fuzz::walkNavigation(book.get(), ids);
    content(book.get(), ids);
    return 0;
}
