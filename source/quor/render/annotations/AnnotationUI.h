// The annotation bar of a document view: a row of square buttons near the bottom of the view,
// shown while the reader has a selection, that turn the last finished selection into a
// decoration of a fixed style (two highlights, a framed box, a squircle, an underline, a note,
// popular highlights, a note component) or remove the decorations inside it. The decorations
// live in the bar's own provider, which the view installs into the document; the bar's click
// logger, the view's decoration callback, turns a tap on a custom-style decoration back into a
// selection.
//
// The bar, its buttons, the logger and the provider's pending lists are used on the thread that
// draws the view and dispatches its reader events; the provider's decorations may be read from
// any thread that builds decoration maps.
#ifndef QUOR_RENDER_ANNOTATIONS_ANNOTATIONUI_H
#define QUOR_RENDER_ANNOTATIONS_ANNOTATIONUI_H

#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#include <boost/thread/shared_mutex.hpp>

#include "BookPositionInfo.h"
#include "Position.h"
#include "SharedPtr.h"
#include "interface/Decorations.h"
#include "interface/DocumentRender.h"
#include "services/Interaction.h"

namespace quor {

class DecorationTypeRegistry;
class IDocument;

// Equal ranges and types; the payload is not compared.
bool equalIgnoringPayload(const ContentDecorationEntry &a, const ContentDecorationEntry &b);

// Decorations kept in memory, ordered by the book's position ids, changed in pending lists and
// published to the listener in one commit. Owned by a shared_ptr, the provider keeps itself
// alive while an array it answered has not been handed back, so that collections may outlive
// its owner.
class ContentDecorationProvider : public IContentDecorationDataProvider,
                                  public std::enable_shared_from_this<ContentDecorationProvider> {
public:
    // Throws std::invalid_argument for a null document, a QuorException 1005 for a document
    // without a book, and one with the book's code when it gives no position information.
    explicit ContentDecorationProvider(IDocument *document);
    ContentDecorationProvider(const ContentDecorationProvider &) = delete;
    ContentDecorationProvider &operator=(const ContentDecorationProvider &) = delete;

    // The decorations over [start, end], both ends included, of the filter's type (0: any), as
    // a new array in stored order; the count. When an end has no position id, the decorations
    // starting in the start's element that are framed boxes or end at a point. None: a null
    // array and 0.
    int32_t getDecorations(const quorsdk::Position &start, const quorsdk::Position &end, uint32_t filter,
                           ContentDecorationEntry **out);
    int32_t getDecorations(const quorsdk::Position &start, const quorsdk::Position &end,
                           ContentDecorationEntry **out) override
    {
        return getDecorations(start, end, 0, out);
    }
    // Replaces the listener; null removes it. Must not be called from decorationsChanged.
    void setListener(IContentDecorationListener *listener) override;
    // Payloads are not freed: they are literals or the caller's. The last array back may free
    // the provider.
    void freeDecorations(ContentDecorationEntry *entries, int32_t count) override;

    // Pending until the next commit. The payload is not copied.
    ContentDecorationEntry addDecoration(char *payload, const quorsdk::Position &start, const quorsdk::Position &end,
                                         uint32_t type);
    // Queues the removal of the stored decoration equal to the entry; nothing when there is none.
    void removeDecoration(const ContentDecorationEntry &entry);
    // Applies the removals (the first equal decoration each) and then the additions, and tells
    // the listener of both lists as they were asked for, also when they are empty.
    void commitChanges();

    std::vector<ContentDecorationEntry> getStored() const;
    size_t pendingAdditions() const { return m_pendingAdded.size(); }
    size_t pendingRemovals() const { return m_pendingRemoved.size(); }

private:
    // The position id; false when the position has none.
    bool ordinalOf(const quorsdk::Position &position, uint32_t &out) const;
    // One more array out: the first holds the provider alive.
    void holdForAnswer();

    mutable boost::shared_mutex m_lock;  // the stored decorations and the listener
    std::vector<ContentDecorationEntry> m_decorations;
    std::vector<ContentDecorationEntry> m_pendingAdded;
    std::vector<ContentDecorationEntry> m_pendingRemoved;
    IContentDecorationListener *m_listener = nullptr;
    quorsdk::SharedPtr<quorsdk::IBookPositionInfo> m_ordinals;
    std::mutex m_answerLock;  // the two below
    size_t m_answersOut = 0;
    std::shared_ptr<ContentDecorationProvider> m_keepAlive;  // null when not shared or none out
};

// The view's decoration callback while the bar is wired in: consumes the events on decorations
// of a known type and logs their codes; a tap on a custom-style decoration selects its range and
// queues its removal from the provider, which the next button action commits.
class ContentDecorationClickLogger : public Callbacks::Decoration::Handler {
public:
    // Not owned; may be null.
    explicit ContentDecorationClickLogger(ContentDecorationProvider *provider) : m_provider(provider) {}
    // The view's selection handler (not owned) and its copy of the custom types.
    void attach(ISelectionHandler *handler, const std::weak_ptr<DecorationTypeRegistry> &registry);
    bool onDecorationEvent(const DecorationItem &item, const ReaderEvent &event) override;
    const std::vector<int32_t> &getLog() const { return m_log; }

private:
    std::vector<int32_t> m_log;
    ContentDecorationProvider *m_provider;
    ISelectionHandler *m_selectionHandler = nullptr;
    std::weak_ptr<DecorationTypeRegistry> m_registry;
};

// One button of the bar: a square of the bar's button size with its top-left corner at (x, y).
class AnnotationButton {
public:
    virtual ~AnnotationButton() {}
    virtual void draw(__AbstractCanvas &canvas, float size) = 0;
    // Acts on the range and commits the provider. Throws a QuorException 1005 when the
    // document refuses the style the button registers; nothing is added then.
    virtual void onClick(ContentDecorationProvider &provider, quorsdk::Position start, quorsdk::Position end) = 0;
    // Which kind of button it is (the bar's order: 1, 2, 2, 6, 7, 8, 3, 4, 5).
    virtual int32_t getType() const = 0;

    float x = 0;
    float y = 0;
};

class AnnotationBar : public AnnotationUI, public ISelectionListener {
public:
    // Over the document (which must outlive the bar); throws what the provider's constructor
    // throws.
    explicit AnnotationBar(IDocument &document);
    // Takes the provider out of the document when it is the one installed there; it is freed
    // once the arrays it answered are back.
    ~AnnotationBar() override;
    AnnotationBar(const AnnotationBar &) = delete;
    AnnotationBar &operator=(const AnnotationBar &) = delete;

    // While the view the bar is bound to has a selection.
    bool isVisible() override;
    // A tap with the hit radius: runs the button under it on the last finished selection; false
    // when there is none. Throws what the button throws.
    bool click(float x, float y, float radius) override;
    // Lays the bar out for the dpi when it changed (not for a new canvas size alone) and draws it.
    void draw(int32_t dpi, __AbstractCanvas *canvas) override;
    // The logger takes the view's selection handler and custom types and becomes its decoration
    // callback. Null unbinds the bar.
    void bindView(DocRenderImpl *view) override;

    // Only the end of a selection is kept.
    void onSelectionStart(ISelectionState *) override {}
    void onSelectionChange(ISelectionState *) override {}
    void onSelectionEnd(ISelectionState *state) override;

    // Index of the first button whose hit circle (centred on the middle of its top edge) holds
    // the point; -1 for none.
    int32_t hitTestButtons(float radius, float x, float y) const;

    ContentDecorationProvider &getProvider() { return *m_provider; }
    ContentDecorationClickLogger &getLogger() { return m_logger; }
    const std::vector<std::shared_ptr<AnnotationButton>> &getButtons() const { return m_buttons; }
    const quorsdk::Position &getSelectionStart() const { return m_selectionStart; }
    const quorsdk::Position &getSelectionEnd() const { return m_selectionEnd; }
    float getBarX() const { return m_barX; }
    float getBarY() const { return m_barY; }
    float getBarWidth() const { return m_barWidth; }
    float getBarHeight() const { return m_barHeight; }
    float getButtonSize() const { return m_buttonSize; }

private:
    void layout(int32_t dpi, const __AbstractCanvas &canvas);

    IDocument &m_document;
    DocRenderImpl *m_view = nullptr;
    std::shared_ptr<ContentDecorationProvider> m_provider;
    ContentDecorationClickLogger m_logger;
    std::vector<std::shared_ptr<AnnotationButton>> m_buttons;
    quorsdk::Position m_selectionStart;
    quorsdk::Position m_selectionEnd;
    float m_barX = 0;
    float m_barY = 0;
    float m_barHeight = 50;
    float m_barWidth = 25;
    float m_buttonSize = 25;
    bool m_laidOut = false;
    int32_t m_lastDpi = 0;
};

}  // namespace quor

#endif
