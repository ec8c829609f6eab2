// The two passes of the thumbnail benchmarks: page thumbnails fitted into 190 x 190 through
// quordoc::ThumbnailRenderer (what the page list asks for), and the book's own renderer
// drawing the same pages at the same sizes into bare bitmaps. Each pass is a function of its
// own, so that callgrind can count it alone:
//   valgrind --tool=callgrind --toggle-collect='*thumbnailPass*' <bench> --benchmark_filter=Thumbnail
#pragma once

#include <benchmark/benchmark.h>

#include <quordoc/ThumbnailRenderer.h>

#include <Vesk/Core/BookHandlers.h>
#include <Vesk/Core/ThumbnailRenderer.h>
#include <Vesk/Feature/NativeGraphicsContext.h>

#include <QSize>

#include <vector>

namespace thumbnail_bench {

constexpr unsigned int kBox = 190;

// A bitmap per rendering, nothing else.
class BareProvider : public Vesk::Core::ThumbnailRenderer::BitmapProvider {
public:
    ~BareProvider() override { delete context; }
    Vesk::Feature::NativeGraphicsContext* createBitmapContext(unsigned int width, unsigned int height) override
    {
        delete context;
        context = Vesk::Feature::NativeGraphicsContext::createBitmapGraphicsContext(width, height);
        return context;
    }
    Vesk::Feature::NativeGraphicsContext* context = nullptr;
};

// The size of each page's thumbnail as the library's renderer makes it.
inline std::vector<Vesk::Types::Dimension2D> fittedSizes(quordoc::ThumbnailRenderer& renderer, unsigned int pages)
{
    std::vector<Vesk::Types::Dimension2D> sizes;
    for (unsigned int page = 0; page < pages; ++page) {
        QSize const size = renderer.thumbnailImageOfSize(kBox, kBox, page).size();
        sizes.emplace_back(unsigned(size.width()), unsigned(size.height()));
    }
    return sizes;
}

// One thumbnail of each page, as the page list asks for them.
__attribute__((noinline)) inline void thumbnailPass(quordoc::ThumbnailRenderer& renderer, unsigned int pages)
{
    for (unsigned int page = 0; page < pages; ++page)
        benchmark::DoNotOptimize(renderer.thumbnailImageOfSize(kBox, kBox, page));
}

// The book's renderer alone: each page at its thumbnail's size into a bitmap of its own.
__attribute__((noinline)) inline void barePass(Vesk::Core::ThumbnailRenderer& bare,
                                               std::vector<Vesk::Types::Dimension2D> const& sizes)
{
    for (unsigned int page = 0; page < sizes.size(); ++page) {
        BareProvider provider;
        benchmark::DoNotOptimize(bare.renderFirstPageOfSection(page, sizes[page], provider));
    }
}

} // namespace thumbnail_bench
