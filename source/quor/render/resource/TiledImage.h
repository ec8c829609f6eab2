// A large image (in practice a PDF-backed page) shown at any zoom without decoding it whole
// at the zoomed scale: a preview of the whole image, a base image at the scale that fits
// the page, and a grid of tiles of at most kTileSize scaled pixels a side at the current
// scale, of which only the visible ones are loaded. While the tiles of a new scale load,
// the tiles of the previous scale are drawn scaled. With textures the layers are composed
// into one composite texture.
//
// The render thread calls the operations; loads land in the proxies, whose own locks
// protect them. tilesLock is never taken inside resourceLock.
#ifndef QUOR_RENDER_RESOURCE_TILEDIMAGE_H
#define QUOR_RENDER_RESOURCE_TILEDIMAGE_H

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

#include "graphics/AbstractGraphics.h"
#include "render/resource/AbstractImageLoader.h"

namespace quor {

class AbstractImageProxy;

const uint32_t kTileSize = 512;

// One cell of a tile grid: its proxies (empty until first needed) and what it decodes.
struct TileRecord {
    std::shared_ptr<ImageResourceProxy> image;
    std::shared_ptr<OpenGLTextureProxy> texture;
    ImageRequest request;
    // The last composition found no texture for the tile.
    bool missing = true;
};

// The tiles covering an image at one scale, row by row, each row left to right; and the
// tiles of the previous grid that are kept while the new ones load.
class TileGrid {
public:
    // The grid for the image of the size at the scale: tiles of at most kTileSize scaled
    // pixels, one pixel larger than their full size toward the next tile (neighbours
    // overlap). False, and the grid left as it was, when it would have no tile or more
    // than 100 rows or columns. The old tiles become those of the previous grid that keep
    // passes.
    bool build(uint32_t width, uint32_t height, float scale, const std::function<bool(const TileRecord &)> &keep);
    void clear() { tiles.clear(); }

    std::vector<TileRecord> tiles;
    std::vector<TileRecord> oldTiles;
    uint32_t rows = 0;
    uint32_t columns = 0;
    uint32_t tileWidth = 0;
    uint32_t tileHeight = 0;
};

class TiledImage : public AbstractImageLoader {
public:
    typedef std::chrono::steady_clock Clock;

    // The cache is not owned and outlives the image.
    TiledImage(ImageProxySource *cache, quorsdk::SymbolID resource, float scale, uint32_t width, uint32_t height,
               float previewScale, const Rectangle &pageRect);
    ~TiledImage() override;
    TiledImage(const TiledImage &) = delete;
    TiledImage &operator=(const TiledImage &) = delete;

    bool isNotLoaded() override;
    bool isUnavailable() override;
    void setQuality(Preloader::AsyncLoader *loader, int32_t quality, bool useTexture) override;
    void setTileFlag(bool lowPriority) override { m_lowPriority = lowPriority; }
    bool poll(Preloader::AsyncLoader *loader, bool useTexture) override;
    bool prepare(Preloader::AsyncLoader *loader, bool wantFull, bool useTexture, bool requestMissing) override;
    std::shared_ptr<__AbstractImage> getImage(Preloader::AsyncLoader *loader, bool wait) override;
    std::shared_ptr<__AbstractImage> getFullImage(Preloader::AsyncLoader *loader) override
    {
        return getImage(loader, true);
    }
    std::shared_ptr<Texture> getTexture(Preloader::AsyncLoader *loader, bool wait) override;
    std::shared_ptr<Texture> getFullTexture(Preloader::AsyncLoader *loader) override
    {
        return getTexture(loader, true);
    }
    void releaseTexture() override;
    void setScale(float scale) override { m_targetScale = scale; }
    float getScale() override { return m_currentScale; }
    void updateTiles(Preloader::AsyncLoader *loader) override;
    void setVisibleRect(const Rectangle &rect) override { m_pendingVisibleRect = rect; }
    void setPageRect(const Rectangle &rect) override { m_pageRect = rect; }
    bool isTiled() override { return true; }
    // Its preview, base and tiles follow the view's scale, not the quality asked for: a page
    // showing it gains nothing from a quick reduced render, whose picture would be the preview
    // that the full render draws too.
    bool matchesContext(const std::shared_ptr<AbstractGC> &, const void *) const override { return false; }
    void setVisible(bool visible) override;

    // Tiles for the current scale: none at the preview scale or at base; the grid is rebuilt
    // when the scale changed; a grid of none or of more than 100 rows or columns is not built.
    void setupTiles(Preloader::AsyncLoader *loader);
    bool isAtBase();
    void clearTiles();

    // The clock polls are spaced by (the steady clock unless set).
    void setClock(std::function<Clock::time_point()> clock) { m_clock = std::move(clock); }

    // The grid as it stands.
    uint32_t getRows();
    uint32_t getColumns();
    std::vector<ImageRequest> getTileRequests();
    size_t getOldTileCount();
    const Rectangle &getVisibleRect() const { return m_visibleRect; }

private:
    // The request of the preview proxies, fixed when it is first needed.
    const ImageRequest &previewRequest();
    ImageRequest baseRequest() const;
    bool isPreviewScale();
    void cancelTextureLoads(Preloader::AsyncLoader *loader);
    bool isTileVisible(const TileRecord &tile) const;
    // Both proxies of the tile (under tilesLock).
    void loadTile(TileRecord &tile);
    bool requestVisibleTiles(Preloader::AsyncLoader *loader, bool useTexture);
    void prepareAll(Preloader::AsyncLoader *loader, bool useTexture, bool *ready, bool *tilesReady);
    // Under resourceLock, made on first use.
    std::shared_ptr<ImageResourceProxy> getPreviewImage();
    std::shared_ptr<OpenGLTextureProxy> getPreviewTexture();
    std::shared_ptr<ImageResourceProxy> getBaseImage();
    std::shared_ptr<OpenGLTextureProxy> getBaseTexture();
    int32_t loadPriority() const { return m_lowPriority ? 2 : 3; }
    // Loads of the proxy's image decode the resource through the image's shared decode.
    void shareDecode(const std::shared_ptr<AbstractImageProxy> &proxy);

    ImageProxySource *m_cache;
    quorsdk::SymbolID m_resource;
    float m_currentScale = 0;
    float m_targetScale;
    Rectangle m_pageRect;
    Rectangle m_visibleRect;
    Rectangle m_pendingVisibleRect;
    uint32_t m_width;
    uint32_t m_height;
    float m_previewScale;
    float m_baseScale;
    Rectangle m_baseRect;
    bool m_baseTextureMissing = true;
    bool m_hasPolled = false;
    Clock::time_point m_lastPoll;
    bool m_dirty = false;
    bool m_lowPriority = false;
    bool m_textureModeSet = false;
    bool m_textureMode = false;
    bool m_pinVisibleTiles = false;
    bool m_previewRequestSet = false;
    ImageRequest m_previewRequest;
    std::recursive_mutex m_resourceLock;
    std::recursive_mutex m_tilesLock;
    TileGrid m_grid;
    std::shared_ptr<ImageResourceProxy> m_previewImage;
    std::shared_ptr<OpenGLTextureProxy> m_previewTexture;
    std::shared_ptr<ImageResourceProxy> m_baseImage;
    std::shared_ptr<OpenGLTextureProxy> m_baseTexture;
    std::function<Clock::time_point()> m_clock;
    // The one decode of a bitmap resource that the layers are cut from, let go once every
    // wanted layer holds what it shows.
    std::shared_ptr<SharedDecode> m_decode = std::make_shared<SharedDecode>();
};

// Edges of rectangles that may have negative sizes: each the minimum or maximum of origin and
// origin plus size, in double rounded to float.
struct RectEdges {
    float left, top, right, bottom;
    explicit RectEdges(const Rectangle &rect);
    bool operator==(const RectEdges &other) const
    {
        return left == other.left && top == other.top && right == other.right && bottom == other.bottom;
    }
    bool operator!=(const RectEdges &other) const { return !(*this == other); }
};

}  // namespace quor

#endif
