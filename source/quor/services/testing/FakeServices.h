// gmock fakes of every neighbour service, and a set that installs them together.
#ifndef QUOR_SERVICES_TESTING_FAKESERVICES_H
#define QUOR_SERVICES_TESTING_FAKESERVICES_H

#include <gmock/gmock.h>

#include "services/Canvas.h"
#include "services/DecorationTypes.h"
#include "services/Interaction.h"
#include "services/PdfDocument.h"
#include "services/Services.h"
#include "services/testing/FakePanZoom.h"

namespace quor {
namespace testing {

// Both methods return void, so without an action a call does nothing beyond being checked against
// the test's expectations.
class FakeSdkServices : public SdkServices {
public:
    FakeSdkServices();
    ~FakeSdkServices() override;
    MOCK_METHOD(void, startSdk, (), (override));
    MOCK_METHOD(void, stopSdk, (), (override));
};

// The constructor sets no default actions, so gmock's built-in ones answer: false, 0, null or an
// empty shared_ptr. They also leave output arguments as the caller passed them, so a test has to
// supply whatever the code under test goes on to read or dereference.
class FakeContainerServices : public ContainerServices {
public:
    FakeContainerServices();
    ~FakeContainerServices() override;
    // Null by default. Code that uses the new container needs an action that returns one.
    MOCK_METHOD(Container *, createLayoutContainer, (const RenderPropertyListPtr &, quorsdk::SymbolID), (override));
    MOCK_METHOD(void, markKnockout, (Container *), (override));
    MOCK_METHOD(int32_t, getLocalPageNumber, (const __LayoutState *), (override));
    MOCK_METHOD(int32_t, getLastParagraphMark, (const __LayoutState *), (override));
    // The default returns false and does not write the flag. To fill it, use SetArgPointee<2>
    // together with Return in a DoAll; argument indexes start at 0.
    MOCK_METHOD(bool, hasRegisteredContent, (const __LayoutState *, quorsdk::SymbolID, bool *), (override));
    MOCK_METHOD(const Settings *, getLayoutSettings, (const __LayoutState *), (override));
    MOCK_METHOD(quorsdk::IStringTable *, getLayoutStringTable, (const __LayoutState *), (override));
    // Returns 0 by default and not the float passed in. ReturnArg<2>() hands that argument back
    // where a test wants it unchanged.
    MOCK_METHOD(float, resolveLength, (const __RenderPropertyList &, const quorsdk::PropertyValue &, float),
                (override));
    MOCK_METHOD(bool, usesRenderImage, (Container &), (override));
    MOCK_METHOD(bool, isVirtualPanelView, (Container &), (override));
    MOCK_METHOD(bool, needsUpdate, (Container &, bool), (override));
    // The bool behind the pointer keeps its old value on the default, so a caller that reads it
    // must have set it first, or the test must fill it with SetArgPointee<1>.
    MOCK_METHOD(bool, needsRedraw, (Container &, bool *), (override));
    MOCK_METHOD(bool, revealPosition, (Container &, const quorsdk::Position &), (override));
    MOCK_METHOD(bool, isPageZoomed, (RenderDocPage &), (override));
    // Nothing ties this to endPanZoomDraw. A test that cares about the pairing or the order has to
    // expect both calls within one InSequence.
    MOCK_METHOD(void, beginPanZoomDraw, (RenderDocPage &, bool), (override));
    MOCK_METHOD(void, endPanZoomDraw, (RenderDocPage &), (override));
    MOCK_METHOD(std::shared_ptr<PageResource>, getPageResource, (RenderDocPage &), (override));
    // Returned by value, so the built-in answer is whatever QuorTransform's default constructor
    // makes. Give an explicit transform where coordinates are checked.
    MOCK_METHOD(QuorTransform, getPanZoomTransform, (Container &), (override));
    MOCK_METHOD(int32_t, recheckPendingResources, (RenderDocPage &), (override));
    MOCK_METHOD(void, drawDeferred, (RenderDocPage &, __AbstractCanvas *), (override));
    MOCK_METHOD(void, installDecorationRenderer, (DocRenderImpl *, __AbstractCanvas *), (override));
    MOCK_METHOD(void, drawDecorations, (RenderDocPage &, DrawContext &), (override));
    MOCK_METHOD(bool, isPdfImage, (Container &), (override));
    MOCK_METHOD(bool, stepImageQuality, (RenderDocPage &, DocRenderImpl *, bool), (override));
    MOCK_METHOD(bool, prepareImage, (RenderDocPage &, DocRenderImpl *, bool, bool), (override));
    MOCK_METHOD(void, updateImage, (RenderDocPage &, DocRenderImpl *, int32_t, bool), (override));
    // The last argument is an output, at index 5; the bool before it is an input. On the default
    // the call returns false and leaves the output alone.
    MOCK_METHOD(bool, drawImage, (RenderDocPage &, DocRenderImpl *, __AbstractCanvas &, int32_t, bool, bool *),
                (override));
    // The string is an output passed by reference, so it is filled with SetArgReferee<2> and not
    // with SetArgPointee.
    MOCK_METHOD(bool, getSmoothScrolling, (IDocument *, uint32_t, std::string &), (override));
};

// As with the containers fake, there are no default actions, so the registry and the content it
// creates are null until a test provides them.
class FakeContentServices : public ContentServices {
public:
    FakeContentServices();
    ~FakeContentServices() override;
    // Return(ptr) gives the same pointer on every call. Where each call needs a container of its
    // own, use a lambda that makes one.
    MOCK_METHOD(Container *, createContent, (ContentClass, const RenderPropertyListPtr &), (override));
    // A plain string given as the expected argument is compared by address, because the parameter
    // is a const char *. Wrap it in StrEq to compare the text.
    MOCK_METHOD(bool, openResourceBundle, (const char *), (override));
    MOCK_METHOD(void, createLibraryState, (), (override));
    MOCK_METHOD(void, destroyLibraryState, (), (override));
    // Return(registry) keeps a reference in the action, so the registry lives at least until the
    // expectation or the fake is gone. This matters in a test that checks when it is released.
    MOCK_METHOD(std::shared_ptr<ContainerRegistry>, createContainerRegistry, (Document &), (override));
    // The vector is left as passed on the default: a caller that starts with an empty one sees no
    // containers.
    MOCK_METHOD(void, attachAvailableContainers, (const std::shared_ptr<ContainerRegistry> &, std::vector<Container *> &),
                (override));
    MOCK_METHOD(void, refreshContainerRegistry, (const std::shared_ptr<ContainerRegistry> &), (override));
    MOCK_METHOD(void, dropRegistryGraphics, (const std::shared_ptr<ContainerRegistry> &), (override));
    MOCK_METHOD(void, updatePlugins, (DocRenderImpl *, RenderDocPage &, int32_t, int32_t), (override));
    MOCK_METHOD(void, reattachPlugins, (DocRenderImpl *, RenderDocPage &), (override));
};

// No text is shaped or measured here: by default lengths and advances are 0, fonts are null and a
// TextLayout passed in comes back unchanged. A test that needs real widths has to give the
// measuring methods actions.
class FakeFontServices : public FontServices {
public:
    FakeFontServices();
    ~FakeFontServices() override;
    MOCK_METHOD(int32_t, initialize, (), (override));
    MOCK_METHOD(void, shutdown, (), (override));
    MOCK_METHOD(int32_t, setDefaultFont, (const char *), (override));
    // The records are argument 0 here but argument 1 in removeGlobalFonts, so matchers cannot be
    // copied from one to the other.
    MOCK_METHOD(int32_t, addGlobalFonts, (const FontFamilyRecord *, int32_t), (override));
    MOCK_METHOD(int32_t, removeGlobalFonts, (int32_t, const FontFamilyRecord *), (override));
    MOCK_METHOD(int32_t, languageIndex, (const char *), (override));
    MOCK_METHOD(int32_t, scriptIndex, (const char *), (override));
    // The array of names is matched by address. To check the names themselves, read them in an
    // action, while the caller's array is still valid.
    MOCK_METHOD(int32_t, setFallbackFonts, (int32_t, int32_t, const char *const *, int32_t), (override));
    MOCK_METHOD(void, resetFallbackFonts, (), (override));
    // The int32_t output is at index 5 and is not written when the default returns false.
    MOCK_METHOD(bool, isFontAvailable, (const char *, int32_t, int32_t, int32_t, uint8_t, int32_t *), (override));
    MOCK_METHOD(void, initLigatureStateMachine, (), (override));
    MOCK_METHOD(void, destroyLigatureStateMachine, (), (override));
    MOCK_METHOD(void, initializeHyphenation, (), (override));
    MOCK_METHOD(void, destroyHyphenation, (), (override));
    MOCK_METHOD(void, buildScreenSizeCurves, (), (override));
    MOCK_METHOD(void, destroyScreenSizeCurves, (), (override));
    // Six arguments, so an expectation needs six matchers or none; leaving out the argument list
    // accepts any call.
    MOCK_METHOD(void, addDocumentFont,
                (const quorsdk::SharedPtr<quorsdk::__ISimpleIStream> &, quorsdk::IDigitalBook *, const char *, int32_t,
                 int32_t, int32_t),
                (override));
    MOCK_METHOD(void, removeDocumentFonts, (quorsdk::IDigitalBook *), (override));
    // Null by default, so code that hyphenates through the result needs an action here.
    MOCK_METHOD(Hyphenator *, createHyphenator, (const unsigned char *, int32_t, quorsdk::IStringTable *), (override));
    MOCK_METHOD(FontInstance *, getFontInstance, (const __RenderPropertyList &), (override));
    MOCK_METHOD(const LanguageOptions *, findLanguage, (const char *), (override));
    // The default returns false and leaves the TextContent untouched.
    MOCK_METHOD(bool, layoutParagraph, (__RenderParagraph &, TextContent &), (override));
    // Has two results: the returned float and the one behind the pointer at index 2. Setting only
    // the first leaves the caller's second value as it was.
    MOCK_METHOD(float, measureParagraph, (__RenderParagraph &, float, float *), (override));
    MOCK_METHOD(void, applyStyleRange, (TextLayout &, int32_t, int32_t, const RenderPropertyListPtr &), (override));
    MOCK_METHOD(void, finishRuns, (TextLayout &), (override));
    // On the default no run is split, so the layout keeps the runs and indexes it had before the
    // call.
    MOCK_METHOD(bool, splitRun, (TextLayout &, size_t, int32_t), (override));
    MOCK_METHOD(void, resolveScripts, (TextLayout &), (override));
    MOCK_METHOD(int32_t, transformCase, (TextLayout &, size_t, quorsdk::SymbolID), (override));
    // The index is passed by reference and stays put on the default. An action can move it with
    // SetArgReferee<1>.
    MOCK_METHOD(void, applySmallCaps, (TextLayout &, size_t &, quorsdk::SymbolID), (override));
    MOCK_METHOD(bool, resolveRunFeatures, (TextLayout &, size_t), (override));
    // The two counters at indexes 3 and 4 are references. The default leaves both at the caller's
    // values and maps nothing.
    MOCK_METHOD(void, mapGlyphs, (TextLayout &, size_t, bool, int32_t &, int32_t &), (override));
    // One of two overloads, told apart by the number of arguments: three here, five in the next.
    // An ON_CALL or EXPECT_CALL on this name must list its matchers, since the bare name is
    // ambiguous and does not compile.
    MOCK_METHOD(bool, findFallbackFamily, (TextLayout &, size_t, std::string &), (override));
    MOCK_METHOD(bool, findFallbackFamily, (TextLayout &, size_t, char32_t, std::string &, int32_t &), (override));
    // Kerning comes back through index 3 and the flag through index 4. For example,
    // DoAll(SetArgReferee<3>(-0.5f), SetArgReferee<4>(true), Return(true)) reports a pair moved by
    // -0.5.
    MOCK_METHOD(bool, getKerning, (FontInstance &, int32_t, int32_t, float &, bool &), (override));
    // The int32_t is a reference that an action may change as well as read. The default advance is
    // 0, so a width summed from it is 0 for any text.
    MOCK_METHOD(float, getCharAdvance, (FontInstance &, int32_t &, char32_t), (override));
    MOCK_METHOD(std::shared_ptr<__TextWrapper>, createTextWrapper, (), (override));
    // The action keeps only the pointer. A string literal is fine to return, but c_str() of a
    // local string must not outlive that string.
    MOCK_METHOD(const char *, chooseHyphenationDictionary, (int32_t, const char *), (override));
    MOCK_METHOD(void, preloadHyphenation, (const char *), (override));
    MOCK_METHOD(bool, isDocumentFontFamily, (const char *), (override));
    // Null by default; a test whose code dereferences the font has to return one that lives as
    // long as the code uses it.
    MOCK_METHOD(Font *, getFont, (const FontStyle &, const char *, const __RenderPropertyList *, bool), (override));
    MOCK_METHOD(int32_t, findFamilyId, (const char *), (override));
    MOCK_METHOD(const char *, getFamilyName, (int32_t), (override));
};

// Draws nothing and holds no buffers: creation methods return empty pointers by default, and the
// methods that free or flush do nothing. Expectations are what let a test see that they were
// called.
class FakeGraphicsServices : public GraphicsServices {
public:
    FakeGraphicsServices();
    ~FakeGraphicsServices() override;
    MOCK_METHOD(void, createOwnerObjectRegistry, (), (override));
    MOCK_METHOD(void, releaseAllOwnerObjects, (), (override));
    MOCK_METHOD(void, releaseOwnerObjects, (const void *), (override));
    // False by default, so code that asks first takes the path for other threads, even in a test
    // with a single thread.
    MOCK_METHOD(bool, isGLThread, (), (override));
    MOCK_METHOD(void, clearGLThreadRegistry, (), (override));
    MOCK_METHOD(void, flushGLResources, (), (override));
    MOCK_METHOD(void, freePixelScratchBuffer, (), (override));
    MOCK_METHOD(void, freeTileScratchBuffer, (), (override));
    MOCK_METHOD(void, freeBufferPool, (), (override));
    MOCK_METHOD(void, drawStandardIcon, (__AbstractCanvas &, int32_t, float, float), (override));
    MOCK_METHOD(void, emptyIconCache, (), (override));
    MOCK_METHOD(void, clearIconCache, (), (override));
    // Width and height are references at indexes 1 and 2. With the default answer of false they
    // are not set.
    MOCK_METHOD(bool, getStandardIconSize, (int32_t, float &, float &), (override));
    MOCK_METHOD(std::shared_ptr<IColorTheme>, createColorTheme, (int32_t), (override));
    // The canvas is shared: one given through Return is held by the action too, and so outlives
    // the caller's last reference.
    MOCK_METHOD(std::shared_ptr<__AbstractCanvas>, createCanvas, (const std::shared_ptr<AbstractGC> &, int32_t, int32_t),
                (override));
    MOCK_METHOD(std::shared_ptr<PdfDocument>, openPdfDocument, (const quorsdk::SharedPtr<quorsdk::__ISimpleIStream> &),
                (override));
    MOCK_METHOD(std::shared_ptr<__AbstractImage>, createImageFromBitmap,
                (const gfx::Bitmap &, float, float, const std::shared_ptr<CSourceResource> &), (override));
    // Returns nothing; its result goes into the ResampledCopy, which the default does not fill.
    // Five int32_t arguments follow each other, so matchers given in the wrong order still
    // compile.
    MOCK_METHOD(void, createResampledCopy,
                (ResampledCopy &, const uint8_t *, int32_t, int32_t, int32_t, int32_t, int32_t, bool), (override));
    MOCK_METHOD(bool, drawBorderLine,
                (__AbstractCanvas &, const PointF &, const PointF &, quorsdk::SymbolID, float, uint32_t, float),
                (override));
    MOCK_METHOD(std::shared_ptr<AbstractPath>, createPath, (), (override));
    // Returns 0 for any input on the default, so 7.9 gives 0 and not 7. Code that lays out by
    // rounded positions needs an action that does the rounding.
    MOCK_METHOD(float, floorWithTolerance, (float), (override));
    // Empty by default, and the bind and draw methods below return false, so a test of the
    // offscreen path has to set up all three.
    MOCK_METHOD(std::shared_ptr<OffscreenBuffer>, createOffscreenBuffer, (int32_t, int32_t, bool), (override));
    MOCK_METHOD(bool, bindOffscreenBuffer, (const std::shared_ptr<OffscreenBuffer> &, __AbstractCanvas &),
                (override));
    MOCK_METHOD(bool, drawOffscreenBuffer,
                (const std::shared_ptr<OffscreenBuffer> &, __AbstractCanvas &, float, float, float), (override));
    MOCK_METHOD(int32_t, drawQsh, (__AbstractCanvas &, QshObject &), (override));
};

// Nothing is loaded, cached or run on another thread by this fake. Requests are only matched
// against expectations, and results appear only where a test fills them in.
class FakeResourceServices : public ResourceServices {
public:
    FakeResourceServices();
    ~FakeResourceServices() override;
    MOCK_METHOD(void, createCacheManager, (), (override));
    MOCK_METHOD(void, setCacheLimits, (int64_t, int64_t), (override));
    MOCK_METHOD(void, releaseAllCaches, (), (override));
    MOCK_METHOD(void, destroyCacheManager, (), (override));
    // Takes a weak_ptr, so saving the argument with SaveArg does not keep the proxy alive; lock it
    // before use.
    MOCK_METHOD(void, addProxy, (const std::weak_ptr<Proxy> &), (override));
    MOCK_METHOD(std::shared_ptr<VariableQualityImage>, createImage, (quorsdk::SymbolID, double), (override));
    MOCK_METHOD(std::shared_ptr<VariableQualityImage>, createPageImage, (const std::weak_ptr<RenderDocPage> &),
                (override));
    // False by default even if the test calls from its own loader thread, because nothing here
    // compares threads.
    MOCK_METHOD(bool, isLoaderThread, (Preloader::AsyncLoader *), (override));
    MOCK_METHOD(void, layoutSection, (Preloader::AsyncLoader *, int32_t, int32_t), (override));
    MOCK_METHOD(void, layoutPages, (Preloader::AsyncLoader *, const std::shared_ptr<PageStateSet> &, int32_t),
                (override));
    MOCK_METHOD(void, requestRender, (VariableQualityImage &, Preloader::AsyncLoader *, int32_t, bool), (override));
    MOCK_METHOD(void, cancelQueuedWork, (Preloader::AsyncLoader *), (override));
    MOCK_METHOD(void, cancelViewWork, (Preloader::AsyncLoader *, DocRenderImpl *, bool), (override));
    MOCK_METHOD(void, setPreloaderGLContext, (Preloader::AsyncLoader *, bool, const std::shared_ptr<AbstractGC> &),
                (override));
    MOCK_METHOD(bool, isPreloaderRunning, (Preloader::AsyncLoader *), (override));
    MOCK_METHOD(void, markTexturesStale, (), (override));
    // The results go into the vector at index 1, which the default leaves alone. To deliver a
    // batch once, give it in a WillOnce and let later calls add nothing.
    MOCK_METHOD(void, takeResults, (Preloader::AsyncLoader *, std::vector<LoaderResult> &), (override));
    // The output vector is at index 3 here, not 1 as in takeResults.
    MOCK_METHOD(void, takeZoomStates, (Preloader::AsyncLoader *, DocRenderImpl *, int32_t, std::vector<LoaderZoomState> &),
                (override));
    MOCK_METHOD(void, layoutAndRenderState, (Preloader::AsyncLoader *, const PageLayoutRequest &), (override));
    MOCK_METHOD(void, performNow, (const PageLayoutRequest &), (override));
    // Null by default, and the mocks that take a loader accept that null. A test that checks which
    // loader is passed on has to return a pointer it can tell apart.
    MOCK_METHOD(Preloader::AsyncLoader *, createPreloader,
                (const quorsdk::SharedPtr<quorsdk::IDigitalBook> &, DocRenderImpl *), (override));
    MOCK_METHOD(void, startPreloader, (Preloader::AsyncLoader *), (override));
    MOCK_METHOD(void, stopPreloader, (Preloader::AsyncLoader *), (override));
    MOCK_METHOD(void, destroyPreloader, (Preloader::AsyncLoader *), (override));
    MOCK_METHOD(void, layoutPageFromStructure, (Preloader::AsyncLoader *, const PageLayoutRequest &), (override));
    // The built-in answer is a default-constructed shared_future, which has no shared state:
    // valid() is false, and waiting on it or calling get() is undefined behaviour. Code that waits
    // needs a future from a std::promise, with its value set before the wait or from another
    // thread.
    MOCK_METHOD(std::shared_future<Preloader::ResultStatusType>, renderPage,
                (Preloader::AsyncLoader *, const std::shared_ptr<RenderDocPage> &, int32_t,
                 const std::shared_ptr<PageRenderProxy> &),
                (override));
    // Both arguments are int64_t and may be negative, so matchers should name the sign as well as
    // the amount.
    MOCK_METHOD(void, adjustUsage, (int64_t, int64_t), (override));
    MOCK_METHOD(std::shared_ptr<AbstractImageProxy>, createImageProxy,
                (quorsdk::IDigitalBook *, quorsdk::SymbolID, int32_t, const ImageRequest &), (override));
    MOCK_METHOD(std::shared_ptr<VariableQualityImage>, createTiledImage, (quorsdk::SymbolID, const TiledImageSizes &),
                (override));
    MOCK_METHOD(std::shared_ptr<VariableQualityImage>, createVariableQualityImage,
                (const std::shared_ptr<AbstractImageProxy> &, bool), (override));
    // Null by default; a test of code that goes through the image cache has to return one.
    MOCK_METHOD(ImageCache *, getImageCache, (), (override));
};

// Layout is driven by the test: layoutNextPage and isLayoutComplete are separate mocks that know
// nothing of each other, so their answers have to be scripted to agree.
class FakePageServices : public PageServices {
public:
    FakePageServices();
    ~FakePageServices() override;
    MOCK_METHOD(std::shared_ptr<__RenderDocSection>, createRenderSection, (PageSetOwner &, int32_t), (override));
    MOCK_METHOD(int32_t, getSectionId, (__RenderDocSection &), (override));
    // The int32_t at index 2 is an output and stays as passed on the default, while the returned
    // id is 0.
    MOCK_METHOD(int32_t, findSectionId, (PageSetOwner &, const quorsdk::Position &, int32_t &), (override));
    MOCK_METHOD(std::shared_ptr<__LayoutState>, createLayoutState, (const std::shared_ptr<__RenderDocSection> &),
                (override));
    // Empty by default. A run of pages is scripted with one WillOnce for each page.
    MOCK_METHOD(std::shared_ptr<PageObjectBase>, layoutNextPage, (__LayoutState &), (override));
    // False by default, so code that loops until this is true would not end. For one more page,
    // use WillOnce(Return(false)) and then WillRepeatedly(Return(true)).
    MOCK_METHOD(bool, isLayoutComplete, (__LayoutState &), (override));
    MOCK_METHOD(std::shared_ptr<__AdaptiveLayoutState>, createStructureLayout,
                (const std::shared_ptr<__LayoutState> &, const std::shared_ptr<__RenderDocSection> &), (override));
    MOCK_METHOD(std::shared_ptr<RenderDocPage>, layoutPageFromStructure, (__AdaptiveLayoutState &), (override));
    MOCK_METHOD(bool, containsPosition, (RenderDocPage &, const quorsdk::Position &), (override));
    MOCK_METHOD(bool, isBlank, (RenderDocPage &), (override));
    MOCK_METHOD(void, setPageContext, (RenderDocPage &, const std::shared_ptr<uint8_t> &), (override));
    // Both arguments are pages of the same type. Match them with Ref(page), which compares
    // addresses, to tell which page is which.
    MOCK_METHOD(bool, transferZoom, (RenderDocPage &, RenderDocPage &), (override));
    MOCK_METHOD(bool, prepareContent, (RenderDocPage &, int32_t, bool, int32_t, int32_t), (override));
    MOCK_METHOD(void, preparePage, (RenderDocPage &, int32_t, int32_t, bool), (override));
    MOCK_METHOD(void, setContentActive, (RenderDocPage &, bool), (override));
    // Returns 0 by default. The canvas and the draw context are pointers, so a test can match
    // either one against null.
    MOCK_METHOD(int32_t, draw, (RenderDocPage &, __AbstractCanvas *, int32_t, DrawContext *), (override));
    MOCK_METHOD(bool, stepAnimations, (RenderDocPage &, const FrameInformation *), (override));
    MOCK_METHOD(bool, hasDecorationMap, (RenderDocPage &), (override));
    MOCK_METHOD(void, attachDecorations, (RenderDocPage &), (override));
    MOCK_METHOD(void, updateRenderImage, (RenderDocPage &), (override));
    MOCK_METHOD(std::shared_ptr<VariableQualityImage>, getRenderImage, (RenderDocPage &), (override));
    MOCK_METHOD(Container *, getAdjacentZoomContainer, (RenderDocPage &, Container *, bool), (override));
    // The int32_t pointer at index 3 is not written by default, and the PageStateSet at index 4 is
    // not changed.
    MOCK_METHOD(void, performAction, (RenderDocPage &, const quorsdk::PropertyValue &, int32_t, int32_t *, PageStateSet &),
                (override));
    MOCK_METHOD(void, createPanelPage, (RenderDocPage &, int32_t *, bool, PageStateSet &), (override));
};

// Hands out real, empty decoration type tables and empty decoration maps unless a test says
// otherwise. Pan and zoom runs go to panZoom, and events to the handler's own gestures.
class FakeInteractionServices : public InteractionServices {
public:
    // Installs the default actions in the constructor, so they are in place before a test can add
    // its own, and the test's later ones win.
    FakeInteractionServices();
    ~FakeInteractionServices() override;
    MOCK_METHOD(std::shared_ptr<DecorationTypeTable>, createDecorationTypeTable, (), (override));
    // Has no default action, unlike the table and the map: the handler is an empty pointer until a
    // test supplies one.
    MOCK_METHOD(std::shared_ptr<SelectionHandler>, createSelectionHandler, (DocRenderImpl *, double, bool), (override));
    MOCK_METHOD(std::shared_ptr<SelectionGestureHandler>, createSelectionGestureHandler,
                (double, const std::shared_ptr<SelectionHandler> &, int32_t), (override));
    MOCK_METHOD(std::shared_ptr<AnnotationUI>, createAnnotationUI, (Document &), (override));
    MOCK_METHOD(void, registerDecorationListener, (Document &, const std::shared_ptr<AnnotationUI> &), (override));
    MOCK_METHOD(void, recordFrame, (DocRenderImpl *, int64_t, __AbstractCanvas *), (override));
    MOCK_METHOD(std::shared_ptr<DecorationInfoMap>, buildDecorationMap,
                (RenderDocPage &, const quorsdk::Position &, const quorsdk::Position &), (override));
    MOCK_METHOD(std::shared_ptr<DecorationRender>, createDecorationRender,
                (const std::shared_ptr<__RenderDocSection> &), (override));
    MOCK_METHOD(void, startPanZoom, (PanZoomHandler &, double, double, double, int32_t), (override));
    MOCK_METHOD(void, slidePanZoom, (PanZoomHandler &, double, const PanZoomSnap &), (override));
    MOCK_METHOD(void, snapPanZoom, (PanZoomHandler &, const PanZoomSnap &), (override));
    // The default passes on panZoom's answer: true up to and including the step that ends a run,
    // false when the handler has none.
    MOCK_METHOD(bool, stepPanZoom, (PanZoomHandler &, int64_t), (override));
    MOCK_METHOD(HitResult, handlePanZoomEvent, (PanZoomHandler &, const HitRequest &, float, float), (override));

    // Public so that a test can read calls() and isRunning(), or step a run directly without a
    // mocked call. A test that gives one of the pan and zoom methods its own action bypasses this
    // object, and the request is then not logged here.
    PanZoomAnimations panZoom;
};

// One fake of each kind (nice or strict per the template), installed while it lives.
template <template <class> class Mode = ::testing::NiceMock>
struct FakeServiceSet {
    // The fakes come before the installer because members are constructed in the order they are
    // declared: set() takes their addresses, and each fake has to exist by the time it is
    // installed.
    Mode<FakeSdkServices> sdk;
    Mode<FakeContainerServices> containers;
    Mode<FakeContentServices> content;
    Mode<FakeFontServices> fonts;
    Mode<FakeGraphicsServices> graphics;
    Mode<FakeResourceServices> resources;
    Mode<FakeInteractionServices> interaction;
    Mode<FakePageServices> pages;
    // Last on purpose. Members are destroyed in reverse order, so the installer goes first and the
    // fakes are still alive while it does. Moving it up would leave installed pointers to fakes
    // already destroyed.
    ScopedServices installer{set()};

private:
    // Fills in plain pointers to this object's own members, so the Services value must not be used
    // after the set is gone. A new kind of service needs its fake as a member above and an
    // assignment here.
    Services set()
    {
        Services s;
        s.sdk = &sdk;
        s.containers = &containers;
        s.content = &content;
        s.fonts = &fonts;
        s.graphics = &graphics;
        s.resources = &resources;
        s.interaction = &interaction;
        s.pages = &pages;
        return s;
    }
};

}  // namespace testing
}  // namespace quor

// Compiled once, in FakeServices.cpp: a test including this header does not instantiate every
// mocked method again (each is a template instance of its own signature).
#define QUOR_FAKE_SERVICES(X)                                                                                    \
    X(FakeSdkServices) X(FakeContainerServices) X(FakeContentServices) X(FakeFontServices) X(FakeGraphicsServices) \
        X(FakeResourceServices) X(FakePageServices) X(FakeInteractionServices)
// Undefined again right after use, so that FakeServices.cpp can define the same name for the
// instantiations. QUOR_FAKE_SERVICES stays defined, because that file expands the list too.
#define QUOR_FAKE_MODES(T)                                                                                       \
    extern template class ::testing::NiceMock<quor::testing::T>;                                                \
    extern template class ::testing::StrictMock<quor::testing::T>;
// A fake left out of the list would still compile, but its nice and strict forms would then be
// instantiated in every test that uses them.
QUOR_FAKE_SERVICES(QUOR_FAKE_MODES)
#undef QUOR_FAKE_MODES
extern template struct quor::testing::FakeServiceSet<::testing::NiceMock>;
// Covers just these two modes. A set with another wrapper, such as NaggyMock, is instantiated in
// the test that names it.
extern template struct quor::testing::FakeServiceSet<::testing::StrictMock>;

#endif
