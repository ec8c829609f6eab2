/*
 * Draws the controls laid over a component viewer, a top bar with close and back buttons and an
 * overview map with zoom buttons, and answers the events that fall on them. Each draw computes
 * frames and hit rectangles from the canvas size, and the hit tests use what the last draw left
 * there. Drawing is wrapped in beginFade and endFade, which on a GL canvas collect the element in
 * an offscreen buffer and then put it on screen with the current fade value. The frame must be set
 * before beginFade and stay unchanged until endFade.
 */
#include "render/structure/ViewerElements.h"

#include <algorithm>
#include <cmath>
#include <mutex>

#include "core/UIDimensions.h"
#include "interaction/FadeState.h"
#include "interface/ReaderEvent.h"
#include "render/container/PanZoomHandler.h"
#include "services/Canvas.h"
#include "services/Services.h"

namespace quor {
namespace {

const float kCloseHitFactor = 1.2f;
// Keeps rounding noise in the zoom from showing the map when the content just fits.
const double kMapFitTolerance = 1e-4;
const float kMapButtonShare = 0.4f;
const double kMapZoomStep = 0.4;

// The theme of the canvas, else the default preset, else a bare theme.
uint32_t themeColor(__AbstractCanvas &canvas, int role)
{
    std::shared_ptr<IColorTheme> theme = canvas.getColorTheme();
    if (!theme) theme = services().graphics->createColorTheme(0);
    return theme ? theme->getColorWord(role) : IColorTheme().getColorWord(role);
}

// Halves go away from zero: 2.5 gives 3 and -2.5 gives -3.
float roundAway(double value) { return static_cast<float>(std::round(value)); }

}  // namespace

// Negative widths and heights are accepted, as the edges are ordered first. The left and top edges
// belong to the rectangle, the right and bottom ones do not, so an empty rectangle contains no
// point.
bool viewerRectContains(const Rectangle &r, float px, float py)
{
    return px >= std::min(r.x, r.x + r.width) && px < std::max(r.x, r.x + r.width) &&
           py >= std::min(r.y, r.y + r.height) && py < std::max(r.y, r.y + r.height);
}

// Buttons.

Button::Button(const std::shared_ptr<Icon> &icon) : m_icon(icon) { setScale(1.0); }

void Button::draw(const std::shared_ptr<__AbstractCanvas> &canvas)
{
    if (!m_icon || !canvas) return;
    // Drawing and scaling take the same lock of the icon, so its scale cannot change halfway
    // through a draw by another button that shares it.
    std::lock_guard<std::mutex> hold(m_icon->drawLock());
    m_icon->draw(*canvas, frame.x, frame.y);
}

void Button::setScale(double scale)
{
    if (m_icon) {
        std::lock_guard<std::mutex> hold(m_icon->drawLock());
        m_icon->setScale(scale);
        frame.width = static_cast<float>(m_icon->getWidth());
        frame.height = static_cast<float>(m_icon->getHeight());
    }
    // This drops any earlier enlargement and uses the current position, so callers move the frame
    // first and then set hitRect again.
    hitRect = frame;
}

// Grows the hit area around the centre of the frame, which itself stays as it is. A 50 by 50 frame
// with factor 1.2 gets a 60 by 60 area starting 5 to the left and 5 above.
void Button::scaleHitRect(float factor)
{
    const float dw = static_cast<float>(double(frame.width) * (factor - 1.0));
    const float dh = static_cast<float>(double(frame.height) * (factor - 1.0));
    hitRect = Rectangle(frame.x - dw * 0.5f, frame.y - dh * 0.5f, frame.width + dw, frame.height + dh);
}

StandardTableIcon::StandardTableIcon(int32_t index) : PlaceholderIcon(0, 0), m_index(index)
{
    float width = 0, height = 0;
    if (services().graphics->getStandardIconSize(index, width, height)) {
        m_baseWidth = width;
        m_baseHeight = height;
    }
}

void StandardTableIcon::drawSoftware(__AbstractCanvas &canvas, float x, float y)
{
    CanvasFrameGuard frame(canvas);
    // The table icon is drawn without a position of its own, so the origin is moved to it.
    canvas.translate(x, y);
    services().graphics->drawStandardIcon(canvas, m_index, static_cast<float>(getWidth()),
                                          static_cast<float>(getHeight()));
}

// Fading.

bool FadableUIElement::beginFade(const std::shared_ptr<__AbstractCanvas> &canvas)
{
    // On false the caller still draws, straight onto the canvas and without the fade value; it
    // must pass the result on to endFade.
    if (!canvas || !canvas->isGL()) return false;
    GraphicsServices &graphics = *services().graphics;
    const int32_t width = static_cast<int32_t>(frame.width), height = static_cast<int32_t>(frame.height);
    if (width <= 0 || height <= 0) return false;
    // The buffer is kept between draws and made anew when the canvas or the whole-number size
    // changes. The canvas is held weakly, so one that has gone compares as different.
    if (!m_buffer || m_bufferCanvas.lock() != canvas || m_bufferWidth != width || m_bufferHeight != height) {
        m_buffer = graphics.createOffscreenBuffer(width, height, true);
        m_bufferCanvas = canvas;
        m_bufferWidth = width;
        m_bufferHeight = height;
    }
    if (!m_buffer) return false;
    // Saved before binding, so that a failed bind can be undone here; after a successful one the
    // matching restore is in endFade.
    canvas->saveFrame();
    if (!graphics.bindOffscreenBuffer(m_buffer, *canvas)) {
        canvas->restoreFrame();
        return false;
    }
    // Callers keep drawing in canvas coordinates; the shift brings the frame's corner to the
    // buffer's origin.
    canvas->translate(-frame.x, -frame.y);
    return true;
}

void FadableUIElement::endFade(const std::shared_ptr<__AbstractCanvas> &canvas, bool begun)
{
    if (!begun || !canvas) return;
    // The restore must come first, or the buffer would be drawn with the shift from beginFade
    // still applied. Without a fade state it is drawn with 1.
    canvas->restoreFrame();
    services().graphics->drawOffscreenBuffer(m_buffer, *canvas, frame.x, frame.y, m_fade ? m_fade->getValue() : 1.0f);
}

// The bar.

ComponentViewerBar::ComponentViewerBar(FadeState *fade, bool showBack)
    : FadableUIElement(fade),
      closeButton(std::make_shared<CloseIcon>()),
      backButton(std::make_shared<BackIcon>()),
      m_closeWidth(closeButton.frame.width),
      m_closeHeight(closeButton.frame.height),
      m_backWidth(backButton.frame.width),
      m_backHeight(backButton.frame.height),
      m_showBack(showBack)
{
}

void ComponentViewerBar::draw(const std::shared_ptr<__AbstractCanvas> &canvas)
{
    if (!canvas) return;
    const int32_t width = canvas->getWidth(), height = canvas->getHeight();
    const float barHeight = static_cast<float>(roundedUIDimension(kUIViewerBarHeight, width, height));
    const float buttonHeight = static_cast<float>(roundedUIDimension(kUIViewerButtonHeight, width, height));
    const float margin = static_cast<float>(roundedUIDimension(kUIViewerMargin, width, height));

    // The scale is based on the height measured at construction, not on the current frame, which
    // setScale has already changed. With a base of 24 and a target of 48 it is 2 at each draw;
    // measured from the frame it would fall back to 1 at the second.
    if (m_backHeight > 0) backButton.setScale(buttonHeight / m_backHeight);
    if (m_closeHeight > 0) closeButton.setScale(buttonHeight / m_closeHeight);
    frame = Rectangle(0, 0, static_cast<float>(width), barHeight);

    bool begun = beginFade(canvas);
    canvas->setFillColor(themeColor(*canvas, IColorTheme::kViewerBarColor));
    canvas->rectangle(frame.x, frame.y, frame.width, frame.height);
    canvas->fill();

    // Centres the buttons vertically: a bar of 60 with buttons of 40 gives y = 10.
    const float y = (barHeight - buttonHeight) / 2;
    if (m_showBack) {
        backButton.frame.x = margin;
        backButton.frame.y = y;
        backButton.hitRect = backButton.frame;
        backButton.draw(canvas);
    }
    // Aligned to the right edge with the scaled width, so setScale has to run before this.
    closeButton.frame.x = static_cast<float>(width) - margin - closeButton.frame.width;
    closeButton.frame.y = y;
    closeButton.scaleHitRect(kCloseHitFactor);
    closeButton.draw(canvas);

    // Drawn before endFade, so that the line fades together with the bar.
    canvas->setFillColor(themeColor(*canvas, IColorTheme::kViewerBarLineColor));
    canvas->rectangle(0, barHeight - 1, static_cast<float>(width), 1);
    canvas->fill();
    endFade(canvas, begun);
}

int32_t ComponentViewerBar::hitTest(const ReaderEvent &event)
{
    const int32_t type = event.getType();
    // Claimed wherever it lands, before the position or fade state is looked at; the action waits
    // for the confirmed click.
    if (type == kEventUnconfirmedClick) return kConsumed;
    if (type != kEventClick) return kNotHandled;
    const LocationEvent *at = event.isLocation() ? dynamic_cast<const LocationEvent *>(&event) : nullptr;
    if (!at || !m_fade) return kNotHandled;
    // Tested before the buttons, so a click on a fully hidden bar only brings it back and cannot
    // press a button the reader does not see.
    if (m_fade->getValue() == 0.0f) {
        m_fade->showAndHold();
        return kConsumed;
    }
    if (closeButton.hitTest(at->getX(), at->getY())) return kClose;
    if (m_showBack && backButton.contains(at->getX(), at->getY())) return kBack;
    // A click beside the buttons hides the bar only when it is fully shown. In the middle of a
    // fade the buttons still work, but other clicks are left to the caller.
    if (m_fade->getValue() == 1.0f) {
        m_fade->releaseAndHide();
        return kConsumed;
    }
    return kNotHandled;
}

// The overview map.

const int32_t ContentMap::kZoomInIcon;
// Both constants need a definition outside the class, because make_shared binds them to
// references; before C++17 the program might not link without it.
const int32_t ContentMap::kZoomOutIcon;

ContentMap::ContentMap(FadeState *fade)
    : FadableUIElement(fade),
      zoomInButton(std::make_shared<StandardTableIcon>(kZoomInIcon)),
      zoomOutButton(std::make_shared<StandardTableIcon>(kZoomOutIcon))
{
}

void ContentMap::setContent(const std::shared_ptr<PanZoomHandler> &handler, float width, float height, float originX,
                            float originY)
{
    m_handler = handler;
    m_contentWidth = width;
    m_contentHeight = height;
    m_originX = originX;
    m_originY = originY;
    // Laid out again at the next draw.
    m_canvasWidth = m_canvasHeight = 0;
}

// Fits the map into a square in the lower right corner with the content's proportions, the longer
// side filling the square. Content of 2000 by 1000, a size of 200 and a margin of 20 on an 800 by
// 600 canvas give a 200 by 100 frame at (580, 480). The work is skipped while the canvas size
// stays the same.
void ContentMap::layout(int32_t width, int32_t height)
{
    if (width == m_canvasWidth && height == m_canvasHeight) return;
    m_canvasWidth = width;
    m_canvasHeight = height;
    const double size = roundedUIDimension(kUIViewerMapSize, width, height);
    const double margin = roundedUIDimension(kUIViewerMargin, width, height);
    double w = size, h = size;
    if (m_contentWidth > 0 && m_contentHeight > 0) {
        const double aspect = double(m_contentWidth) / m_contentHeight;
        if (aspect > 1)
            h = size / aspect;
        else
            w = size * aspect;
    }
    frame = Rectangle(roundAway(width - margin - w), roundAway(height - margin - h), roundAway(w), roundAway(h));
}

void ContentMap::draw(const std::shared_ptr<__AbstractCanvas> &canvas)
{
    if (!canvas) return;
    const int32_t width = canvas->getWidth(), height = canvas->getHeight();
    layout(width, height);
    if (!m_handler || m_contentWidth <= 0 || m_contentHeight <= 0) return;
    float x = 0, y = 0;
    double zoom = 1.0;
    m_handler->getPosition(x, y, zoom);
    // The zoom at which the whole content fits the canvas: 2000 by 1000 on 800 by 600 gives the
    // smaller of 0.6 and 0.4. At or below it the map has nothing to add and is left out.
    const double fitZoom = std::min(double(height) / m_contentHeight, double(width) / m_contentWidth);
    if (fitZoom + kMapFitTolerance > zoom) return;
    bool begun = beginFade(canvas);
    if (visible) drawContent(*canvas);
    endFade(canvas, begun);
}

void ContentMap::drawContent(__AbstractCanvas &canvas)
{
    // Makes each button 0.4 of the map's width: a base width of 50 and a map of 200 give 1.6, thus
    // 80. The base width is checked because it is the divisor.
    const double scale = zoomInButton.getIcon() && zoomInButton.getIcon()->getBaseWidth() > 0
                             ? kMapButtonShare * frame.width / zoomInButton.getIcon()->getBaseWidth()
                             : 1.0;
    zoomInButton.setScale(scale);
    zoomOutButton.setScale(scale);
    zoomInButton.frame.x = frame.x + frame.width - zoomInButton.frame.width;
    // One and a half button heights up leaves a gap of half a button above the map.
    zoomInButton.frame.y = frame.y - 1.5f * zoomInButton.frame.height;
    zoomInButton.hitRect = zoomInButton.frame;
    zoomOutButton.frame.x = frame.x;
    zoomOutButton.frame.y = frame.y - 1.5f * zoomOutButton.frame.height;
    zoomOutButton.hitRect = zoomOutButton.frame;

    canvas.setFillColor(themeColor(canvas, IColorTheme::kContentMapFillColor));
    canvas.rectangle(frame.x, frame.y, frame.width, frame.height);
    canvas.fill();

    float ox = 0, oy = 0;
    double zoom = 1.0;
    m_handler->getPosition(ox, oy, zoom);
    if (zoom > 0) {
        // One factor serves both axes because the frame keeps the content's proportions. With k =
        // 0.1, zoom 2, position (1000, 400), origin 0 and the frame at (580, 480), an 800 by 600
        // canvas is marked by a 40 by 30 rectangle at (630, 500).
        const double k = frame.width / m_contentWidth;
        canvas.setFillColor(themeColor(canvas, IColorTheme::kContentMapMarkerColor));
        canvas.rectangle(static_cast<float>((ox / zoom - m_originX) * k + frame.x),
                         static_cast<float>((oy / zoom - m_originY) * k + frame.y),
                         static_cast<float>(k * m_canvasWidth / zoom), static_cast<float>(k * m_canvasHeight / zoom));
        canvas.fill();
    }
}

// Only the two zoom buttons react; events on the map itself are left to the caller.
bool ContentMap::hitTest(const ReaderEvent &event)
{
    if (!visible) return false;
    const LocationEvent *at = event.isLocation() ? dynamic_cast<const LocationEvent *>(&event) : nullptr;
    if (!at) return false;
    const bool inZoomIn = zoomInButton.hitTest(at->getX(), at->getY());
    const bool inZoomOut = zoomOutButton.hitTest(at->getX(), at->getY());
    if (!inZoomIn && !inZoomOut) return false;
    const int32_t type = event.getType();
    // Claimed without zooming, so that one click does not change the zoom twice.
    if (type == kEventUnconfirmedClick) return true;
    if (type != kEventClick || !m_handler) return false;
    // The step is added, not multiplied: from 1.0 the buttons lead to 1.4 or 0.6. If the point
    // hits both areas, zooming in wins.
    const double zoom = m_handler->getZoom() + (inZoomIn ? kMapZoomStep : -kMapZoomStep);
    services().interaction->startPanZoom(*m_handler, 0, 0, zoom, 0);
    return true;
}

}  // namespace quor
