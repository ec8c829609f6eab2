/*
 * Carries view settings from a caller to the renderer and records what the renderer accepted.
 * applySettings wraps them in an event, notifyEvent decides whether they concern the orientation
 * on view, and changeSettings converts them, offers the record to the render adapter and only then
 * stores it and calls the listeners. Highlight styles and page zoom skip the bus and reach the
 * adapter on the caller's thread. Where both locks are needed, m_changeMutex is taken before
 * m_mutex; the reverse order could deadlock.
 */
#include "SettingsHandlerQuor.h"

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <limits>
#include <utility>

#include <boost/any.hpp>
#include <boost/make_shared.hpp>
#include <boost/thread/lock_guard.hpp>

#include <Vesk/Core/Decoration.h>

#include "CapabilitiesQuor.h"
#include "PropertyList.h"
#include "PropertyValue.h"
#include "QuorDocumentRenderAdapter.h"
#include "UlxSymbols.h"
#include "interface/ResultCode.h"
#include "services/ColorTheme.h"

namespace Vesk {
namespace Plugin {
namespace {

// The colour as an ARGB word, taken as it is.
uint32_t argbWord(Types::Color const& color)
{
    return color.get32BitRepresentation(Types::Color::ARGB);
}

// The ARGB word with a missing alpha made opaque.
uint32_t opaqueArgb(Types::Color const& color)
{
    uint32_t const word = argbWord(color);
    // Only an alpha of exactly 0 is replaced: 0x00336699 becomes 0xFF336699, while 0x80336699
    // stays half transparent.
    return (word & 0xFF000000u) == 0 ? word | 0xFF000000u : word;
}

// Truncated toward zero and held to 0..INT_MAX; NaN counts as 0.
int32_t toPixelCount(double value)
{
    // Written as a negated comparison so that NaN, which fails every comparison, ends here
    // together with zero and negative values.
    if (!(value > 0.0)) return 0;
    double const most = static_cast<double>(std::numeric_limits<int32_t>::max());
    // The limit is tested before the cast because converting a double outside the int32_t range is
    // undefined behaviour. 1078.875 gives 1078.
    return value >= most ? std::numeric_limits<int32_t>::max() : static_cast<int32_t>(value);
}

// The renderer's alignment codes (0 left, 1 centre, 2 right, 3 justify) of the view's
// (0 right, 1 centre, 2 left, 3 justify).
int32_t rendererAlignment(Core::ViewSettings::eTextAlignment alignment)
{
    // Only left and right trade places (0 and 2); centre and justify have the same number on both
    // sides and pass through the default branch.
    switch (alignment) {
    case Core::ViewSettings::eTextAlignRight: return 2;
    case Core::ViewSettings::eTextAlignLeft: return 0;
    default: return static_cast<int32_t>(alignment);
    }
}

// A copy of the record with a highlight-style table of its own: copies share the table,
// and a change that may be refused must not reach the record kept.
quor::Settings withOwnStyleTable(quor::Settings const& settings)
{
    quor::Settings copy = settings;
    // Fetched before the clear, because the loop below still needs the entries after the copy has
    // let go of the shared table.
    std::shared_ptr<quor::HighlightStyleTable> const styles = copy.highlightStyles();
    copy.clearHighlightStyles();
    if (styles)
        for (auto const& entry : *styles) copy.setHighlightStyle(entry.first, entry.second);
    return copy;
}

void report(const char *message)
{
    std::printf("ERROR:  %s\n", message);
    // Flushed at once so that the message is not left waiting in a buffered stdout.
    std::fflush(stdout);
}

void reportStyleRefused()
{
    report("Cannot modify the decoration style");
}

}  // namespace

boost::shared_ptr<SettingsHandlerQuor> SettingsHandlerQuor::create(boost::weak_ptr<Core::RenderingHandler> rendering,
                                                                   boost::shared_ptr<QuorDocumentRenderAdapter> const& adapter,
                                                                   Core::ViewSettings const& settings)
{
    // Only the adapter is required. An expired rendering handler is accepted, since getSettings
    // can answer without one.
    if (!adapter) return boost::shared_ptr<SettingsHandlerQuor>();
    return boost::make_shared<SettingsHandlerQuor>(rendering, adapter, settings);
}

// The bus starts out empty, so applySettings does nothing until setEventHandler has been called.
SettingsHandlerQuor::SettingsHandlerQuor(boost::weak_ptr<Core::RenderingHandler> rendering,
                                         boost::shared_ptr<QuorDocumentRenderAdapter> const& adapter,
                                         Core::ViewSettings const& settings)
    : m_rendering(rendering), m_adapter(adapter), m_slots{settings, settings}, m_current(settings)
{
}

// Mutexes cannot be copied, so the new handler gets its own and takes the rest through the
// assignment, which reads the source under the source's locks.
SettingsHandlerQuor::SettingsHandlerQuor(SettingsHandlerQuor const& other)
    : Core::SettingsHandler(other), Core::EventObserver(other)
{
    *this = other;
}

// The source is first copied into locals and its locks are released before this handler's own are
// taken. With locks of both handlers never held together, two threads assigning in opposite
// directions cannot deadlock. m_answers is not copied: it backs references that getSettings has
// handed out to threads of this handler.
SettingsHandlerQuor& SettingsHandlerQuor::operator=(SettingsHandlerQuor const& other)
{
    if (this == &other) return *this;
    quor::Settings const record = other.getQuorSettings();
    boost::weak_ptr<Core::RenderingHandler> rendering;
    boost::weak_ptr<QuorDocumentRenderAdapter> adapter;
    boost::weak_ptr<Core::EventHandler> bus;
    Core::ViewSettings slots[2];
    Core::ViewSettings current;
    std::vector<boost::shared_ptr<Core::SettingsChangedListener>> listeners;
    boost::shared_ptr<Core::Capabilities> capabilities;
    {
        boost::lock_guard<boost::mutex> hold(other.m_mutex);
        rendering = other.m_rendering;
        adapter = other.m_adapter;
        bus = other.m_bus;
        slots[0] = other.m_slots[0];
        slots[1] = other.m_slots[1];
        current = other.m_current;
        listeners = other.m_listeners;
        capabilities = other.m_capabilities;
    }
    {
        boost::lock_guard<boost::recursive_mutex> change(m_changeMutex);
        m_quorSettings = record;
    }
    boost::lock_guard<boost::mutex> hold(m_mutex);
    m_rendering = rendering;
    m_adapter = adapter;
    m_bus = bus;
    m_slots[0] = slots[0];
    m_slots[1] = slots[1];
    m_current = current;
    m_listeners = listeners;
    m_capabilities = capabilities;
    return *this;
}

SettingsHandlerQuor::~SettingsHandlerQuor() {}

void SettingsHandlerQuor::setEventHandler(boost::weak_ptr<Core::EventHandler> bus)
{
    boost::lock_guard<boost::mutex> hold(m_mutex);
    m_bus = bus;
}

void SettingsHandlerQuor::setQuorSettings(quor::Settings settings)
{
    boost::lock_guard<boost::recursive_mutex> change(m_changeMutex);
    m_quorSettings = std::move(settings);
}

quor::Settings SettingsHandlerQuor::getQuorSettings() const
{
    // Waits for a change in progress, including its listener calls. A listener may still call this
    // from its callback, because the mutex is recursive and its thread already holds it.
    boost::lock_guard<boost::recursive_mutex> change(m_changeMutex);
    return m_quorSettings;
}

Core::Orientation SettingsHandlerQuor::getOrientation(Core::ViewSettings const& settings)
{
    // A square view, say 800 by 800, counts as portrait.
    return settings.getWidth() > settings.getHeight() ? Core::eOrientationLandscape : Core::eOrientationPortrait;
}

Core::ViewSettings const& SettingsHandlerQuor::getSettings(Core::Orientation orientation) const
{
    int slot = orientation == Core::eOrientationLandscape ? 1 : 0;
    if (orientation == Core::eOrientationBoth || orientation == Core::eOrientationCurrent) {
        boost::shared_ptr<Core::RenderingHandler> rendering;
        {
            boost::lock_guard<boost::mutex> hold(m_mutex);
            rendering = m_rendering.lock();
        }
        // Asked outside the mutex: the rendering handler takes locks of its own.
        slot = rendering && rendering->getOrientation() == Core::eOrientationLandscape ? 1 : 0;
    }
    // Each thread gets its own entry, so a change made elsewhere cannot alter a reference while
    // its holder reads it. The map keeps its nodes in place and the copies sit behind a pointer,
    // so entries added for other threads do not move it. With two slots per entry, a thread can
    // hold the portrait and the landscape answer at the same time.
    boost::lock_guard<boost::mutex> hold(m_mutex);
    std::unique_ptr<Answers>& answers = m_answers[boost::this_thread::get_id()];
    if (!answers) answers.reset(new Answers);
    answers->slots[slot] = m_slots[slot];
    return answers->slots[slot];
}

void SettingsHandlerQuor::applySettings(Core::ViewSettings const& settings, Core::Orientation orientation)
{
    boost::shared_ptr<Core::EventHandler> bus;
    {
        boost::lock_guard<boost::mutex> hold(m_mutex);
        bus = m_bus.lock();
    }
    // The mutex is released by now, and must be: delivery leads back into notifyEvent, which locks
    // the same non-recursive mutex.
    if (!bus) return;
    // The settings are copied into the payload, so the event does not depend on the caller's
    // object.
    boost::shared_ptr<SettingsChangePayload> payload =
        boost::make_shared<SettingsChangePayload>(boost::make_shared<Core::ViewSettings const>(settings), orientation);
    bus->postEvent(Core::Event(Core::Event::eApplySettings, boost::any(payload), true));
}

void SettingsHandlerQuor::notifyEvent(Core::Event const& event)
{
    if (event.getType() != Core::Event::eApplySettings) return;
    boost::shared_ptr<SettingsChangePayload> const payload =
        boost::any_cast<boost::shared_ptr<SettingsChangePayload>>(event.getData());
    // A null payload, or one without settings, is dropped silently.
    if (!payload || !payload->getSettings()) return;
    Core::ViewSettings const& settings = *payload->getSettings();
    Core::Orientation const orientation = payload->getOrientation();

    // Held to the end, so that the comparison with the current settings, the renderer call and the
    // slot updates form one step. Being recursive, it lets a listener apply further settings from
    // its callback on this thread.
    boost::lock_guard<boost::recursive_mutex> change(m_changeMutex);
    Core::ViewSettings current;
    {
        boost::lock_guard<boost::mutex> hold(m_mutex);
        current = m_current;
    }
    // The orientation on view is derived from the size applied last, not asked of the rendering
    // handler. With 800 by 1280 applied, a portrait event is carried out now, while a landscape
    // event only fills slot 1.
    bool const now = orientation == Core::eOrientationBoth || orientation == Core::eOrientationCurrent ||
                     orientation == getOrientation(current);
    bool refused = false;
    // Equal settings skip the renderer and the listeners but do not count as refused, so a change
    // for both orientations still fills both slots below.
    if (now && settings != current) refused = !changeSettings(settings);

    boost::lock_guard<boost::mutex> hold(m_mutex);
    if (orientation == Core::eOrientationBoth) {
        if (refused) return;
        m_slots[0] = settings;
        m_slots[1] = settings;
    } else if ((orientation == Core::eOrientationPortrait || orientation == Core::eOrientationLandscape) && !now) {
        // Reached only for the orientation not on view. For the one on view, changeSettings has
        // already stored the slot, or has left it alone after a refusal.
        m_slots[orientation] = settings;
    }
}

// The caller must hold m_changeMutex, since m_quorSettings is written here without locking.
bool SettingsHandlerQuor::changeSettings(Core::ViewSettings const& settings)
{
    quor::Settings record;
    convertViewSettingsToQuorSettings(&settings, record);
    boost::shared_ptr<QuorDocumentRenderAdapter> adapter;
    {
        boost::lock_guard<boost::mutex> hold(m_mutex);
        adapter = m_adapter.lock();
    }
    // The renderer is asked before anything is stored, so a refusal needs no undoing. An adapter
    // that is gone counts as a refusal too.
    if (!adapter || adapter->setSettings(record) != quor::kResultSuccess) {
        report("Renderer refused the view settings");
        return false;
    }
    m_quorSettings = record;

    Core::ViewSettings old;
    std::vector<boost::shared_ptr<Core::SettingsChangedListener>> listeners;
    {
        boost::lock_guard<boost::mutex> hold(m_mutex);
        old = m_current;
        // The slot follows the shape of the new settings, not the orientation named in the event.
        // If a change for the current orientation brings 1280 by 800 to a portrait view, slot 1 is
        // filled and landscape becomes the orientation on view for later events.
        m_slots[getOrientation(settings)] = settings;
        m_current = settings;
        listeners = m_listeners;
    }
    // Runs over a copy with m_mutex released, so a listener may read settings or register others;
    // one added now first hears of the next change.
    for (boost::shared_ptr<Core::SettingsChangedListener> const& listener : listeners)
        listener->onSettingsChanged(old, settings);
    return true;
}

boost::shared_ptr<Core::Capabilities> SettingsHandlerQuor::getCapabilities()
{
    boost::shared_ptr<QuorDocumentRenderAdapter> adapter;
    {
        boost::lock_guard<boost::mutex> hold(m_mutex);
        // Once made, the capabilities are returned even after the adapter has gone.
        if (m_capabilities) return m_capabilities;
        adapter = m_adapter.lock();
    }
    if (!adapter) return boost::shared_ptr<Core::Capabilities>();
    // Read outside the mutex; of two first calls at once, the first to finish is kept.
    quorsdk::SharedPtr<quorsdk::IDigitalBook> book = adapter->getBook();
    boost::shared_ptr<Core::Capabilities> made = boost::make_shared<CapabilitiesQuor>(book.get());
    boost::lock_guard<boost::mutex> hold(m_mutex);
    if (!m_capabilities) m_capabilities = made;
    return m_capabilities;
}

void SettingsHandlerQuor::addSettingsChangedListener(boost::shared_ptr<Core::SettingsChangedListener> listener)
{
    if (!listener) return;
    boost::lock_guard<boost::mutex> hold(m_mutex);
    m_listeners.push_back(listener);
}

void SettingsHandlerQuor::changeHighlightStyle(boost::shared_ptr<Core::DecorationStyle> style, Types::Color const& text,
                                               Types::Color const& background, Types::Color const& border,
                                               float borderWeight, float borderRadius)
{
    // Stays empty both for a null style and for a list that could not be created, so one test
    // covers the two.
    quorsdk::SharedPtr<quorsdk::__PropertyList> list;
    if (style) list = quorsdk::__PropertyList::create(nullptr);
    if (!list) {
        reportStyleRefused();
        return;
    }
    auto word = [](Types::Color const& color) {
        // The cast keeps the bit pattern: 0xFF336699 is stored as -13408615. Alpha is not made
        // opaque here, so a transparent background or border stays transparent.
        return quorsdk::PropertyValue::setInteger(static_cast<int32_t>(argbWord(color)), quorsdk::kUnitNone);
    };
    list->setProperty(quorsdk::kSym_text_color, word(text), true);
    list->setProperty(quorsdk::kSym_text_background_color, word(background), true);
    list->setProperty(quorsdk::kSym_border_color, word(border), true);
    list->setProperty(quorsdk::kSym_border_weight, quorsdk::PropertyValue::setNumber(borderWeight, quorsdk::kUnitNone),
                      true);
    list->setProperty(quorsdk::kSym_border_radius, quorsdk::PropertyValue::setNumber(borderRadius, quorsdk::kUnitNone),
                      true);

    // Held from reading the record until the new one is stored, so that a settings change on
    // another thread cannot be overwritten by a stale copy.
    boost::lock_guard<boost::recursive_mutex> change(m_changeMutex);
    quor::Settings record = withOwnStyleTable(m_quorSettings);
    boost::shared_ptr<QuorDocumentRenderAdapter> adapter;
    {
        boost::lock_guard<boost::mutex> hold(m_mutex);
        adapter = m_adapter.lock();
    }
    // The style goes into the private copy first, and the adapter sees the record only if that
    // worked. On failure the copy is simply dropped.
    if (record.setHighlightStyle(style->getStyleId(), list) != quor::kResultSuccess || !adapter ||
        adapter->setSettings(record) != quor::kResultSuccess) {
        reportStyleRefused();
        return;
    }
    m_quorSettings = record;
}

bool SettingsHandlerQuor::setPageZoom(float zoom)
{
    boost::shared_ptr<QuorDocumentRenderAdapter> adapter;
    {
        boost::lock_guard<boost::mutex> hold(m_mutex);
        adapter = m_adapter.lock();
    }
    // The zoom is not written to the record or the view settings, and no listener is told.
    return adapter && adapter->setPageZoom(zoom) == quor::kResultSuccess;
}

void SettingsHandlerQuor::convertViewSettingsToQuorSettings(Core::ViewSettings const* view, quor::Settings& settings)
{
    if (!view) return;
    Core::ViewSettings const& v = *view;

    std::shared_ptr<quor::IColorTheme> theme;
    // The link colour reaches the renderer only through the theme, so it is left out when the
    // record has none. Text and background colours are also set on the record itself further down.
    if (settings.getColorTheme(theme) && theme) {
        theme->setBackgroundColor(opaqueArgb(v.getBackgroundColor()));
        theme->setTextColor(opaqueArgb(v.getTextColor()));
        theme->setLinkColor(opaqueArgb(v.getLinkColor()));
    }

    double scale = v.getBackingScaleFactor();
    // The negated test also catches a NaN scale.
    if (!(scale > 0.0)) scale = 1.0;
    // Width and height are scaled to device pixels, the DPI below is not: a width of 411 at scale
    // 2.625 gives 1078.875, stored as 1078.
    settings.setWidth(toPixelCount(static_cast<double>(v.getWidth()) * scale));
    settings.setHeight(toPixelCount(static_cast<double>(v.getHeight()) * scale));
    settings.setDpi(toPixelCount(v.getDPI()));
    settings.setFontSize(v.getFontSize(), v.getFontSizeUnit());
    settings.setMargin(quor::kMarginLeft, v.getLeftMargin(), v.getLeftMarginUnit());
    settings.setMargin(quor::kMarginRight, v.getRightMargin(), v.getRightMarginUnit());
    settings.setMargin(quor::kMarginTop, v.getTopMargin(), v.getTopMarginUnit());
    settings.setMargin(quor::kMarginBottom, v.getBottomMargin(), v.getBottomMarginUnit());
    settings.setTextColor(opaqueArgb(v.getTextColor()));
    settings.setDefaultFontFace(v.getDefaultFontFace().c_str());
    settings.setBackgroundColor(opaqueArgb(v.getBackgroundColor()));

    double const spacing = v.getLineSpacing();
    double const fontSize = v.getFontSize();
    // With a common unit, the view's spacing is space added to the font size and becomes a
    // multiple of it: size 12 with spacing 6 gives 1.5. If the units differ there is no ratio to
    // form, and a font size of 0 would divide by zero, so a nonzero spacing is then passed on in
    // its own unit.
    if (v.getLineSpacingUnit() == v.getFontSizeUnit() && fontSize != 0.0)
        settings.setLineHeight(spacing == 0.0 ? 1.0 : 1.0 + spacing / fontSize, quor::kSettingsLh);
    else
        settings.setLineHeight(spacing == 0.0 ? 1.0 : spacing, v.getLineSpacingUnit());

    int const alignment = static_cast<int>(v.getTextAlignment());
    // No alignment removes the record's value, a known one is translated, and a number outside the
    // range leaves the record as it was.
    if (alignment == Core::ViewSettings::eTextAlignNone)
        settings.clearTextAlignment();
    else if (alignment >= Core::ViewSettings::eTextAlignRight && alignment <= Core::ViewSettings::eTextAlignJustify)
        settings.setTextAlignment(rendererAlignment(v.getTextAlignment()));

    settings.setSelectionMode(v.getSelectionMode() ? 1 : 0);
    // Set for every view; no view setting controls it.
    settings.setSeparateOverlays(1);
    int const layout = static_cast<int>(v.getSectionLayoutMode());
    // The number is passed on untranslated, so both sides must number the layouts alike. One
    // outside the range leaves the record's layout unchanged.
    if (layout >= Core::ViewSettings::eSectionLayoutDefault && layout <= Core::ViewSettings::eSectionLayout2)
        settings.setSectionLayout(layout);
    settings.setMaxPageZoom(v.getMaxPageZoom());
    settings.setContentZoom(v.getContentZoom());
}

}  // namespace Plugin
}  // namespace Vesk
