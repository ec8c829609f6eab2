// The command path builder and the outline builder over any bytes. The first byte picks one.
// Commands: the other bytes are floats; a build over a count below them must draw exactly what
// a build over a copy cut at the count draws (the read stops at the count), and every call
// comes after the reset. Outline: the bytes are steps (add an on- or off-curve point, close a
// contour, add a run of points); the counts must stay within the room and the 16-bit caps, a
// refused outline stay empty, and the replay draw at most one segment per point.
#include <cstdint>
#include <cstring>
#include <vector>

#include "graphics/AbstractGraphics.h"
#include "render/container/Outline.h"

#include "FuzzCheck.h"

namespace {

// Every call as its kind followed by its values.
class RecordingPath : public quor::AbstractPath {
public:
    void reset() override { add(0, {}); }
    void moveTo(float x, float y) override { add(1, {x, y}); }
    void lineTo(float x, float y) override { add(2, {x, y}); }
    void close() override { add(3, {}); }
    void quadTo(float cx, float cy, float x, float y) override { add(4, {cx, cy, x, y}); }
    void cubicTo(float c1x, float c1y, float c2x, float c2y, float x, float y) override
    {
        add(5, {c1x, c1y, c2x, c2y, x, y});
    }
    std::vector<uint32_t> calls;
    int resets = 0, moves = 0, closes = 0, segments = 0;

private:
    void add(uint32_t kind, std::initializer_list<float> values)
    {
        FUZZ_CHECK(kind == 0 || resets == 1);
        resets += kind == 0;
        moves += kind == 1;
        closes += kind == 3;
        segments += kind == 2 || kind == 4 || kind == 5;
        calls.push_back(kind);
        for (float v : values) {
            uint32_t bits;
            std::memcpy(&bits, &v, sizeof bits);
            calls.push_back(bits);
        }
    }
};

void commands(const uint8_t *data, size_t size)
{
    if (size < 1) return;
    const float scale = static_cast<float>(data[0] % 5) * 0.5f;
    ++data, --size;
    std::vector<float> all(size / 4);
    if (!all.empty()) std::memcpy(all.data(), data, all.size() * 4);
    const int32_t count = static_cast<int32_t>(all.size());
    RecordingPath whole;
    quor::buildPathFromCommands(&whole, all.data(), count, scale);
    FUZZ_CHECK(whole.resets == (count > 0 ? 1 : 0));

    const int32_t cut = count ? static_cast<int32_t>(data[0]) % (count + 1) : 0;
    std::vector<float> prefix(all.begin(), all.begin() + cut);
    RecordingPath fromPrefix, fromCount;
    quor::buildPathFromCommands(&fromPrefix, prefix.data(), cut, scale);
    quor::buildPathFromCommands(&fromCount, all.data(), cut, scale);
    FUZZ_CHECK(fromPrefix.calls == fromCount.calls);
}

void outline(const uint8_t *data, size_t size)
{
    quor::Outline o;
    for (size_t i = 0; i < size; ++i) {
        const uint8_t step = data[i];
        const int16_t x = static_cast<int16_t>(i + 1 < size ? data[i + 1] : 0);
        const int16_t y = static_cast<int16_t>(step >> 2);
        switch (step & 3) {
        case 0:
        case 1:
            o.addPoint(x, y, (step & 3) == 0);
            ++i;
            break;
        case 2:
            o.closeContour();
            break;
        default:
            for (int n = 0; n < (step >> 2) * 256; ++n) o.addPoint(static_cast<float>(n), y, n & 1);
            break;
        }
        FUZZ_CHECK(o.pointCount <= o.pointCapacity);
        FUZZ_CHECK(o.contourCount <= o.contourCapacity);
        if (o.refused) FUZZ_CHECK(o.pointCount == 0 && o.contourCount == 0);
    }
    for (uint32_t c = 0; c < o.contourCount; ++c) {
        FUZZ_CHECK(o.contourEnds[c] < o.pointCount);
        if (c) FUZZ_CHECK(o.contourEnds[c] >= o.contourEnds[c - 1]);
    }
    RecordingPath path;
    path.resets = 1;
    quor::addOutline(path, o, 0.5, -0.5, 2.0);
    FUZZ_CHECK(path.moves == path.closes && path.moves <= o.contourCount);
    FUZZ_CHECK(path.segments <= o.pointCount);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 1) return 0;
    if (data[0] & 1)
        outline(data + 1, size - 1);
    else
        commands(data + 1, size - 1);
    return 0;
}
