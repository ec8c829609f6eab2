// A text book laid out and paged by the renderer. The input is the book's text, then after a
// zero byte the bytes of its resource file r.bin and after another those of s.bin, which the
// book may name as images, fonts or anything else: the renderer opens the book, lays out and
// draws its first section and turns pages and sections as the input's choices say.
#include <cstdint>
#include <cstring>

#include "FuzzPages.h"

namespace {

fuzz::BookFolder *g_folder = nullptr;

}  // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    static fuzz::BookFolder folder;
    g_folder = &folder;
    fuzz::startRenderer(folder);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    fuzz::Choices choices(data, size);
    const uint8_t *end = data + size;
    const uint8_t *bookEnd = static_cast<const uint8_t *>(std::memchr(data, 0, size));
    if (!bookEnd) bookEnd = end;
    const uint8_t *first = bookEnd < end ? bookEnd + 1 : end;
    const uint8_t *firstEnd = static_cast<const uint8_t *>(std::memchr(first, 0, size_t(end - first)));
    if (!firstEnd) firstEnd = end;
    const uint8_t *second = firstEnd < end ? firstEnd + 1 : end;
    g_folder->write("book.ion", data, size_t(bookEnd - data));
    g_folder->write("r.bin", first, size_t(firstEnd - first));
    g_folder->write("s.bin", second, size_t(end - second));
    fuzz::pageBook(*g_folder, choices);
    return 0;
}
