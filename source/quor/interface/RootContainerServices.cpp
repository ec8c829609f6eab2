// The layout containers in the composition root.
#include <algorithm>
#include <climits>
#include <string>
#include <vector>

#include "interface/Composition.h"
#include "render/container/Container.h"
#include "render/container/FlexContainer.h"
#include "render/container/ImageContent.h"
#include "render/container/PanZoomHandler.h"
#include "render/container/LayoutState.h"
#include "render/container/PageDecorations.h"
#include "render/container/RenderDocPage.h"
#include "render/resource/AbstractImageLoader.h"
#include "render/structure/AdaptiveLayoutState.h"
#include "render/structure/DocRenderImpl.h"
#include "render/structure/DrawContext.h"
#include "graphics/OpenGLGraphics.h"
#include "services/Canvas.h"
#include "services/PageEvents.h"
#include "interface/Document.h"
#include "BookContent.h"
#include "SectionMetadata.h"

namespace quor {
namespace {

// Connects the container service interface to the concrete page, layout state and image loader
// classes. Arguments arrive as base types or nullable pointers, so the methods first narrow or
// test them, then forward; where that fails they answer a neutral value or ask the default
// services through base(). The class has no fields, which lets one shared instance serve all
// callers.
class RootContainerServices : public ContainerServices {
public:
    Container *createLayoutContainer(const RenderPropertyListPtr &node, quorsdk::SymbolID layout) override
    {
        // The argument is only the fallback: a layout symbol on the node replaces it, while a null
        // node or a value that is not a symbol leaves it in force.
        quorsdk::SymbolID kind = layout;
        if (node) {
            quorsdk::PropertyValue value = node->getProperty(quorsdk::kSym_layout);
            if (value.isSymbol()) kind = static_cast<quorsdk::SymbolID>(value.getPayload());
        }
        // The qualification is needed because this method hides the namespace function of the same
        // name, which takes its arguments in the other order.
        return quor::createLayoutContainer(kind, node);
    }
    void markKnockout(Container *container) override
    {
        if (container) container->setFlag(Container::kKnockout, true);
    }
    // The render conditions read the paginator behind the layout state: its page count and
    // its story flows; settings and strings come from the state's view and document.
    int32_t getLocalPageNumber(const __LayoutState *state) override
    {
        std::shared_ptr<__AdaptiveLayoutState> paginator = state ? state->getPaginator() : nullptr;
        return paginator ? paginator->getPageCount() : base().getLocalPageNumber(state);
    }
    int32_t getLastParagraphMark(const __LayoutState *state) override
    {
        return state ? state->getLastParagraphMark() : base().getLastParagraphMark(state);
    }
    bool hasRegisteredContent(const __LayoutState *state, quorsdk::SymbolID symbol, bool *atEnd) override
    {
        std::shared_ptr<__AdaptiveLayoutState> paginator = state ? state->getPaginator() : nullptr;
        if (!paginator) return base().hasRegisteredContent(state, symbol, atEnd);
        // Flows are keyed by the symbol's numeric value. A key that is present but holds a null
        // flow counts as not registered.
        auto found = paginator->storyFlows().find(static_cast<FlowKey>(symbol));
        const bool registered = found != paginator->storyFlows().end() && found->second;
        // An unregistered flow reports itself as at its end. The test of registered must stay
        // first, since it keeps the end iterator or a null flow from being dereferenced.
        if (atEnd) *atEnd = !registered || found->second->isAtEnd();
        return registered;
    }
    const Settings *getLayoutSettings(const __LayoutState *state) override
    {
        // The result is a plain pointer that shares no ownership, so the settings must be kept
        // alive elsewhere while the caller uses it.
        return state && state->getSettings() ? state->getSettings().get() : base().getLayoutSettings(state);
    }
    quorsdk::IStringTable *getLayoutStringTable(const __LayoutState *state) override
    {
        quorsdk::IDigitalBook *book = nullptr;
        // The document's book takes precedence; the state's own book is consulted only when there
        // is no document or the document has none. Only if both are missing do the defaults
        // answer.
        if (state && state->getDocument()) book = state->getDocument()->getBook();
        if (!book && state) book = state->getBook().get();
        return book ? book->getStringTable() : base().getLayoutStringTable(state);
    }
    float resolveLength(const __RenderPropertyList &node, const quorsdk::PropertyValue &value, float reference) override
    {
        // The resolver reads the node's metrics, which it caches.
        return resolveLengthValue(value, LengthReference(const_cast<__RenderPropertyList *>(&node), reference));
    }
    bool usesRenderImage(Container &page) override
    {
        RenderDocPage *docPage = dynamic_cast<RenderDocPage *>(&page);
        return docPage && docPage->hasRenderImage();
    }
    // From the section's metadata in the book's content.
    bool getSmoothScrolling(IDocument *document, uint32_t sectionKey, std::string &out) override
    {
        // The metadata is asked of the concrete BookContent, so a null document or content of
        // another class ends in false.
        quorsdk::BookContent *content = document ? dynamic_cast<quorsdk::BookContent *>(document->getBookContent()) : nullptr;
        quorsdk::SharedPtr<quorsdk::ISectionMetadata> metadata;
        // A zero code is not enough, the metadata must also have been filled in. On this and the
        // next failing return out keeps its former value, so callers must go by the result.
        if (!content || content->getSectionMetadata(static_cast<quorsdk::SymbolID>(sectionKey), metadata) != 0 ||
            !metadata)
            return false;
        quorsdk::ImmutableString words;
        if (metadata->getSmoothScrolling(words) != 0 || !words.c_str()) return false;
        out = words.c_str();
        return true;
    }
    bool isVirtualPanelView(Container &page) override
    {
        RenderDocPage *docPage = dynamic_cast<RenderDocPage *>(&page);
        return docPage && docPage->isVirtualPanelView();
    }
    bool needsUpdate(Container &page, bool gl) override
    {
        RenderDocPage *docPage = dynamic_cast<RenderDocPage *>(&page);
        // A RenderDocPage decides without the gl flag; the flag reaches only the default answer
        // for other containers.
        return docPage ? docPage->needsUpdate() : base().needsUpdate(page, gl);
    }
    bool needsRedraw(Container &page, bool *dirty) override
    {
        RenderDocPage *docPage = dynamic_cast<RenderDocPage *>(&page);
        return docPage ? docPage->needsRedraw(dirty) : base().needsRedraw(page, dirty);
    }
    bool revealPosition(Container &page, const quorsdk::Position &position) override
    {
        RenderDocPage *docPage = dynamic_cast<RenderDocPage *>(&page);
        return docPage && docPage->revealPosition(position);
    }
    bool isPageZoomed(RenderDocPage &page) override { return page.hasZoomedHandler(); }
    void beginPanZoomDraw(RenderDocPage &page, bool takeTargetState) override
    {
        // Pairs with endPanZoomDraw, which looks the container up again instead of remembering it,
        // so the page's pan-zoom container and its handler should stay the same between the two
        // calls. A page without either makes both calls do nothing.
        Container *holder = page.findPanZoomContainer();
        if (!holder || !holder->getPanZoomHandler()) return;
        holder->getPanZoomHandler()->beginSnapshot(takeTargetState);
    }
    void endPanZoomDraw(RenderDocPage &page) override
    {
        Container *holder = page.findPanZoomContainer();
        if (holder && holder->getPanZoomHandler()) holder->getPanZoomHandler()->endSnapshot();
    }
    // The same resource the page's events hand a component viewer.
    std::shared_ptr<PageResource> getPageResource(RenderDocPage &page) override
    {
        return rootPageEventServices().getPageResource(page);
    }
    QuorTransform getPanZoomTransform(Container &page) override
    {
        Container *holder = page.findPanZoomContainer();
        // Without a handler the caller gets a default-constructed transform, so it needs no
        // separate case for pages that have no pan-zoom container.
        if (!holder || !holder->getPanZoomHandler()) return QuorTransform();
        return panZoomViewTransform(*holder->getPanZoomHandler());
    }
    // The containers the page's layout found missing: those the book has now are dropped
    // (refreshing the page's image), the rest counted.
    int32_t recheckPendingResources(RenderDocPage &page) override
    {
        std::vector<std::string> missing;
        page.listMissingContainers(missing);
        // The size is capped before it is narrowed: 3 missing containers give 3, while a size
        // above INT32_MAX gives INT32_MAX instead of a wrapped, possibly negative count. The
        // explicit size_t lets min compare the two different types.
        return static_cast<int32_t>(std::min<size_t>(missing.size(), INT32_MAX));
    }
    // While it waits, the page's tree is drawn as it is instead of its image, so what has
    // arrived shows and the image is made once nothing is missing.
    void drawDeferred(RenderDocPage &page, __AbstractCanvas *canvas) override
    {
        if (!canvas) return;
        DocRenderImpl *view = page.getDocRender();
        // A missing view or document only turns graphical highlights off; the tree is still drawn.
        // The context lives on the stack, so nothing drawn may keep its address after this call.
        Document *document = view ? view->getDocument() : nullptr;
        DrawContext context(canvas, document && document->supportsGraphicalHighlights());
        page.draw(&context, 0, page.getPageRect());
    }
    // Kept as the default: a page's own draw lays its decorations over it, so a view has no
    // renderer to install.
    void installDecorationRenderer(DocRenderImpl *view, __AbstractCanvas *canvas) override
    {
        base().installDecorationRenderer(view, canvas);
    }
    void drawDecorations(RenderDocPage &page, DrawContext &context) override
    {
        drawPageDecorations(page, context);
    }
    bool isPdfImage(Container &content) override
    {
        ImageContent *image = dynamic_cast<ImageContent *>(&content);
        return image && image->isPdf();
    }
    // The page's render image through the view's loader.
    bool stepImageQuality(RenderDocPage &page, DocRenderImpl *view, bool gl) override
    {
        // The local shared pointer keeps the loader alive for the length of the call, and a page
        // without one answers false.
        std::shared_ptr<AbstractImageLoader> image = renderImage(page);
        return image && image->poll(loaderOf(view), gl);
    }
    // Paused, nothing missing is asked for.
    bool prepareImage(RenderDocPage &page, DocRenderImpl *view, bool paused, bool gl) override
    {
        std::shared_ptr<AbstractImageLoader> image = renderImage(page);
        // The flag changes sense on the way: paused true is passed as false in the last argument,
        // which is the one that permits requests.
        return image && image->prepare(loaderOf(view), false, gl, !paused);
    }
    void updateImage(RenderDocPage &page, DocRenderImpl *view, int32_t quality, bool gl) override
    {
        if (std::shared_ptr<AbstractImageLoader> image = renderImage(page)) image->setQuality(loaderOf(view), quality, gl);
    }
    // A texture when the image has one on a GL canvas, else the image. A draw with a
    // non-zero pass waits for an image not made yet; the others draw what is there.
    bool drawImage(RenderDocPage &page, DocRenderImpl *view, __AbstractCanvas &canvas, int32_t drawParameters, bool gl,
                   bool *moreSteps) override
    {
        std::shared_ptr<AbstractImageLoader> image = renderImage(page);
        // Cleared before the first return, so a caller never reads a stale value when the page has
        // no image.
        if (moreSteps) *moreSteps = false;
        if (!image) return false;
        Preloader::AsyncLoader *loader = loaderOf(view);
        const bool wait = drawParameters != 0;
        bool drawn = false;
        // The gl flag alone does not select the texture path: the canvas must also be a
        // TextureCanvas, otherwise the pointer stays null and the image path below is taken.
        TextureCanvas *textures = gl ? dynamic_cast<TextureCanvas *>(&canvas) : nullptr;
        if (textures) {
            if (std::shared_ptr<Texture> texture = image->getTexture(loader, wait)) {
                texture->draw(*textures, 0, 0);
                drawn = true;
            }
        }
        // Also reached on a GL canvas when no texture came back, so the picture serves as the
        // fallback there. The same wait value applies to both requests.
        if (!drawn) {
            if (std::shared_ptr<__AbstractImage> picture = image->getImage(loader, wait)) {
                // Qualified because the member drawImage hides the namespace function that paints
                // a picture at a scale.
                quor::drawImage(*picture, canvas, 0, 0, 1.0f, drawParameters);
                drawn = true;
            }
        }
        // Asked after the drawing attempts, so it describes the image as they left it. It is
        // independent of the result: false with moreSteps true means nothing was drawn yet but
        // stages remain.
        if (moreSteps) *moreSteps = image->hasPendingStage();
        return drawn;
    }

private:
    // The default table's containers entry is dereferenced without a test, so it must be set
    // before a fallback is used.
    static ContainerServices &base() { return *defaultServices().containers; }
    static std::shared_ptr<AbstractImageLoader> renderImage(RenderDocPage &page)
    {
        // Null both when the page has no render image and when the image is of another class; the
        // callers treat the two alike.
        return std::dynamic_pointer_cast<AbstractImageLoader>(services().pages->getRenderImage(page));
    }
    // A null view yields a null loader, which the image methods then receive as it is.
    static Preloader::AsyncLoader *loaderOf(DocRenderImpl *view) { return view ? view->getPreloader() : nullptr; }
};

}  // namespace

ContainerServices &rootContainerServices()
{
    // Built on the first call, with initialisation that the language makes thread-safe, and kept
    // until the process ends, so the reference may be stored.
    static RootContainerServices root;
    return root;
}

}  // namespace quor
