// Process-wide start and stop of the renderer, documents, fonts and memory warnings.
#include <atomic>
#include <cstring>
#include <memory>
#include <mutex>

#include "Mutex.h"
#include "interface/Composition.h"
#include "interface/Document.h"
#include "interface/QuorException.h"
#include "interface/Quor.h"
#include "render/container/ContentFactoryTable.h"
#include "render/structure/ComponentViewerFactory.h"
#include "render/structure/DocRenderImpl.h"
#include "render/structure/RenderConditions.h"
#include "render/text/LineDrawing.h"
#include "services/Services.h"

namespace quor {
namespace {

// The initialisation steps with something to undo, by bit. A step counts as started once
// it is entered, so the tear-down of a step that threw half-way still runs (each one
// frees only what exists).
enum Step : unsigned {
    kSdk = 1u << 0,
    kContentFactories = 1u << 1,
    kCacheManager = 1u << 2,
    kOwnerObjects = 1u << 3,
    kFontSystem = 1u << 4,
    kLigatures = 1u << 5,
    kLibraryState = 1u << 6,
    kHyphenation = 1u << 7,
    kSizeCurves = 1u << 8,
};

// Present while the library is initialised; it keeps the composition root installed.
struct Marker {
    // Bits of Step for the steps entered so far. initializeLibrary sets a bit before it makes the
    // step's call, and undo clears it once the release has returned.
    unsigned started = 0;
    // Owns the composition root, so deleting the marker is what ends it; shutdown therefore
    // deletes the marker last.
    std::unique_ptr<ScopedServices> root;
    // The root's component viewers were installed (no factory was installed before).
    bool viewersInstalled = false;
    // The root's line-drawing sources were installed (none was installed before).
    bool highlightsInstalled = false;
    // The root's visited-link source was installed because there was none; shutdown takes it out
    // only when this is set.
    bool visitedLinksInstalled = false;
};

// A local static is constructed on first use, so the lock exists even for a call made during
// another file's static initialisation.
quorsdk::Mutex &libraryLock()
{
    static quorsdk::Mutex lock;
    return lock;
}

// Non-null from the start of initialize until shutdown, also when a step threw in between. A
// second initialize then answers kResultAlreadyDone until shutdown has run.
Marker *g_marker = nullptr;                // under the library lock
std::atomic<bool> g_initialized{false};    // read without the lock

// Runs the steps in order and lets an exception through, leaving in the marker the bits of the
// steps reached. If the font system throws, started holds the first five bits, 0x1F, and
// shutdownLibrary skips the ligature, library state, hyphenation and size curve releases.
void initializeLibrary(const LibraryConfig &config, Marker &marker)
{
    const Services &s = services();
    marker.started |= kSdk;
    s.sdk->startSdk();
    marker.started |= kContentFactories;
    registerContentFactories();
    marker.started |= kCacheManager;
    s.resources->createCacheManager();
    s.resources->setCacheLimits(config.cacheBytes, config.cacheBytes);
    marker.started |= kOwnerObjects;
    s.graphics->createOwnerObjectRegistry();
    // This call and the next have no bit of their own: shutdownLibrary has no release for them,
    // and they run again at the next start.
    registerRenderConditions();
    DocRenderImpl::installFactory();
    marker.started |= kFontSystem;
    s.fonts->initialize();
    marker.started |= kLigatures;
    s.fonts->initLigatureStateMachine();
    marker.started |= kLibraryState;
    s.content->createLibraryState();
    std::string bundle = readTextField(config.bundlePath);
    // An empty path means no bundle. The answer is not looked at, so a bundle that cannot be
    // opened does not stop the start; loadResourceBundle is the call that reports it.
    if (!bundle.empty()) s.content->openResourceBundle(bundle.c_str());
    marker.started |= kHyphenation;
    s.fonts->initializeHyphenation();
    marker.started |= kSizeCurves;
    s.fonts->buildScreenSizeCurves();
}

// Runs the tear-down of a started step and forgets it.
template <class Release>
void undo(Marker &marker, Step step, Release release)
{
    if (!(marker.started & step)) return;
    release();
    marker.started &= ~step;
}

// The order is not simply the reverse of the start: hyphenation and ligatures go before the font
// system, while the size curves wait until after the caches. The SDK was started first and stops
// last.
void shutdownLibrary(Marker &marker)
{
    const Services &s = services();
    undo(marker, kHyphenation, [&] { s.fonts->destroyHyphenation(); });
    undo(marker, kLigatures, [&] { s.fonts->destroyLigatureStateMachine(); });
    undo(marker, kFontSystem, [&] { s.fonts->shutdown(); });
    undo(marker, kOwnerObjects, [&] { s.graphics->releaseAllOwnerObjects(); });
    // Made on first use by the graphics layer, whether or not the start completed.
    s.graphics->freePixelScratchBuffer();
    s.graphics->clearGLThreadRegistry();
    s.graphics->freeTileScratchBuffer();
    s.graphics->freeBufferPool();
    undo(marker, kLibraryState, [&] { s.content->destroyLibraryState(); });
    undo(marker, kContentFactories, [&] { unregisterContentFactories(); });
    undo(marker, kCacheManager, [&] { s.resources->destroyCacheManager(); });
    undo(marker, kSizeCurves, [&] { s.fonts->destroyScreenSizeCurves(); });
    undo(marker, kSdk, [&] { s.sdk->stopSdk(); });
}

// A two-letter code kept as two characters (0 when cleared).
class TwoLetterCode {
public:
    // Anything but exactly two bytes, null included, clears the stored code and answers false;
    // "eng" after "en" leaves no code at all.
    bool set(const char *code)
    {
        if (!code || std::strlen(code) != 2) {
            m_packed.store(0);
            return false;
        }
        // The first character takes the low byte and the second the next one: "en" is 0x65 and
        // 0x6E, stored as 0x6E65. One atomic store of both keeps a reader on another thread from
        // seeing a mix of two codes.
        m_packed.store(static_cast<unsigned char>(code[0]) | static_cast<unsigned char>(code[1]) << 8);
        return true;
    }
    // Valid until this thread's next get of the same code.
    const char *get(char (&buffer)[3]) const
    {
        unsigned packed = m_packed.load();
        // Zero can stand for no code because strlen counted two characters, so neither byte of a
        // stored code is zero.
        if (!packed) return nullptr;
        buffer[0] = static_cast<char>(packed & 0xFF);
        buffer[1] = static_cast<char>(packed >> 8);
        buffer[2] = 0;
        return buffer;
    }

private:
    std::atomic<unsigned> m_packed{0};
};

TwoLetterCode g_languageCode;
TwoLetterCode g_countryCode;

}  // namespace

std::string readTextField(const char (&field)[kLibraryTextField])
{
    // The field may be filled to its last byte without a terminator, so the length search is
    // bounded by the field's size.
    return std::string(field, strnlen(field, kLibraryTextField));
}

int FontFamilyRecord::aliasCount() const
{
    // Counting ends at the first null or empty alias, and later ones are ignored: "A", "", "B"
    // counts as 1.
    int n = 0;
    while (n < 3 && aliases[n] && aliases[n][0]) ++n;
    return n;
}

ResultCode initialize(const LibraryConfig *config)
{
    if (!config) return kResultFailure;
    quorsdk::ScopedMutexLock lock(&libraryLock());
    if (g_marker) return kResultAlreadyDone;
    // The marker is published before any step runs, so that shutdown can find and undo a start
    // that threw.
    g_marker = new Marker;
    // Must come before initializeLibrary, which reaches every subsystem through services().
    g_marker->root = installCompositionRoot();
    // Here and in the two blocks below, something the host installed earlier is kept; the root
    // only fills an empty place.
    if (!getComponentViewerFactory()) {
        setComponentViewerFactory(&rootComponentViewerFactory());
        g_marker->viewersInstalled = true;
    }
    if (!getLineHighlightSource()) {
        setLineHighlightSource(&rootLineHighlights);
        g_marker->highlightsInstalled = true;
    }
    if (!getVisitedLinkSource()) {
        setVisitedLinkSource(&rootLinkVisited);
        g_marker->visitedLinksInstalled = true;
    }
    g_initialized.store(true);
    initializeLibrary(*config, *g_marker);
    return kResultSuccess;
}

ResultCode shutdown()
{
    quorsdk::ScopedMutexLock lock(&libraryLock());
    if (!g_marker) return kResultFailure;
    // Lowered before the tear-down, so createDocument refuses new documents from here on.
    g_initialized.store(false);
    shutdownLibrary(*g_marker);
    // The second test spares a factory that the host installed after the start; the two sources
    // below are treated alike.
    if (g_marker->viewersInstalled && getComponentViewerFactory() == &rootComponentViewerFactory())
        setComponentViewerFactory(nullptr);
    if (g_marker->highlightsInstalled && getLineHighlightSource() == &rootLineHighlights)
        setLineHighlightSource(nullptr);
    if (g_marker->visitedLinksInstalled && getVisitedLinkSource() == &rootLinkVisited) setVisitedLinkSource(nullptr);
    // The root's services stay installed through the tear-down.
    delete g_marker;
    g_marker = nullptr;
    return kResultSuccess;
}

// On kResultFailure out is left untouched. On kResultNotSupported the book has no content, yet out
// holds a document that the caller must still close.
ResultCode createDocument(quorsdk::SharedPtr<quorsdk::IDigitalBook> book, IDocument **out)
{
    if (!out || !book || !g_initialized.load()) {
        book.reset();
        return kResultFailure;
    }
    // The constructor may throw QuorException, which passes to the caller with out not written.
    Document *document = new Document(std::move(book));
    *out = document;
    return document->getBookContent() ? kResultSuccess : kResultNotSupported;
}

ResultCode setDefaultFont(const char *family)
{
    if (!family) return kResultFailure;
    return translateExceptions([&] { return services().fonts->setDefaultFont(family); });
}

ResultCode setDefaultFont(const std::string &family) { return setDefaultFont(family.c_str()); }

ResultCode registerFontFamilies(const FontFamilyRecord *records, int32_t count)
{
    // Null records are accepted with a count of 0, which is what an empty vector's data() may
    // give.
    if (count < 0 || (!records && count > 0)) return kResultFailure;
    return translateExceptions([&] { return services().fonts->addGlobalFonts(records, count); });
}

ResultCode registerFontFamilies(const std::vector<FontFamilyRecord> &records)
{
    return registerFontFamilies(records.data(), static_cast<int32_t>(records.size()));
}

ResultCode unregisterFontFamilies(const FontFamilyRecord *records, int32_t count)
{
    if (count < 0 || (!records && count > 0)) return kResultFailure;
    // The service takes the count first here, unlike addGlobalFonts.
    return translateExceptions([&] { return services().fonts->removeGlobalFonts(count, records); });
}

ResultCode unregisterFontFamilies(const std::vector<FontFamilyRecord> &records)
{
    return unregisterFontFamilies(records.data(), static_cast<int32_t>(records.size()));
}

ResultCode setFallbackFonts(const char *language, const char *script, const char *const *families, int32_t count)
{
    if (count < 0 || (!families && count > 0)) return kResultFailure;
    return translateExceptions([&] {
        FontServices &fonts = *services().fonts;
        int32_t languageIndex = language ? fonts.languageIndex(language) : -1;
        int32_t scriptIndex = script ? fonts.scriptIndex(script) : -1;
        // A null name and one the service answers with a negative index end up alike: language
        // index 5, and below it script index 34.
        if (languageIndex < 0) languageIndex = 5;
        if (scriptIndex < 0) scriptIndex = 34;
        return fonts.setFallbackFonts(languageIndex, scriptIndex, families, count);
    });
}

ResultCode setFallbackFonts(const char *language, const char *script, const std::vector<std::string> &families)
{
    // These pointers borrow the strings' own storage, which the caller's vector keeps alive
    // through the call.
    std::vector<const char *> names;
    names.reserve(families.size());
    for (const std::string &family : families) names.push_back(family.c_str());
    return setFallbackFonts(language, script, names.data(), static_cast<int32_t>(names.size()));
}

void resetFallbackFonts() { services().fonts->resetFallbackFonts(); }

bool isFontAvailable(const char *family, int32_t a, int32_t b, int32_t c, uint8_t flag, int32_t *code)
{
    if (!family) {
        if (code) *code = kResultFailure;
        return false;
    }
    bool available = false;
    int32_t result = translateExceptions([&] {
        // Preset so that a service that writes no code reports the font as not found.
        int32_t answer = kResultFontNotFound;
        available = services().fonts->isFontAvailable(family, a, b, c, flag, &answer);
        return answer;
    });
    if (code) *code = result;
    // Both must agree: a font reported as available with any other code still answers false.
    return available && result == kResultSuccess;
}

ResultCode loadResourceBundle(const char *path)
{
    if (!path) return kResultLoadFailure;
    return translateExceptions([&] {
        return services().content->openResourceBundle(path) ? kResultSuccess : kResultLoadFailure;
    });
}

ResultCode loadResourceBundle(const std::string &path) { return loadResourceBundle(path.c_str()); }

bool lowMemoryWarning()
{
    const Services &s = services();
    // GL resources are flushed only when the warning arrives on a GL thread; on other threads the
    // caches alone are released.
    if (s.graphics->isGLThread()) s.graphics->flushGLResources();
    s.resources->releaseAllCaches();
    return true;
}

bool setLanguageCode(const char *code) { return g_languageCode.set(code); }

const char *getLanguageCode()
{
    // Each thread has its own buffer, so another thread's call cannot overwrite the text returned
    // here.
    thread_local char buffer[3];
    return g_languageCode.get(buffer);
}

bool setCountryCode(const char *code) { return g_countryCode.set(code); }

const char *getCountryCode()
{
    // Separate from the language buffer, so a caller can hold both codes at once.
    thread_local char buffer[3];
    return g_countryCode.get(buffer);
}

void reserved() {}

}  // namespace quor
