// The work a view's loader does for each kind of item: decoding resources, making textures,
// rendering pages off screen, laying out sections and the pages around a set or from a
// section's structure, and preparing the zoom states of a page.
#ifndef QUOR_RENDER_RESOURCE_LOADERRUNS_H
#define QUOR_RENDER_RESOURCE_LOADERRUNS_H

#include <cstdint>
#include <memory>

#include "render/resource/AsyncLoader.h"

namespace quor {

class PageStateSet;
class RenderDocPage;

namespace Preloader {

class PreloaderRuns : public LoaderRuns {
public:
    // The runs every view's loader uses.
    static PreloaderRuns &instance();

    bool loadResourceID(AsyncLoader &loader, const std::shared_ptr<ImageResourceProxy> &proxy) override;
    bool runLoadTexture(AsyncLoader &loader, const std::shared_ptr<OpenGLTextureProxy> &proxy) override;
    bool runRenderPage(AsyncLoader &loader, const std::shared_ptr<PageRenderProxy> &proxy) override;
    void runLayoutSection(AsyncLoader &loader, LayoutItem &item) override;
    void runLayoutPages(AsyncLoader &loader, LayoutItem &item) override;
    void runLayoutPageFromStructure(AsyncLoader &loader, LayoutItem &item) override;
    void runPrepareState(AsyncLoader &loader, PrepareStateItem &item) override;

    // False when the resource's container is not attached: the document's resource handler
    // is then asked for it urgently. True when the book cannot tell.
    static bool isResourceAvailable(AsyncLoader &loader, int32_t resourceId);
    // Whether the page can be drawn into its render image now: false without a page or a
    // render image, and for a plain page (no laid-out leaf needs the image; answered once
    // per page) drawn with textures, which loads its content to be drawn directly instead.
    static bool canRenderNow(RenderDocPage *page, bool useTextures);
    // Readies a page laid out ahead at the quality: its content is made active, then its
    // render image renders or upgrades through the loader, or, when it cannot render now,
    // the page keeps the quality and loads its content.
    static void preparePage(AsyncLoader &loader, RenderDocPage *page, int32_t quality, bool useTextures);
    // The key of the page in its set, as the loader's two words (0 without a set).
    static uint64_t pageKeyOf(RenderDocPage &page);
};

}  // namespace Preloader
}  // namespace quor

#endif
