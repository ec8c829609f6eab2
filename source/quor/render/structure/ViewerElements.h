// The controls a component viewer draws over its content, straight on the canvas: buttons
// with icons, the bar across the top with the back and close buttons, and the overview map
// of the content. The bar and the map fade together through the viewer's fade state; on an
// OpenGL canvas they are drawn into an offscreen buffer that is then drawn at the fade's
// opacity, elsewhere straight at full opacity.
#ifndef QUOR_RENDER_STRUCTURE_VIEWERELEMENTS_H
#define QUOR_RENDER_STRUCTURE_VIEWERELEMENTS_H

#include <cstdint>
#include <memory>

#include "graphics/Icon.h"
#include "render/container/QuorTransform.h"

namespace quor {

class FadeState;
class OffscreenBuffer;
class PanZoomHandler;
class ReaderEvent;
class __AbstractCanvas;

// x <= px < x + width and y <= py < y + height; a negative width or height extends the other way.
bool viewerRectContains(const Rectangle &rect, float px, float py);

class UIElement {
public:
    virtual ~UIElement() {}
    virtual void draw(const std::shared_ptr<__AbstractCanvas> &canvas) = 0;
    bool contains(float px, float py) const { return viewerRectContains(frame, px, py); }

    Rectangle frame;
};

// An icon at the frame's origin; the frame takes the icon's size at the button's scale.
class Button : public UIElement {
public:
    explicit Button(const std::shared_ptr<Icon> &icon);
    // The icon draws itself at (x, y) under its lock; nothing without an icon.
    void draw(const std::shared_ptr<__AbstractCanvas> &canvas) override;
    // The icon's scale; the frame's size becomes the icon's and the hit rectangle the frame.
    void setScale(double scale);
    // The hit rectangle becomes the frame grown about its centre by the factor.
    void scaleHitRect(float factor);
    bool hitTest(float px, float py) const { return viewerRectContains(hitRect, px, py); }
    const std::shared_ptr<Icon> &getIcon() const { return m_icon; }

    Rectangle hitRect;

private:
    std::shared_ptr<Icon> m_icon;
};

// An icon of the standard table at its own size, drawn through the graphics services.
class StandardTableIcon : public PlaceholderIcon {
public:
    explicit StandardTableIcon(int32_t index);
    void drawSoftware(__AbstractCanvas &canvas, float x, float y) override;
    int32_t getIndex() const { return m_index; }

private:
    int32_t m_index;
};

// An element drawn at the opacity of the shared fade state.
class FadableUIElement : public UIElement {
public:
    explicit FadableUIElement(FadeState *fade) : m_fade(fade) {}
    FadeState *getFadeState() const { return m_fade; }

protected:
    // On an OpenGL canvas: an offscreen buffer of the frame's size for the canvas (kept
    // while both stay the same) takes the drawing, translated by (-x, -y); true then.
    bool beginFade(const std::shared_ptr<__AbstractCanvas> &canvas);
    // Closes the offscreen drawing begun and draws the buffer at (x, y) at the fade's opacity.
    void endFade(const std::shared_ptr<__AbstractCanvas> &canvas, bool begun);

    FadeState *m_fade;
    std::shared_ptr<OffscreenBuffer> m_buffer;
    std::weak_ptr<__AbstractCanvas> m_bufferCanvas;
    int32_t m_bufferWidth = 0;
    int32_t m_bufferHeight = 0;
};

// The bar across the top of the viewer: the back button (a nested viewer only) at the left
// and the close button at the right, on the theme's bar colour over a separator line.
class ComponentViewerBar : public FadableUIElement {
public:
    enum Hit : int32_t { kNotHandled = 0, kConsumed = 1, kBack = 2, kClose = 3 };

    ComponentViewerBar(FadeState *fade, bool showBack);
    // Lays the bar out for the canvas size and draws it.
    void draw(const std::shared_ptr<__AbstractCanvas> &canvas) override;
    // What a reader event does on the bar (Hit).
    int32_t hitTest(const ReaderEvent &event);
    bool showsBack() const { return m_showBack; }

    Button closeButton;
    Button backButton;

private:
    double m_closeWidth, m_closeHeight;
    double m_backWidth, m_backHeight;
    bool m_showBack;
};

// The overview map at the bottom right: a thumbnail of the content with the part on screen
// marked, and zoom buttons above it. It draws and takes events only while visible.
class ContentMap : public FadableUIElement {
public:
    // Standard icon indices of the zoom buttons.
    static const int32_t kZoomInIcon = 13;
    static const int32_t kZoomOutIcon = 14;

    explicit ContentMap(FadeState *fade);
    void setContent(const std::shared_ptr<PanZoomHandler> &handler, float width, float height, float originX,
                    float originY);
    void draw(const std::shared_ptr<__AbstractCanvas> &canvas) override;
    // Taken: a press or a tap on a button (a tap zooms by 0.4).
    bool hitTest(const ReaderEvent &event);
    // The frame for a canvas size, laid out when the size changes.
    void layout(int32_t width, int32_t height);

    bool visible = false;
    Button zoomInButton;
    Button zoomOutButton;

private:
    void drawContent(__AbstractCanvas &canvas);

    int32_t m_canvasWidth = 0;
    int32_t m_canvasHeight = 0;
    std::shared_ptr<PanZoomHandler> m_handler;
    float m_contentWidth = 0;
    float m_contentHeight = 0;
    float m_originX = 0;
    float m_originY = 0;
};

}  // namespace quor

#endif
