/*
 * Shows one image at a changing scale and region by layering textures: a preview, a base made for
 * the scale and region first given, and a grid of tiles for other views. prepareAll sets up the
 * grid and requests what is absent, poll tells when requested detail has arrived, and getTexture
 * combines what is held into one composite. A new target scale or region takes effect only when
 * updateTiles runs. m_tilesLock guards the grid and m_resourceLock the preview and base proxies;
 * where both are held, the tiles lock is taken first.
 */
#include "render/resource/TiledImage.h"

#include <algorithm>
#include <cmath>

#include "graphics/OpenGLGraphics.h"
#include "render/resource/AsyncLoader.h"
#include "render/resource/ImageResourceProxy.h"
#include "render/resource/OpenGLTextureProxy.h"

namespace quor {

namespace {

const float kScaleTolerance = 0.0001f;
const std::chrono::microseconds kPollSpacing(100000);

// An exact comparison would take a rounding difference for a new scale and rebuild the grid;
// 1.00005 and 1.0 count as the same.
bool sameScale(float a, float b) { return std::fabs(a - b) < kScaleTolerance; }

bool holds(const std::shared_ptr<ImageResourceProxy> &proxy) { return proxy && proxy->getImage(); }
bool holds(const std::shared_ptr<OpenGLTextureProxy> &proxy) { return proxy && proxy->getTexture(); }

// Strict overlap of the edges.
bool overlaps(const RectEdges &a, const RectEdges &b)
{
    return a.top < b.bottom && a.bottom > b.top && a.left < b.right && a.right > b.left;
}

Rectangle regionOf(const ImageRequest &request)
{
    return Rectangle(request.x, request.y, request.width, request.height);
}

// Requests a load of the layer when it holds nothing; true when it holds something.
template <class P>
bool readyOrRequest(const std::shared_ptr<P> &proxy, Preloader::AsyncLoader *loader, int32_t priority)
{
    if (!proxy) return false;
    if (!holds(proxy)) {
        proxy->requestLoad(loader, priority, false);
        return holds(proxy);
    }
    renewAccess(proxy);
    return true;
}

}  // namespace

TiledImage::TiledImage(ImageProxySource *cache, quorsdk::SymbolID resource, float scale, uint32_t width,
                       uint32_t height, float previewScale, const Rectangle &pageRect)
    : m_cache(cache),
      m_resource(resource),
      m_targetScale(scale),
      m_pendingVisibleRect(pageRect),
      m_width(width),
      m_height(height),
      m_previewScale(previewScale),
      m_baseScale(scale),
      m_baseRect(pageRect),
      m_clock(&Clock::now)
{
    updateTiles(nullptr);
}

TiledImage::~TiledImage() {}

// The first call fixes the request and later calls return it unchanged, so the preview image and
// texture ask for the same region and scale. m_textureMode has to be set before that call, as
// prepareAll does.
const ImageRequest &TiledImage::previewRequest()
{
    std::lock_guard<std::recursive_mutex> hold(m_resourceLock);
    if (!m_previewRequestSet) {
        m_previewRequestSet = true;
        m_previewRequest.scale = m_textureMode ? m_previewScale : m_currentScale;
        if (m_pageRect.width != 0) {
            m_previewRequest.x = m_pageRect.x;
            m_previewRequest.y = m_pageRect.y;
            m_previewRequest.width = m_pageRect.width;
            m_previewRequest.height = m_pageRect.height;
        }
    }
    return m_previewRequest;
}

ImageRequest TiledImage::baseRequest() const
{
    ImageRequest request;
    request.scale = m_baseScale;
    request.x = m_baseRect.x;
    request.y = m_baseRect.y;
    request.width = m_baseRect.width;
    request.height = m_baseRect.height;
    // A page shown smaller than the view has a region reaching past the image: only the image
    // is rendered, and the composition places it at the region's corner.
    if (m_baseRect.width != 0 && m_baseRect.height != 0) {
        // With an image 1000 wide at scale 0.5 and a region from x -100 with width 700, right is
        // min(600, 500) = 500, x becomes 0 and the width 500.
        const float right = std::min(m_baseRect.x + m_baseRect.width, float(m_width) * m_baseScale);
        const float bottom = std::min(m_baseRect.y + m_baseRect.height, float(m_height) * m_baseScale);
        request.x = std::max(m_baseRect.x, 0.0f);
        request.y = std::max(m_baseRect.y, 0.0f);
        request.width = std::max(right - request.x, 0.0f);
        request.height = std::max(bottom - request.y, 0.0f);
    }
    return request;
}

bool TiledImage::isPreviewScale() { return sameScale(m_currentScale, previewRequest().scale); }

// Made on first use and then kept; without a cache it stays null, which callers must check.
std::shared_ptr<ImageResourceProxy> TiledImage::getPreviewImage()
{
    std::lock_guard<std::recursive_mutex> hold(m_resourceLock);
    if (!m_previewImage && m_cache) {
        m_previewImage = m_cache->getImageProxy(m_resource, 1, previewRequest());
        shareDecode(m_previewImage);
    }
    return m_previewImage;
}

std::shared_ptr<OpenGLTextureProxy> TiledImage::getPreviewTexture()
{
    std::lock_guard<std::recursive_mutex> hold(m_resourceLock);
    if (!m_previewTexture && m_cache) {
        m_previewTexture = m_cache->getTextureProxy(m_resource, 1, previewRequest(), true);
        if (m_previewTexture) shareDecode(m_previewTexture->getSource());
    }
    return m_previewTexture;
}

std::shared_ptr<ImageResourceProxy> TiledImage::getBaseImage()
{
    std::lock_guard<std::recursive_mutex> hold(m_resourceLock);
    if (!m_baseImage && m_cache) {
        m_baseImage = m_cache->getImageProxy(m_resource, 1, baseRequest());
        shareDecode(m_baseImage);
    }
    return m_baseImage;
}

std::shared_ptr<OpenGLTextureProxy> TiledImage::getBaseTexture()
{
    std::lock_guard<std::recursive_mutex> hold(m_resourceLock);
    if (!m_baseTexture && m_cache) {
        m_baseTexture = m_cache->getTextureProxy(m_resource, 0, baseRequest(), true);
        if (m_baseTexture) shareDecode(m_baseTexture->getSource());
    }
    return m_baseTexture;
}

// Gives the layers one decode to share, so that each need not make its own. A null proxy or one of
// another kind is passed over.
void TiledImage::shareDecode(const std::shared_ptr<AbstractImageProxy> &proxy)
{
    if (ImageResourceProxy *image = dynamic_cast<ImageResourceProxy *>(proxy.get())) image->setSharedDecode(m_decode);
}

bool TiledImage::isNotLoaded()
{
    std::shared_ptr<ImageResourceProxy> preview = getPreviewImage();
    return !preview || preview->isNotLoaded();
}

bool TiledImage::isUnavailable()
{
    std::shared_ptr<ImageResourceProxy> preview = getPreviewImage();
    return preview && preview->isUnavailable();
}

void TiledImage::cancelTextureLoads(Preloader::AsyncLoader *loader)
{
    if (loader) loader->cancelTextureLoads();
}

// Takes over the pending region and scale. Only a new scale marks the grid dirty, since moving the
// region merely changes which tiles are visible; either change cancels texture loads that may no
// longer be wanted.
void TiledImage::updateTiles(Preloader::AsyncLoader *loader)
{
    bool changed = false;
    if (RectEdges(m_visibleRect) != RectEdges(m_pendingVisibleRect)) {
        m_visibleRect = m_pendingVisibleRect;
        changed = true;
    }
    if (!sameScale(m_currentScale, m_targetScale)) {
        m_currentScale = m_targetScale;
        m_dirty = true;
        changed = true;
    }
    if (changed) cancelTextureLoads(loader);
}

// The base fits its own scale and region exactly, so no tiles are needed there. The preview scale
// is tested first because setupTiles already does without tiles at that scale.
bool TiledImage::isAtBase()
{
    if (isPreviewScale()) return false;
    return RectEdges(m_visibleRect) == RectEdges(m_baseRect) && sameScale(m_currentScale, m_baseScale);
}

void TiledImage::clearTiles()
{
    std::lock_guard<std::recursive_mutex> hold(m_tilesLock);
    // Unpinned first, because the proxy can outlive its tile and would otherwise keep reporting
    // the pinned cache key.
    for (TileRecord &tile : m_grid.tiles)
        if (tile.texture) tile.texture->setPinned(false);
    m_grid.clear();
}

void TiledImage::setupTiles(Preloader::AsyncLoader *loader)
{
    std::lock_guard<std::recursive_mutex> hold(m_tilesLock);
    if (isPreviewScale() || isAtBase()) {
        clearTiles();
        return;
    }
    if (!m_grid.tiles.empty() && !m_dirty) return;
    cancelTextureLoads(loader);
    m_dirty = false;
    // Tiles that hold a texture pass into oldTiles, where getTexture can show them at the new
    // scale until their replacements load.
    m_grid.build(m_width, m_height, m_currentScale,
                 [](const TileRecord &tile) { return holds(tile.texture); });
}

// A zero width, in the tile or the region, means nothing to show. The overlap is strict, so a tile
// that merely touches the region's edge is not visible.
bool TiledImage::isTileVisible(const TileRecord &tile) const
{
    return tile.request.width != 0 && m_visibleRect.width != 0 &&
           overlaps(RectEdges(m_visibleRect), RectEdges(regionOf(tile.request)));
}

void TiledImage::loadTile(TileRecord &tile)
{
    if (!m_cache) return;
    if (!tile.image) {
        tile.image = m_cache->getImageProxy(m_resource, 1, tile.request);
        shareDecode(tile.image);
    }
    if (!tile.texture) {
        tile.texture = m_cache->getTextureProxy(m_resource, 1, tile.request, true);
        if (tile.texture) shareDecode(tile.texture->getSource());
    }
    if (!holds(tile.texture)) tile.missing = true;
}

// True when each visible tile holds its image or texture; those that don't are requested, so the
// caller asks again later. While a scale change is pending it gives up at once, as the tiles are
// of the old scale.
bool TiledImage::requestVisibleTiles(Preloader::AsyncLoader *loader, bool useTexture)
{
    std::lock_guard<std::recursive_mutex> hold(m_tilesLock);
    if (!sameScale(m_targetScale, m_currentScale)) return false;
    const int32_t priority = loadPriority();
    bool missing = false;
    for (TileRecord &tile : m_grid.tiles) {
        if (isTileVisible(tile)) {
            if (!tile.image || !tile.texture) loadTile(tile);
            const bool held = useTexture ? holds(tile.texture) : holds(tile.image);
            if (!held) {
                if (useTexture && tile.texture)
                    tile.texture->requestLoad(loader, priority, false);
                else if (!useTexture && tile.image)
                    tile.image->requestLoad(loader, priority, false);
                missing = true;
            }
            // Pinned while in view and unpinned below once the tile has moved out, so its cache
            // key follows its last use again.
            if (useTexture && m_pinVisibleTiles && tile.texture) tile.texture->setPinned(true);
        } else if (useTexture && m_pinVisibleTiles && tile.texture) {
            tile.texture->setPinned(false);
        }
    }
    return !missing;
}

void TiledImage::prepareAll(Preloader::AsyncLoader *loader, bool useTexture, bool *ready, bool *tilesReady)
{
    // The first caller's mode stays for good. It must be set before setupTiles, which fixes the
    // preview's scale through isPreviewScale.
    if (!m_textureModeSet) {
        m_textureModeSet = true;
        m_textureMode = useTexture;
    }
    setupTiles(loader);
    const int32_t priority = loadPriority();
    bool isReady = isNotLoaded();
    bool areTilesReady = false;
    const bool atBase = isAtBase();
    bool base = false;
    if (atBase) {
        base = useTexture ? readyOrRequest(getBaseTexture(), loader, priority)
                          : readyOrRequest(getBaseImage(), loader, priority);
        if (base) isReady = true;
        areTilesReady = true;
    }
    const bool preview = useTexture ? readyOrRequest(getPreviewTexture(), loader, priority)
                                    : readyOrRequest(getPreviewImage(), loader, priority);
    if (preview) isReady = true;
    bool complete = preview && (!atBase || base);
    if (!atBase) {
        std::shared_ptr<ImageResourceProxy> previewImage = getPreviewImage();
        const bool previewLoaded = previewImage && !previewImage->isNotLoaded();
        // Tiles wait for the preview image. Until it is loaded they are reported as ready, yet
        // complete stays false, so the shared decode is not released.
        areTilesReady = previewLoaded ? requestVisibleTiles(loader, useTexture) : true;
        complete = complete && previewLoaded && areTilesReady;
    }
    if (complete) m_decode->release();
    if (ready) *ready = isReady;
    if (tilesReady) *tilesReady = areTilesReady;
}

void TiledImage::setQuality(Preloader::AsyncLoader *loader, int32_t, bool useTexture)
{
    if (loader) prepareAll(loader, useTexture, nullptr, nullptr);
}

bool TiledImage::prepare(Preloader::AsyncLoader *loader, bool wantFull, bool useTexture, bool)
{
    bool ready = false, tilesReady = false;
    prepareAll(loader, useTexture, &ready, &tilesReady);
    return wantFull ? ready && tilesReady : ready;
}

// True when something has arrived that the last composite lacked and all visible tiles are now
// held, so getTexture is worth calling again. Requests go out on each call, but the check itself
// runs at most once per 100000 microseconds, a tenth of a second.
bool TiledImage::poll(Preloader::AsyncLoader *loader, bool useTexture)
{
    prepareAll(loader, useTexture, nullptr, nullptr);
    const Clock::time_point now = m_clock();
    if (m_hasPolled && now - m_lastPoll < kPollSpacing) return false;
    m_lastPoll = now;
    m_hasPolled = true;
    bool arrived = false;
    {
        std::lock_guard<std::recursive_mutex> hold(m_tilesLock);
        // getTexture clears missing, so a tile still marked while its proxy holds something came
        // in since then. One arrival is not enough: with two of three visible tiles loaded, the
        // result is false.
        for (const TileRecord &tile : m_grid.tiles)
            if (tile.missing && isTileVisible(tile) && (useTexture ? holds(tile.texture) : holds(tile.image)))
                arrived = true;
    }
    if (isAtBase() && holds(getBaseTexture()) && m_baseTextureMissing) return requestVisibleTiles(loader, useTexture);
    return arrived && requestVisibleTiles(loader, useTexture);
}

// Answers from the preview alone; tiles and base are not looked at.
std::shared_ptr<__AbstractImage> TiledImage::getImage(Preloader::AsyncLoader *loader, bool wait)
{
    std::shared_ptr<ImageResourceProxy> preview = getPreviewImage();
    return preview ? preview->fetchImage(loader, wait) : nullptr;
}

// Builds the composite from what is held. Tiles are requested only when the grid matches the
// wanted scale; during a change or at the base, those already loaded are merely reused. It gives
// up with null when there is no preview and the detail is incomplete too.
std::shared_ptr<Texture> TiledImage::getTexture(Preloader::AsyncLoader *loader, bool wait)
{
    const bool changing = m_dirty || !sameScale(m_targetScale, m_currentScale) || isAtBase();
    std::vector<CompositeTexture::Part> parts;
    auto addFront = [&parts](const std::shared_ptr<Texture> &texture, const ImageRequest &request) {
        CompositeTexture::Part part;
        part.texture = texture;
        part.request = request;
        // Each part goes in front, so the list reverses the order of adding: tiles A and B, old
        // tile O, base and preview come out as preview, base, O, B, A.
        parts.insert(parts.begin(), part);
    };
    bool missing;
    {
        std::lock_guard<std::recursive_mutex> hold(m_tilesLock);
        missing = m_grid.tiles.empty();
        for (TileRecord &tile : m_grid.tiles) {
            const bool wanted = isTileVisible(tile) && !changing;
            std::shared_ptr<Texture> texture;
            if (wanted) {
                if (!tile.image || !tile.texture) loadTile(tile);
                if (tile.texture) texture = tile.texture->fetchTexture(loader, false);
            } else if (tile.texture) {
                texture = tile.texture->getTexture();
            }
            if (texture) {
                tile.missing = false;
                addFront(texture, tile.request);
            } else {
                tile.missing = true;
                if (wanted) missing = true;
            }
        }
        for (const TileRecord &old : m_grid.oldTiles) {
            std::shared_ptr<Texture> texture = old.texture ? old.texture->getTexture() : nullptr;
            if (!texture || old.request.scale == 0) continue;
            // Maps the old region to the current scale for the visibility test: from 1.0 to 1.5, k
            // is 1.5 and x 256 becomes 384. The part itself keeps the old request with its old
            // scale.
            const float k = m_currentScale / old.request.scale;
            const Rectangle region(old.request.x * k, old.request.y * k, old.request.width * k,
                                   old.request.height * k);
            if (region.width != 0 && m_visibleRect.width != 0 &&
                overlaps(RectEdges(m_visibleRect), RectEdges(region)))
                addFront(texture, old.request);
        }
    }
    std::shared_ptr<OpenGLTextureProxy> baseProxy = getBaseTexture();
    std::shared_ptr<Texture> base = baseProxy ? baseProxy->getTexture() : nullptr;
    if (base) {
        m_baseTextureMissing = false;
        addFront(base, baseRequest());
    } else {
        m_baseTextureMissing = true;
    }
    // At the base setupTiles clears the grid, so the base texture alone decides.
    if (isAtBase()) missing = !base;
    std::shared_ptr<OpenGLTextureProxy> previewProxy = getPreviewTexture();
    std::shared_ptr<Texture> preview = previewProxy ? previewProxy->fetchTexture(loader, wait) : nullptr;
    if (preview) addFront(preview, previewRequest());
    if (!preview && missing) return nullptr;
    // Kept while the scale is changing, since the tiles to come need the decode. The base counts
    // as changing above, hence the exception.
    if (preview && !missing && (!changing || isAtBase())) m_decode->release();
    std::unique_ptr<Texture> composite = createCompositeTexture(parts, m_width, m_height, m_currentScale);
    return std::shared_ptr<Texture>(std::move(composite));
}

// The two locks are taken one after the other, not nested: setupTiles takes m_resourceLock while
// holding m_tilesLock, and the opposite nesting could deadlock.
void TiledImage::releaseTexture()
{
    {
        std::lock_guard<std::recursive_mutex> hold(m_resourceLock);
        if (m_previewTexture) m_previewTexture->releaseMemory();
    }
    {
        std::lock_guard<std::recursive_mutex> hold(m_tilesLock);
        for (TileRecord &tile : m_grid.tiles)
            if (tile.texture) tile.texture->releaseMemory();
    }
    // The shared decode is the largest thing held: a tile made again decodes once more.
    m_decode->release();
}

void TiledImage::setVisible(bool visible)
{
    // The tiles are unpinned here because, once the flag is off, requestVisibleTiles no longer
    // touches their pins.
    if (!visible) {
        clearTiles();
        m_decode->release();
    }
    m_pinVisibleTiles = visible;
}

uint32_t TiledImage::getRows()
{
    std::lock_guard<std::recursive_mutex> hold(m_tilesLock);
    return m_grid.rows;
}

uint32_t TiledImage::getColumns()
{
    std::lock_guard<std::recursive_mutex> hold(m_tilesLock);
    return m_grid.columns;
}

// A copy made under the lock, row by row from the top left, so the caller can read it while the
// grid changes.
std::vector<ImageRequest> TiledImage::getTileRequests()
{
    std::lock_guard<std::recursive_mutex> hold(m_tilesLock);
    std::vector<ImageRequest> out;
    for (const TileRecord &tile : m_grid.tiles) out.push_back(tile.request);
    return out;
}

size_t TiledImage::getOldTileCount()
{
    std::lock_guard<std::recursive_mutex> hold(m_tilesLock);
    return m_grid.oldTiles.size();
}

}  // namespace quor
