// Component viewers: document views that open over the page on screen and show one
// component of the book (an image or a table), or one image, fitted to the screen with pan
// and zoom, a bar with back and close buttons, and an overview map. A viewer shares the
// state of the view it was opened from; that view forwards its frames and events to it and
// deletes it once it reports that it closed. Viewers fade in when they open and out when
// they close.
#ifndef QUOR_RENDER_STRUCTURE_COMPONENTRENDER_H
#define QUOR_RENDER_STRUCTURE_COMPONENTRENDER_H

#include <cstdint>
#include <memory>
#include <string>

#include "IStructure.h"
#include "interaction/Animation.h"
#include "interaction/FadeState.h"
#include "render/structure/ComponentViewerFactory.h"
#include "render/structure/DocRenderImpl.h"
#include "render/structure/ViewerElements.h"

namespace quorsdk {
class IComponent;
}

namespace quor {

class AbstractImageProxy;
class OffscreenBuffer;
class PanZoomHandler;
class RenderDocPage;
class __LayoutState;

// The viewer states getViewerState answers.
enum ViewerState : int32_t {
    kViewerOpen = 0,
    kViewerClosingBack = 1,
    kViewerClosedBack = 2,
    kViewerClosingClose = 3,
    kViewerClosedClose = 4,
};

// The zoom limits of a viewer's content: content size (cw, ch), the area it is fitted into
// (vw, vh), the size the page offers its children (pw, ph) and the width of the content's
// source on the page. Not valid when a size is not positive or a limit is not finite.
struct ViewerZoomLimits {
    bool valid = false;
    double fit = 0;
    double initial = 0;
    double minimum = 0;
    double maximum = 0;
};
ViewerZoomLimits computeViewerZoomLimits(double cw, double ch, double vw, double vh, double pw, double ph,
                                         double sourceWidth);

class ComponentRender : public DocRenderImpl {
public:
    // The open fade and the close fade last this long (microseconds).
    static const int64_t kOpenCloseMicros = 250000;

    // resource: the page resource the viewer was opened with (may be empty); nested: opened
    // from within another viewer.
    ComponentRender(const std::shared_ptr<ViewState> &state,
                    const quorsdk::SharedPtr<quorsdk::IReadingOrder> &readingOrder, int32_t componentId,
                    const quorsdk::SharedPtr<quorsdk::IComponent> &component, const PageResourcePtr &resource,
                    bool nested);
    ~ComponentRender() override;

    // The view's operations.
    ResultCode update(int64_t elapsedMicroseconds) override;
    ResultCode render(int32_t drawParameters, const Rectangle &target, const Rectangle &clip) override;
    ResultCode setSettings(const Settings &settings) override;
    bool isOverlayViewer() override;
    std::shared_ptr<__RenderDocSection> getSection(int32_t sectionId, bool create) override;
    int32_t getNextSectionId(int32_t sectionId) override;
    int32_t getPreviousSectionId(int32_t sectionId) override;
    int32_t getSectionCount() override;
    int32_t getFirstSectionId() override;
    int32_t getLastSectionId() override;
    int32_t getSectionIdAt(int32_t index) override;
    int32_t getSectionIndex(int32_t sectionId) override;
    void setViewerResource(const PageResourcePtr &resource) override;
    bool handleReaderEvent(const ReaderEvent &event) override;
    void idleTick(const DocumentPage &page, int64_t elapsed, bool redrawPending, bool renderComplete) override;

    // The view's own render, then the bar.
    virtual ResultCode renderContent(int32_t drawParameters, const Rectangle &target, const Rectangle &clip);
    // The laid-out content page for the viewer's section and its content size; false when
    // none can be made.
    virtual bool createContentPage(std::shared_ptr<RenderDocPage> &page, float &width, float &height) = 0;
    // The content's root structure; empty when the component cannot be read.
    virtual quorsdk::SharedPtr<quorsdk::IStructure> createContent() = 0;
    // The area the content container is fitted into.
    virtual void getViewport(Container &content, float &width, float &height);

    // Lays the content out into the viewer's single section and shows it; false when there
    // is nothing to show.
    bool buildContent();

    int32_t getComponentId() const { return m_componentId; }
    int32_t getViewerSectionId() const { return m_sectionId; }
    const quorsdk::SharedPtr<quorsdk::IComponent> &getComponent() const { return m_component; }
    bool isNested() const { return m_nested; }
    FadeState &getFadeState() { return m_fade; }
    ComponentViewerBar &getBar() { return m_bar; }
    const std::shared_ptr<FixedDurationAnimation<float>> &getOpenCloseAnimation() const { return m_animation; }

protected:
    // Starts the close fade; the state becomes closing (back or close).
    void startClosing(int32_t state);
    // The book's object factory's new structure; empty without a factory.
    quorsdk::SharedPtr<quorsdk::IStructure> newStructure();
    const std::shared_ptr<__RenderDocSection> &getViewerSection() const { return m_section; }
    const std::shared_ptr<__LayoutState> &getLayoutState() const { return m_layoutState; }

    int32_t m_componentId;
    quorsdk::SharedPtr<quorsdk::IComponent> m_component;
    int32_t m_sectionId = 0;
    PageResourcePtr m_resource;
    FadeState m_fade;
    std::shared_ptr<OffscreenBuffer> m_buffer;
    int32_t m_bufferWidth = 0;
    int32_t m_bufferHeight = 0;
    bool m_nested;
    ComponentViewerBar m_bar;
    std::shared_ptr<FixedDurationAnimation<float>> m_animation;
    std::shared_ptr<__RenderDocSection> m_section;
    std::shared_ptr<__LayoutState> m_layoutState;
    // openViewer went to the handlers; closeViewer follows at destruction.
    bool m_announced = false;
};

// A viewer whose content pans and zooms, with the overview map beside the bar.
class MapComponentRender : public ComponentRender {
public:
    MapComponentRender(const std::shared_ptr<ViewState> &state,
                       const quorsdk::SharedPtr<quorsdk::IReadingOrder> &readingOrder, int32_t componentId,
                       const quorsdk::SharedPtr<quorsdk::IComponent> &component, const PageResourcePtr &resource,
                       bool nested, const Rectangle *sourceRect);
    ~MapComponentRender() override;

    bool handleReaderEvent(const ReaderEvent &event) override;
    ResultCode renderContent(int32_t drawParameters, const Rectangle &target, const Rectangle &clip) override;
    bool createContentPage(std::shared_ptr<RenderDocPage> &page, float &width, float &height) override;
    // The root structure the viewer lays out, made through the book's object factory; empty
    // when the component cannot be read.
    virtual quorsdk::SharedPtr<quorsdk::IStructure> createRootStructure() = 0;

    double getInitialZoom() const { return m_initialZoom; }
    const std::shared_ptr<PanZoomHandler> &getPanZoomHandler() const { return m_handler; }
    const Rectangle &getSourceRect() const { return m_sourceRect; }
    ContentMap &getContentMap() { return m_map; }

protected:
    // The structure laid out into a new content page of the viewer's section; the content
    // container is the page's last child. Empty when nothing was laid out.
    virtual std::shared_ptr<RenderDocPage> layoutContentPage(const quorsdk::SharedPtr<quorsdk::IStructure> &structure);

    ContentMap m_map;
    std::shared_ptr<PanZoomHandler> m_handler;
    Rectangle m_sourceRect;
    PointF m_panOffset;
    float m_contentWidth = 0;
    float m_contentHeight = 0;
    double m_initialZoom = 1.0;
};

// A component of type image: a container that fits the width, styled "image.content".
class ImageComponentRender : public MapComponentRender {
public:
    using MapComponentRender::MapComponentRender;
    quorsdk::SharedPtr<quorsdk::IStructure> createContent() override;
    quorsdk::SharedPtr<quorsdk::IStructure> createRootStructure() override;
};

// A component of type table: a scale-to-fit container at the component's width, styled
// "table.content".
class TableComponentRender : public MapComponentRender {
public:
    using MapComponentRender::MapComponentRender;
    quorsdk::SharedPtr<quorsdk::IStructure> createContent() override;
    quorsdk::SharedPtr<quorsdk::IStructure> createRootStructure() override;
};

// One image content of the page, by its resource name and content id; the image is asked
// of the cache at once so that it loads before the viewer is first drawn.
class ImageViewerRender : public MapComponentRender {
public:
    ImageViewerRender(const std::shared_ptr<ViewState> &state,
                      const quorsdk::SharedPtr<quorsdk::IReadingOrder> &readingOrder, const char *resourceName,
                      int32_t contentId, const Rectangle *startRect);
    ~ImageViewerRender() override;

    quorsdk::SharedPtr<quorsdk::IStructure> createContent() override;
    quorsdk::SharedPtr<quorsdk::IStructure> createRootStructure() override;
    // The start rectangle's size when it has one, else the content's extents.
    void getViewport(Container &content, float &width, float &height) override;

    quorsdk::SymbolID getResourceName() const { return m_resourceName; }
    int32_t getContentId() const { return m_contentId; }
    // The cache key of the viewer's image: the content id with bit 31 set.
    static uint64_t imageCacheKey(int32_t contentId);

private:
    quorsdk::SymbolID m_resourceName = 0;
    int32_t m_contentId;
    std::shared_ptr<AbstractImageProxy> m_image;
};

// A point read from two values of an element: unset gives 0, a number is read as a float,
// anything else as an integer.
PointF getImageOffset(const quorsdk::PropertyValue &x, const quorsdk::PropertyValue &y);

// The viewer for the component (by its `type`: image or table), its content built; null
// for any other type, a component that cannot be read or content that cannot be shown.
DocRenderImpl *createComponentRender(int32_t componentId, const Rectangle *sourceRect, bool nested,
                                     const std::shared_ptr<ViewState> &state, const PageResourcePtr &resource,
                                     const quorsdk::SharedPtr<quorsdk::IReadingOrder> &readingOrder);
// The image viewer, its content built; null when there is nothing to show.
DocRenderImpl *createImageViewer(int32_t contentId, const char *resourceName, const Rectangle *startRect,
                                 const std::shared_ptr<ViewState> &state,
                                 const quorsdk::SharedPtr<quorsdk::IReadingOrder> &readingOrder);

}  // namespace quor

#endif
