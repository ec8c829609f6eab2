/*
 * Draws the small text cells in the bands above and below a page as GL textures. setMarginals
 * builds a table of decorators, lays out their cells and queues those that want a texture; the
 * loader thread renders each into a bitmap, uploads it in its own GL context and marks it ready,
 * and drawMarginals puts it on screen. An atomic state leads each cell from wanted to ready to
 * drawn, and a new layout sets it back to wanted. Where locks nest, the order is m_lock, then a
 * decorator's m_cellLock, then its m_textureLock.
 */
#include "MarginalLayoutManager.h"

#include <cstdio>
#include <exception>
#include <string>
#include <vector>

#include <GLES2/gl2.h>
#include <GLES2/gl2ext.h>

#include <boost/make_shared.hpp>
#include <boost/thread/lock_guard.hpp>

#include <GLWorks/GLContext.h>
#include <GLWorks/GLTexture.h>
#include <GLWorks/GLTextureLoader.h>
#include <Vesk/Feature/NativeGraphicsContext.h>
#include <Vesk/Feature/ThreadInfo.h>
#include <Vesk/Utils/GLESBoxRenderer.h>

#include "SkiaGCQuor.h"
#include "UlxSymbols.h"
#include "graphics/AbstractGraphics.h"
#include "interface/Settings.h"
#include "render/container/ColorThemes.h"
#include "services/ColorTheme.h"

namespace Vesk {
namespace Plugin {

namespace {

// A cell's place in the table is band * kBandCells + placement: the last placement of band 1 is 1
// * 3 + 2 = 5.
const int kBandCells = 3;
const int kPbufferSurface = 1;
const int kMarginalDpi = 72;

// A colour as the renderer's theme takes it: ARGB, a transparent word made opaque.
uint32_t themeWord(Types::Color const &color)
{
    uint32_t word = color.get32BitRepresentation(Types::Color::ARGB);
    // Only a fully transparent word changes: 0x00FF0000 becomes 0xFFFF0000, while 0x80FF0000 keeps
    // its half transparency.
    if ((word & 0xFF000000u) == 0) word |= 0xFF000000u;
    return word;
}

// A band's height within the area, so that a band never reaches above the area's top.
unsigned int bandWithin(unsigned int height, unsigned int areaHeight)
{
    // A band of 120 in an area 100 high becomes 100. The callers subtract the result from the
    // area's height in unsigned arithmetic, which would wrap without this limit.
    return height < areaHeight ? height : areaHeight;
}

}  // namespace

MarginalQuorDecorator::MarginalQuorDecorator(boost::shared_ptr<Core::Marginal> marginal)
    : m_textureState(eNoTexture), m_marginal(marginal), m_bandCount(0)
{
    m_settings.setBackgroundColor(Types::Color::s_white);
}

MarginalQuorDecorator::~MarginalQuorDecorator() {}

// Without a marginal, this getter and the next three answer from the decorator's own fields.
int MarginalQuorDecorator::getBand() const { return m_marginal ? m_marginal->getBand() : band; }
int MarginalQuorDecorator::getPlacement() const { return m_marginal ? m_marginal->getPlacement() : placement; }
Core::ViewSettings *MarginalQuorDecorator::getStyle() const
{
    return m_marginal ? m_marginal->getStyle() : style.get();
}
std::string *MarginalQuorDecorator::getContent() const
{
    return m_marginal ? m_marginal->getContent() : content.get();
}

Types::Rect25D MarginalQuorDecorator::getCellRect() const
{
    // The loader holds this lock for a whole render, so a caller can wait here until the cell's
    // texture is made.
    boost::lock_guard<boost::recursive_mutex> hold(m_cellLock);
    return m_cell;
}

boost::shared_ptr<GLWorks::GLTexture> MarginalQuorDecorator::getTexture() const
{
    boost::lock_guard<boost::mutex> hold(m_textureLock);
    return m_texture;
}

bool MarginalQuorDecorator::handleUIData(Core::UIData const &data, boost::shared_ptr<Core::MarginalListener> listener)
{
    if (!listener) return false;
    switch (data.eventType) {
    case Core::UIData::UnconfirmedClick:
        // The unconfirmed click is claimed without telling the listener; only the confirmed Click
        // reaches it, and the listener's answer is then passed on.
        return true;
    case Core::UIData::Click:
        return listener->onMarginalClicked(m_marginal);
    default:
        return false;
    }
}

void MarginalQuorDecorator::layout(Types::Rect25D const &area, unsigned int bandHeight,
                                   Core::ViewSettings const &settings)
{
    if (!m_marginal) return;
    // The band count is the number of occupied cells less one: 0 gives the full width, 1 halves
    // and 2 thirds. The last part takes what the division leaves: 101 splits into 50 and 51, and
    // 100 into 33, 33 and 34, so no column of pixels stays uncovered.
    const unsigned int W = area.getWidth();
    const unsigned int H = area.getHeight();
    const unsigned int h = bandWithin(bandHeight, H);
    const int p = getPlacement();
    unsigned int x = 0;
    unsigned int width = W;
    if (m_bandCount == 1) {
        if (p == 1) {
            width = W / 2;
        } else {
            x = W / 2;
            width = W - W / 2;
        }
    } else if (m_bandCount == 2) {
        if (p == 1) {
            width = W / 3;
        } else if (p == 0) {
            x = W / 3;
            width = W / 3;
        } else {
            x = 2 * W / 3;
            width = W - 2 * W / 3;
        }
    }
    // Cell rectangles count y downwards from the area's top: with H = 800 and h = 60, band 0
    // starts at 0 and band 1 at 740. drawTexture turns this round for GL.
    const int32_t y = getBand() == 0 ? 0 : static_cast<int32_t>(H - h);
    // Held over all three changes, so that the loader never renders into the new canvas with the
    // old settings. setCell takes the same lock again, which needs the recursive mutex.
    boost::lock_guard<boost::recursive_mutex> hold(m_cellLock);
    setCell(Types::Rect25D(static_cast<int32_t>(x), y, width, h, 0));
    m_settings = settings;
    // Overrides ready and drawn too: a texture of the former size is no longer drawn and is made
    // anew.
    m_textureState.exchange(eTextureWanted);
}

void MarginalQuorDecorator::setCell(Types::Rect25D const &cell)
{
    boost::lock_guard<boost::recursive_mutex> hold(m_cellLock);
    m_cell = cell;
    // Let go in the reverse of the order they are made, since the graphics context is built on a
    // raw pointer to the bitmap and the canvas on that context.
    m_canvas.reset();
    m_gc.reset();
    m_bitmap.reset();
    // The three stay null for an empty cell, which is what renderTexture tests before it draws.
    if (cell.getWidth() == 0 || cell.getHeight() == 0) return;
    try {
        m_bitmap.reset(Feature::NativeGraphicsContext::createBitmapGraphicsContext(cell.getWidth(), cell.getHeight()));
        m_gc.reset(newSkiaGC(m_bitmap.get()));
        if (m_gc)
            m_canvas = quor::createCanvas(m_gc, static_cast<int32_t>(cell.getWidth()),
                                          static_cast<int32_t>(cell.getHeight()));
    } catch (const std::exception &) {
        // Too large a bitmap: the cell stays without texture.
        m_canvas.reset();
        m_gc.reset();
        m_bitmap.reset();
    }
}

void MarginalQuorDecorator::drawTexture(Utils::GLESBoxRenderer &renderer, Types::Rect25D const &area)
{
    // Read once and used as the expected value of the exchanges below. If a layout or a release
    // changes the state meanwhile, the exchange fails and the newer state stands.
    int state = m_textureState.load();
    if (state != eTextureReady && state != eTextureDrawn) return;
    Types::Rect25D cell = getCellRect();
    if (cell.getWidth() == 0 || cell.getHeight() == 0) {
        m_textureState.compare_exchange_strong(state, eTextureWanted);
        return;
    }
    // GL counts y upwards from the bottom: in an area 800 high, a cell 60 high at y = 0 goes to
    // 740 and one at y = 740 goes to 0. The 64-bit type keeps a cell taller than the area from
    // wrapping the unsigned difference.
    const int64_t bottomUp = static_cast<int64_t>(area.getHeight()) - cell.getHeight() - cell.getY();
    {
        boost::lock_guard<boost::recursive_mutex> hold(m_cellLock);
        glScissor(cell.getX(), static_cast<GLint>(bottomUp), static_cast<GLsizei>(cell.getWidth()),
                  static_cast<GLsizei>(cell.getHeight()));
        glViewport(cell.getX(), static_cast<GLint>(bottomUp), static_cast<GLsizei>(cell.getWidth()),
                   static_cast<GLsizei>(cell.getHeight()));
    }
    // Held through the draw, so that neither a release nor a finished upload swaps the texture in
    // the middle of it.
    boost::lock_guard<boost::mutex> hold(m_textureLock);
    if (!m_texture) {
        // The upload failed: ask the loader again rather than draw nothing for ever.
        m_textureState.compare_exchange_strong(state, eTextureWanted);
        return;
    }
    renderer.draw(m_texture);
    m_textureState.compare_exchange_strong(state, eTextureDrawn);
}

void MarginalQuorDecorator::renderTexture(MarginalContentRenderer &renderer)
{
    // A cell can be queued more than once while it waits; the later entries find it ready and end
    // here without rendering again.
    if (m_textureState.load() != eTextureWanted) return;
    boost::lock_guard<boost::recursive_mutex> hold(m_cellLock);
    // An empty cell has no canvas: it stays wanted.
    if (!m_canvas || !m_bitmap) return;
    const unsigned int width = m_cell.getWidth();
    const unsigned int height = m_cell.getHeight();
    renderer.setPageSize(static_cast<double>(width), static_cast<double>(height), kMarginalDpi);

    Core::ViewSettings const *marginalStyle = m_marginal ? m_marginal->getStyle() : nullptr;
    // Declared outside the condition because textStyle may refer to it until the end of the
    // method.
    Core::ViewSettings const defaults;
    Core::ViewSettings const &textStyle = marginalStyle ? *marginalStyle : defaults;
    if (m_marginal) {
        using quorsdk::PropertyValue;
        const float fontSize = textStyle.getFontSize();
        renderer.setFontSize(static_cast<double>(fontSize));
        const int32_t face = renderer.makeString(textStyle.getDefaultFontFace().c_str(), -1);
        renderer.setStyleProperty(quorsdk::kSym_font_family, PropertyValue::fromPayload(face, quorsdk::kString));
        switch (textStyle.getTextAlignment()) {
        case Core::ViewSettings::eTextAlignCenter:
            renderer.setStyleProperty(quorsdk::kSym_text_alignment, PropertyValue::initSymbol(quorsdk::kSym_center));
            break;
        case Core::ViewSettings::eTextAlignLeft:
            renderer.setStyleProperty(quorsdk::kSym_text_alignment, PropertyValue::initSymbol(quorsdk::kSym_left));
            break;
        case Core::ViewSettings::eTextAlignRight:
            renderer.setStyleProperty(quorsdk::kSym_text_alignment, PropertyValue::initSymbol(quorsdk::kSym_right));
            break;
        default:
            break;
        }
        renderer.setStyleProperty(quorsdk::kSym_font_size, PropertyValue::setNumber(fontSize, quorsdk::kUnitNone));
        renderer.setStyleProperty(quorsdk::kSym_margin_left,
                                  PropertyValue::setNumber(textStyle.getLeftMargin(), quorsdk::kUnitNone));
        renderer.setStyleProperty(quorsdk::kSym_margin_right,
                                  PropertyValue::setNumber(textStyle.getRightMargin(), quorsdk::kUnitNone));
        renderer.setStyleProperty(quorsdk::kSym_margin_top,
                                  PropertyValue::setNumber(textStyle.getTopMargin(), quorsdk::kUnitNone));
        renderer.setStyleProperty(quorsdk::kSym_margin_bottom,
                                  PropertyValue::setNumber(textStyle.getBottomMargin(), quorsdk::kUnitNone));
        std::string *text = m_marginal->getContent();
        // A marginal without content still sets an empty text, as the one renderer serves the
        // cells in turn.
        const std::string copy = text ? *text : std::string();
        renderer.setContent(copy.c_str(), 0);
    }

    std::shared_ptr<quor::IColorTheme> theme = quor::createColorTheme(0);
    if (theme) {
        // The background comes from the settings given at layout, the text colour from the
        // marginal's own style.
        theme->setBackgroundColor(themeWord(m_settings.getBackgroundColor()));
        theme->setTextColor(themeWord(textStyle.getTextColor()));
    }
    std::shared_ptr<quor::Settings> settings = std::make_shared<quor::Settings>();
    settings->setColorTheme(theme);
    renderer.setSettings(settings);
    // Page size, style, content and settings must be in place before the layout, and the layout
    // before the render. The render fills the bitmap under the canvas, whose pixels are uploaded
    // next.
    renderer.layout();
    renderer.render(m_canvas);

    // A null texture does not stop the method: the state still becomes ready, and drawTexture,
    // finding no texture, sets it back to wanted.
    boost::shared_ptr<GLWorks::GLTexture> texture = GLWorks::GLTextureLoader::createTexture(
        GL_BGRA_EXT, static_cast<int>(width), static_cast<int>(height), m_bitmap->getPixels());
    // The render thread's context draws it next: the upload must be complete.
    if (texture) glFinish();
    // State and texture change under one lock, so a draw that has already seen ready waits here
    // and then finds the texture instead of asking for it again.
    boost::lock_guard<boost::mutex> holdTexture(m_textureLock);
    int wanted = eTextureWanted;
    // Released meanwhile: the texture goes with this call.
    if (!m_textureState.compare_exchange_strong(wanted, eTextureReady)) return;
    m_texture = texture;
}

void MarginalQuorDecorator::releaseTexture()
{
    boost::lock_guard<boost::mutex> hold(m_textureLock);
    m_texture.reset();
    // With no texture wanted, requestTextures passes the cell over until a layout makes it wanted
    // again.
    m_textureState.exchange(eNoTexture);
}

MarginalLayoutManager::MarginalLayoutManager(Core::ViewSettings const &settings)
    : m_boxRenderer(boost::make_shared<Utils::GLESBoxRenderer>()),
      m_cells(boost::make_shared<MarginalDecoratorMap>()),
      m_topHeight(0),
      m_bottomHeight(0),
      m_relayout(true),
      m_running(true),
      m_requested(0)
{
    // Only the background is taken over here; the other settings keep their defaults until
    // setSettings.
    m_settings.setBackgroundColor(settings.getBackgroundColor());
    // Started last, because run uses the queue and the other members at once.
    m_thread = boost::thread(&MarginalLayoutManager::run, this);
}

MarginalLayoutManager::~MarginalLayoutManager()
{
    // Cleared before the queue stops, so that the loop sees it when it next looks. The join must
    // come before the members are destroyed, since the loader still uses them until then.
    m_running = false;
    m_queue.stop();
    if (m_thread.joinable()) m_thread.join();
}

void MarginalLayoutManager::setArea(Types::Rect25D const &area)
{
    boost::lock_guard<boost::recursive_mutex> hold(m_lock);
    // Only noted here: the cells keep their rectangles until the next setMarginals, which lays out
    // all of them when the flag is set.
    if (area != m_area) m_relayout = true;
    m_area = area;
}

void MarginalLayoutManager::setMarginalSizes(unsigned int top, unsigned int bottom)
{
    boost::lock_guard<boost::recursive_mutex> hold(m_lock);
    if (top != m_topHeight || bottom != m_bottomHeight) m_relayout = true;
    m_topHeight = top;
    m_bottomHeight = bottom;
}

void MarginalLayoutManager::setSettings(Core::ViewSettings const &settings)
{
    boost::lock_guard<boost::recursive_mutex> hold(m_lock);
    // Only the background calls for a new layout, as it is the only one of these settings that
    // renderTexture reads; text style comes from each marginal.
    if (settings.getBackgroundColor() != m_settings.getBackgroundColor()) m_relayout = true;
    m_settings = settings;
}

void MarginalLayoutManager::setSharedContext(boost::shared_ptr<GLWorks::GLContextInterface> context)
{
    if (!context) return;
    // Queued rather than used here, because the loader's context is made, used and finalized on
    // the loader thread. The payload must hold exactly this pointer type, or the any_cast in
    // handleContext throws.
    m_queue.push(LoaderPayload{boost::any(context), eSharedContext});
}

void MarginalLayoutManager::setContentRenderer(std::shared_ptr<MarginalContentRenderer> renderer)
{
    // A lock of its own, held only for the swap. A render under way has its own copy of the
    // pointer and finishes with the former renderer.
    std::lock_guard<std::mutex> hold(m_rendererLock);
    m_contentRenderer = std::move(renderer);
}

void MarginalLayoutManager::setMarginals(boost::shared_ptr<Core::MarginalList> marginals)
{
    if (!marginals) return;
    // The new table is filled apart from the current one, so a reader never meets it half built.
    // Of two marginals with the same band and placement, the later one in the list stays.
    boost::shared_ptr<MarginalDecoratorMap> cells = boost::make_shared<MarginalDecoratorMap>();
    for (const boost::shared_ptr<Core::Marginal> &marginal : *marginals) {
        if (!marginal) continue;
        const int band = marginal->getBand();
        const int placement = marginal->getPlacement();
        // Checked before the index is formed; a placement of 3 in band 0 would otherwise land in
        // the first cell of band 1.
        if (band < 0 || band > 1 || placement < 0 || placement >= kBandCells) continue;
        (*cells)[static_cast<size_t>(band * kBandCells + placement)] =
            boost::make_shared<MarginalQuorDecorator>(marginal);
    }
    for (int band = 0; band < 2; ++band) {
        int occupied = 0;
        for (int p = 0; p < kBandCells; ++p)
            if ((*cells)[static_cast<size_t>(band * kBandCells + p)]) ++occupied;
        // Two occupied cells give 1 and three give 2; a lone cell and an empty band both give 0.
        // layout reads this value to choose halves, thirds or the full width.
        const int count = occupied == 2 ? 1 : occupied == 3 ? 2 : 0;
        for (int p = 0; p < kBandCells; ++p)
            if (const auto &decorator = (*cells)[static_cast<size_t>(band * kBandCells + p)])
                decorator->setBandCount(count);
    }

    {
        boost::lock_guard<boost::recursive_mutex> hold(m_lock);
        for (int band = 0; band < 2; ++band) {
            const unsigned int height = band == 0 ? m_topHeight : m_bottomHeight;
            for (int p = 0; p < kBandCells; ++p) {
                const size_t cell = static_cast<size_t>(band * kBandCells + p);
                // A reference into the current table, valid through the loop because m_cells is
                // replaced only after it.
                const boost::shared_ptr<MarginalQuorDecorator> &old = (*m_cells)[cell];
                if (old) {
                    boost::lock_guard<boost::mutex> release(m_releaseLock);
                    // The list holds a further reference, so that a replaced decorator is let go
                    // by the thread that empties the list and not here. A decorator that is kept
                    // merely loses this extra reference later.
                    m_releaseList.push_back(old);
                }
                boost::shared_ptr<MarginalQuorDecorator> &made = (*cells)[cell];
                if (!made) continue;
                // The same marginal object keeps its decorator and with it the finished texture,
                // unless area, band heights or background have changed.
                if (!m_relayout && old && old->getMarginal() == made->getMarginal()) {
                    // A neighbour that came or went changes the width: from two cells to one the
                    // count falls from 1 to 0 and the cell widens from half to full. The count is
                    // set first because layout reads it.
                    if (old->getBandCount() != made->getBandCount()) {
                        old->setBandCount(made->getBandCount());
                        old->layout(m_area, height, m_settings);
                    }
                    made = old;
                } else {
                    made->layout(m_area, height, m_settings);
                }
            }
        }
        m_relayout = false;
        // The table is replaced as a whole; whoever got the former one from getCells goes on with
        // it unchanged.
        m_cells = cells;
    }
    requestTextures();
}

void MarginalLayoutManager::requestTextures()
{
    boost::lock_guard<boost::recursive_mutex> hold(m_lock);
    for (const boost::shared_ptr<MarginalQuorDecorator> &decorator : *m_cells) {
        if (!decorator || decorator->getTextureState() != MarginalQuorDecorator::eTextureWanted) continue;
        // Counts queue entries, not cells: one that is still wanted at the next call is queued and
        // counted again.
        ++m_requested;
        // The payload shares ownership, so the decorator lives until the loader has dealt with it,
        // even if it has left the table.
        m_queue.push(LoaderPayload{boost::any(decorator), eWantedTexture});
    }
}

boost::shared_ptr<MarginalLayoutManager::MarginalDecoratorMap const> MarginalLayoutManager::getCells() const
{
    boost::lock_guard<boost::recursive_mutex> hold(m_lock);
    return m_cells;
}

void MarginalLayoutManager::drawMarginals(Types::Color const &background)
{
    // glClear heeds the scissor rectangle but not the viewport; without the test it would wipe the
    // page between the bands as well.
    glEnable(GL_SCISSOR_TEST);
    glClearColor(background.getRed(), background.getGreen(), background.getBlue(), background.getAlpha());
    {
        boost::lock_guard<boost::recursive_mutex> hold(m_lock);
        const unsigned int W = m_area.getWidth();
        const unsigned int H = m_area.getHeight();
        for (int band = 0; band < 2; ++band) {
            const unsigned int h = bandWithin(band == 0 ? m_topHeight : m_bottomHeight, H);
            if (h == 0) continue;
            // Bottom-up GL coordinates again, so the upper band is the one that starts at H - h.
            const GLint y = band == 0 ? static_cast<GLint>(H - h) : 0;
            glScissor(0, y, static_cast<GLsizei>(W), static_cast<GLsizei>(h));
            glViewport(0, y, static_cast<GLsizei>(W), static_cast<GLsizei>(h));
            glClear(GL_COLOR_BUFFER_BIT);
            for (int p = 0; p < kBandCells; ++p) {
                const boost::shared_ptr<MarginalQuorDecorator> &decorator =
                    (*m_cells)[static_cast<size_t>(band * kBandCells + p)];
                if (decorator && decorator->getMarginal()) decorator->drawTexture(*m_boxRenderer, m_area);
            }
        }
    }
    glDisable(GL_SCISSOR_TEST);
}

bool MarginalLayoutManager::hasReadyTextures()
{
    boost::lock_guard<boost::recursive_mutex> hold(m_lock);
    for (const boost::shared_ptr<MarginalQuorDecorator> &decorator : *m_cells)
        if (decorator && decorator->getTextureState() == MarginalQuorDecorator::eTextureReady) return true;
    return false;
}

bool MarginalLayoutManager::dispatchUIData(Core::UIData const &data, boost::shared_ptr<Core::MarginalListener> listener)
{
    // Stays held while the listener runs; the mutex is recursive, so the listener can call back
    // into the manager on this thread.
    boost::lock_guard<boost::recursive_mutex> hold(m_lock);
    // The listener may reload, which replaces the table: this call keeps its own.
    boost::shared_ptr<MarginalDecoratorMap const> cells = m_cells;
    for (const boost::shared_ptr<MarginalQuorDecorator> &decorator : *cells) {
        if (!decorator) continue;
        const Types::Rect25D cell = decorator->getCellRect();
        const uint32_t right = static_cast<uint32_t>(cell.getX()) + cell.getWidth();
        const uint32_t bottom = static_cast<uint32_t>(cell.getY()) + cell.getHeight();
        // Left and top edges belong to the cell, right and bottom ones do not: with cells at 0 to
        // 50 and 50 to 101, x = 50 hits only the second. The first hit decides, even when its
        // answer is false.
        if (static_cast<float>(cell.getX()) <= data.x && data.x < static_cast<float>(right) &&
            static_cast<float>(cell.getY()) <= data.y && data.y < static_cast<float>(bottom))
            return decorator->handleUIData(data, listener);
    }
    return false;
}

void MarginalLayoutManager::emptyReleaseList()
{
    // Declared outside the locked block, so that the decorators are destroyed after the lock is
    // free and setMarginals need not wait for that.
    std::list<boost::shared_ptr<MarginalQuorDecorator>> released;
    {
        boost::lock_guard<boost::mutex> hold(m_releaseLock);
        released.swap(m_releaseList);
    }
}

void MarginalLayoutManager::releasePending() { emptyReleaseList(); }

void MarginalLayoutManager::finalizeGraphics()
{
    m_boxRenderer->finalizeGC();
    {
        boost::lock_guard<boost::recursive_mutex> hold(m_lock);
        // The cells stay in the table and lose only their textures; the list is emptied afterwards
        // for the decorators already replaced.
        for (const boost::shared_ptr<MarginalQuorDecorator> &decorator : *m_cells)
            if (decorator) decorator->releaseTexture();
    }
    emptyReleaseList();
}

void MarginalLayoutManager::handleContext(LoaderPayload const &payload)
{
    boost::shared_ptr<GLWorks::GLContextInterface> shared =
        boost::any_cast<boost::shared_ptr<GLWorks::GLContextInterface>>(payload.data);
    // The same context sent again only refreshes the loader's own. If that fails the loader has
    // none, and sending the context once more builds a new one.
    if (m_loaderContext && shared == m_loaderParent.lock()) {
        if (!m_loaderContext->refreshContext(nullptr)) m_loaderContext.reset();
        return;
    }
    // A new render-loop context shares nothing with the old one: textures made for it need a
    // loader context in its own share group.
    if (m_loaderContext) {
        m_loaderContext->finalize();
        m_loaderContext.reset();
    }
    const GLWorks::GLContext *parent = dynamic_cast<const GLWorks::GLContext *>(shared.get());
    if (!parent) {
        // Textures made in a context that shares nothing would name nothing on the render thread.
        std::printf("ERROR:  The render loop's context shares no GL objects; no marginal textures\n");
        return;
    }
    m_loaderParent = shared;
    m_loaderContext = boost::make_shared<GLWorks::GLContext>(parent, kPbufferSurface);
    // On failure the pointer is null again, and handleTexture drops its requests until a usable
    // context arrives.
    if (!m_loaderContext->initialize()) m_loaderContext.reset();
}

void MarginalLayoutManager::handleTexture(LoaderPayload const &payload)
{
    // Copied out under the lock, so that setContentRenderer does not wait for a whole render.
    std::shared_ptr<MarginalContentRenderer> renderer;
    {
        std::lock_guard<std::mutex> hold(m_rendererLock);
        renderer = m_contentRenderer;
    }
    // Dropped: the decorator stays wanted and is queued again by the next request.
    if (!m_loaderContext || !renderer) return;
    boost::shared_ptr<MarginalQuorDecorator> decorator =
        boost::any_cast<boost::shared_ptr<MarginalQuorDecorator>>(payload.data);
    if (decorator) decorator->renderTexture(*renderer);
}

void MarginalLayoutManager::run()
{
    Feature::ThreadInfo::setCurrentThreadName("Vesk MarginalPluginQuor Loader Thread");
    for (;;) {
        // After the stop, entries still pending are worked off before the loop ends; a null item
        // from pop ends it too.
        if (!m_running && m_queue.pendingCount() == 0) break;
        boost::shared_ptr<Utils::ThreadSafeQueue<LoaderPayload>::QueueItem> item = m_queue.pop();
        if (!item) break;
        const LoaderPayload &payload = item->get();
        // Inside the loop, so that one failed entry does not end the thread. A cell whose render
        // threw is still wanted, and the next requestTextures queues it again.
        try {
            if (payload.type == eSharedContext)
                handleContext(payload);
            else if (payload.type == eWantedTexture)
                handleTexture(payload);
        } catch (const boost::bad_any_cast &) {
            // A payload of another kind: skipped.
        } catch (const std::exception &e) {
            std::printf("ERROR:  Marginal texture not made: %s\n", e.what());
        }
    }
    // The context belongs to this thread: it is let go here, not by the destroying thread.
    if (m_loaderContext) {
        m_loaderContext->finalize();
        m_loaderContext.reset();
    }
}

}  // namespace Plugin
}  // namespace Vesk
