// The Qsh text of a vector icon of 2,000 shapes of 13 floats each (about 34,000 lines) read by
// the renderer's reader, beside strtol and strtof run line by line over a terminated copy of
// the same text (what reads it without minding the counts or the end).
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "graphics/QshText.h"

namespace {

std::string makeIconText()
{
    std::string out = "512\n512\n2000\n";
    for (int shape = 0; shape < 2000; ++shape) {
        out += "80ff" + std::to_string(1000 + shape) + "\nff00ff00\n2\n13\n";
        const float x = float(shape % 500), y = float(shape / 4);
        for (float value : {0.0f, x, y, 1.0f, x + 12.5f, y, 1.0f, x + 12.5f, y + 7.25f, 1.0f, x, y + 7.25f, 4.0f})
            out += std::to_string(value) + "\n";
    }
    return out;
}

// Made before the benchmarks run, so that no measurement includes it.
const std::string kIconText = makeIconText();

const std::string &iconText() { return kIconText; }

void BM_QshTextReader(benchmark::State &state)
{
    const std::string &text = iconText();
    for (auto _ : state) {
        quor::QshText read;
        quor::readQshText(text.data(), text.size(), read);
        benchmark::DoNotOptimize(read.shapes.data());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(text.size()));
}

// The counts trusted, each value read where the line starts.
void BM_StrtolStrtofLines(benchmark::State &state)
{
    const std::string &text = iconText();
    for (auto _ : state) {
        std::vector<char> copy(text.begin(), text.end());
        copy.push_back('\0');
        const char *at = copy.data();
        auto next = [&at] {
            const char *feed = std::strchr(at, '\n');
            at = feed ? feed + 1 : at + std::strlen(at);
        };
        quor::QshText read;
        read.width = float(std::strtol(at, nullptr, 10)), next();
        read.height = float(std::strtol(at, nullptr, 10)), next();
        const long count = std::strtol(at, nullptr, 10);
        next();
        read.shapes.resize(size_t(count));
        for (quor::QshTextShape &shape : read.shapes) {
            shape.strokeColor = uint32_t(std::strtoul(at, nullptr, 16)), next();
            shape.fillColor = uint32_t(std::strtoul(at, nullptr, 16)), next();
            shape.strokeWidth = float(std::strtol(at, nullptr, 10)), next();
            shape.commands.resize(size_t(std::strtol(at, nullptr, 10)));
            next();
            for (float &value : shape.commands) value = std::strtof(at, nullptr), next();
        }
        benchmark::DoNotOptimize(read.shapes.data());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(text.size()));
}

}  // namespace

BENCHMARK(BM_QshTextReader)->Unit(benchmark::kMicrosecond)->Repetitions(5);
BENCHMARK(BM_StrtolStrtofLines)->Unit(benchmark::kMicrosecond)->Repetitions(5);
