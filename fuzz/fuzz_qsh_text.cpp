// The Qsh text reader over any bytes. Every value it keeps came from a line of its own: the
// header, then per shape at least one line and one line per float, so what it reads never
// outgrows the text, whatever counts the text claims; and the same bytes read the same.
#include <cstdint>
#include <cstring>

#include "graphics/QshText.h"

#include "FuzzCheck.h"

namespace {

size_t lineCount(const uint8_t *data, size_t size)
{
    size_t lines = 0;
    for (size_t at = 0; at < size; ++lines) {
        const void *feed = std::memchr(data + at, '\n', size - at);
        at = feed ? size_t(static_cast<const uint8_t *>(feed) - data) + 1 : size;
    }
    return lines;
}

bool sameShapes(const quor::QshText &a, const quor::QshText &b)
{
    if (a.shapes.size() != b.shapes.size()) return false;
    for (size_t i = 0; i < a.shapes.size(); ++i) {
        const quor::QshTextShape &x = a.shapes[i], &y = b.shapes[i];
        if (x.strokeColor != y.strokeColor || x.fillColor != y.fillColor || x.commands.size() != y.commands.size())
            return false;
        if (!x.commands.empty() && std::memcmp(x.commands.data(), y.commands.data(), x.commands.size() * sizeof(float)))
            return false;
    }
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const char *text = reinterpret_cast<const char *>(data);
    quor::QshText read;
    quor::readQshText(text, size, read);
    size_t used = 0;
    for (const quor::QshTextShape &shape : read.shapes) used += 1 + shape.commands.size();
    if (!read.shapes.empty()) FUZZ_CHECK(3 + used <= lineCount(data, size));

    quor::QshText again;
    quor::readQshText(text, size, again);
    FUZZ_CHECK(sameShapes(read, again));
    FUZZ_CHECK(std::memcmp(&read.width, &again.width, sizeof read.width) == 0);
    FUZZ_CHECK(std::memcmp(&read.height, &again.height, sizeof read.height) == 0);
    return 0;
}
