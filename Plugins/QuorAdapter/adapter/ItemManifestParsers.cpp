/*
 * Turns the manifests of buttons, slide shows and scrollable frames into properties sent to the
 * plugin. As the base parser walks the Ion data, handleStruct looks at the current key path to
 * tell an item, such as an action, a binding or a child, from an ordinary struct, and handleValue
 * matches the path of a single value. A value that stands alone is sent at once; fields of an item
 * are gathered in a list for parseItem, and values that belong together wait in members until
 * their struct ends or finished is called. Paths a parser does not know go to the base class.
 */
#include "ItemManifestParsers.h"

#include <Vesk/Core/ActionDispatcher.h>

namespace Vesk {
namespace Plugin {
namespace Manifests {
namespace {

// Serves both as the path at which child items are recognised and as the prefix of the paths of
// their fields.
const char kChildren[] = "facets.children";

// A field of an item's list.
template <typename T>
Types::Property field(std::string const& key, T const& value)
{
    // The any holds exactly the type passed in, so whoever reads the field must cast to that type:
    // a bound is stored as a number, a unit as text.
    return Types::Property(key, boost::any(value));
}

}  // namespace

// Children

ChildFields::ChildFields() : m_unitSeen(false) {}

// Must run before each child: without it the fields of the previous child would be sent again, and
// its unit would keep the new child's unit out.
void ChildFields::clear()
{
    m_fields.clear();
    m_unitSeen = false;
}

// True means the value has been dealt with; false leaves it to the caller, which goes on to its
// own keys and then to the base class.
bool ChildFields::add(std::string const& path, std::string const& value, bool withState)
{
    // The child keys of both kinds are the same texts.
    enum Kind { eText, eState, eBound, eUnit };
    struct Key {
        char const* path;
        std::string const& key;
        Kind kind;
    };
    // Built once, on the first call. The four unit paths share one key, which is why units need
    // the flag that the other kinds do without.
    static Key const keys[] = {
        {"facets.children.id", Slideshow::kChildId, eText},
        {"facets.children.uri", Slideshow::kChildUri, eText},
        {"facets.children.state", Slideshow::kChildState, eState},
        {"facets.children.bounds.x.value", Slideshow::kChildBoundX, eBound},
        {"facets.children.bounds.y.value", Slideshow::kChildBoundY, eBound},
        {"facets.children.bounds.w.value", Slideshow::kChildBoundWidth, eBound},
        {"facets.children.bounds.h.value", Slideshow::kChildBoundHeight, eBound},
        {"facets.children.bounds.x.unit", Slideshow::kChildBoundsUnit, eUnit},
        {"facets.children.bounds.y.unit", Slideshow::kChildBoundsUnit, eUnit},
        {"facets.children.bounds.w.unit", Slideshow::kChildBoundsUnit, eUnit},
        {"facets.children.bounds.h.unit", Slideshow::kChildBoundsUnit, eUnit},
    };
    // sizeof counts the closing zero, so 16 - 1 compares the 15 characters of the prefix. This
    // only turns away other paths early; the whole path must still match an entry below.
    if (path.compare(0, sizeof kChildren - 1, kChildren) != 0) return false;
    for (Key const& key : keys) {
        if (path.compare(key.path) != 0) continue;
        switch (key.kind) {
        case eState:
            // A caller whose children have no state gets false here, so the value is treated like
            // any path unknown to this table.
            if (!withState) return false;
            m_fields.push_back(field(key.key, value));
            return true;
        case eText:
            m_fields.push_back(field(key.key, value));
            return true;
        case eBound:
            m_fields.push_back(field(key.key, BaseParser::readFloat(value)));
            return true;
        case eUnit:
            // Only the first unit of a child counts.
            if (!m_unitSeen) m_fields.push_back(field(key.key, value));
            // Set for later units too, which are still reported as handled: when x.unit comes
            // first, y.unit, w.unit and h.unit add nothing but do not reach the base class as
            // unknown.
            m_unitSeen = true;
            return true;
        }
    }
    return false;
}

// Button

ButtonParser::ButtonParser(Core::VeskPlugin& plugin, Feature::ImageProvider& images)
    : PluginManifestParser(plugin), m_images(images)
{
}

// Copies the values gathered so far as well, so a copy made in the middle of a manifest carries on
// with the same pending image, action, binding and navigation entries. Both parsers refer to the
// same image provider.
ButtonParser::ButtonParser(ButtonParser const& other)
    : PluginManifestParser(other), m_images(other.m_images), m_image(other.m_image), m_action(other.m_action),
      m_binding(other.m_binding), m_navigation(other.m_navigation)
{
}

ButtonParser::~ButtonParser() {}

int ButtonParser::handleStruct(ionutil::IonParser* parser, int depth, std::string fieldName)
{
    // The click action is accepted in two shapes: an unnamed struct at events.click, or a struct
    // named click directly under events. Either way its fields are gathered in m_action and sent
    // as one action.
    if ((at("events.click") && fieldName.empty()) || (at("events") && fieldName == "click"))
        return parseItem(parser, depth, fieldName, m_action, Button::kAddAction);
    if (at("observes") && fieldName.empty()) return parseItem(parser, depth, fieldName, m_binding, Button::kAddBinding);
    if (at("facets.images")) {
        // Opens a fresh pending image for handleValue to fill while the base class walks the
        // struct. It is sent only afterwards, because uri and role may come in either order and
        // the role decides which property the uri goes to.
        m_image = StateImage();
        int const result = PluginManifestParser::handleStruct(parser, depth, fieldName);
        // An image nested in this one (under an empty field name) has taken the pending image.
        boost::optional<StateImage> image;
        // Leaves m_image empty, so a uri or role met outside an image struct is ignored. When a
        // nested image has already emptied it, the outer struct gets nothing here and sends
        // nothing, so no image is sent twice.
        image.swap(m_image);
        // An image with a role other than upstate or downstate, or with none, is dropped.
        if (image && image->role == "upstate") send(Button::kSetUpStateImage(image->uri));
        if (image && image->role == "downstate") send(Button::kSetDownStateImage(image->uri));
        return result;
    }
    return PluginManifestParser::handleStruct(parser, depth, fieldName);
}

void ButtonParser::handleValue(std::string const& value)
{
    if (at("id")) {
        send(Button::kSetPluginId(value));
    } else if (at("properties.app")) {
        m_navigation[Core::kNAOpenInApplication] = parseBool(value, "reader", "device");
    } else if (at("properties.require_confirmation")) {
        m_navigation[Core::kNARequireUserConfirmation] = readBool(value);
    } else if (at("facets.uri")) {
        // The link goes on as written; the openers check its scheme.
        m_navigation[Core::kNATargetURL] = value;
    } else if (at("facets.images.uri")) {
        // Without a pending image there is nothing to fill, and the value is dropped rather than
        // passed to the base class.
        if (m_image) m_image->uri = value;
    } else if (at("facets.images.role")) {
        if (m_image) m_image->role = value;
    } else if (at("events.click.name")) {
        m_action.push_back(field(Core::kActionName, value));
    } else if (at("events.click.target")) {
        m_action.push_back(field(Core::kActionTarget, value));
    } else if (at("events.click.state")) {
        m_action.push_back(field(Core::kActionTargetState, value));
    } else if (at("events.click.by")) {
        // A step of 1 becomes the action name for the next state and -1 the one for the previous
        // state; any other number, such as 0 or 2, adds no field.
        int const by = readInt(value);
        if (by == 1) m_action.push_back(field(Core::kActionName, Slideshow::kChangeStateToNext));
        if (by == -1) m_action.push_back(field(Core::kActionName, Slideshow::kChangeStateToPrevious));
    } else if (at("events.click.target_properties.play_context.stop_at_last_frame")) {
        m_action.push_back(field(Core::kActionTargetStopAtLastFrame, readBool(value)));
    } else if (at("observes.target")) {
        m_binding.push_back(field(Button::kBindingOverlayId, value));
    } else if (at("observes.case.when.value")) {
        m_binding.push_back(field(Button::kBindingState, value));
    } else if (at("observes.case.then.button_state")) {
        m_binding.push_back(field(Button::kIsBoundToDownState, parseBool(value, "downstate", "upstate")));
    } else if (!at("observes.case.when.attr") && !at("observes.case.when.operation")) {
        // The attr and operation of a binding's condition are known but not used; excluding them
        // in the test above keeps them from reaching the base class.
        PluginManifestParser::handleValue(value);
    }
}

// The navigation entries come from separate fields in any order, so the map is sent whole at the
// end, even when it is empty.
void ButtonParser::finished()
{
    PluginManifestParser::finished();
    send(Button::kSetNavigationActionMap(m_navigation));
    send(Button::kSetImageProvider(&m_images));
}

// Slide show

SlideshowParser::SlideshowParser(Core::VeskPlugin& plugin, Feature::ImageProvider& images, Feature::PluginProvider& plugins)
    : PluginManifestParser(plugin), m_images(images), m_plugins(plugins), m_enterViewDelay(0.0), m_transitionDuration(0.0)
{
    // Sent at construction, so the plugin has both providers before the first child arrives. It
    // receives plain pointers, so the providers must outlive its use of them.
    send(Slideshow::kSetImageProvider(&m_images));
    send(Slideshow::kSetPluginProvider(&m_plugins));
}

// Unlike the constructor above, the body sends nothing: the providers have already gone to the
// plugin.
SlideshowParser::SlideshowParser(SlideshowParser const& other)
    : PluginManifestParser(other), m_images(other.m_images), m_plugins(other.m_plugins),
      m_enterViewDelay(other.m_enterViewDelay), m_enterViewUnit(other.m_enterViewUnit),
      m_transitionDuration(other.m_transitionDuration), m_transitionUnit(other.m_transitionUnit), m_child(other.m_child)
{
}

SlideshowParser::~SlideshowParser() {}

int SlideshowParser::handleStruct(ionutil::IonParser* parser, int depth, std::string fieldName)
{
    // Only an unnamed struct directly at the children path is a child. A named one, such as the
    // bounds inside a child, goes to the base class, and its values come back to handleValue under
    // their longer path.
    if (!at(kChildren) || !fieldName.empty()) return PluginManifestParser::handleStruct(parser, depth, fieldName);
    m_child.clear();
    return parseItem(parser, depth, fieldName, m_child.fields(), Slideshow::kAddChild);
}

void SlideshowParser::handleValue(std::string const& value)
{
    // Child fields are tried first; for a path outside the children this returns false at once and
    // the slide show's own keys follow.
    if (m_child.add(keyPath(), value, true)) return;
    if (at("id"))
        send(Slideshow::kSetPluginId(value));
    else if (at("properties.initial_visibility"))
        send(Slideshow::kSetInitialVisibility(parseBool(value, "show", "hide")));
    else if (at("properties.initial_state"))
        send(Slideshow::kSetInitialState(value));
    else if (at("properties.circular_view"))
        send(Slideshow::kSetRollover(readBool(value)));
    else if (at("properties.play_context.loop_count"))
        send(Slideshow::kSetLoopCount(readInt(value)));
    else if (at("properties.play_context.process_order"))
        send(Slideshow::kSetProcessForward(parseBool(value, "forward", "backward")));
    else if (at("properties.play_context.transition_effect.duration.value"))
        m_transitionDuration = readDouble(value);
    else if (at("properties.play_context.transition_effect.duration.unit"))
        m_transitionUnit = value;
    else if (at("properties.play_context.fps"))
        send(Slideshow::kSetFrameRate(readDouble(value)));
    else if (at("events.completed.name"))
        send(Slideshow::kSetStopOnFirstFrame(parseBool(value, "reset", "")));
    else if (at("events.swipe.name"))
        send(Slideshow::kSetNavigationGesturesEnabled(parseBool(value, Slideshow::kChangeState, "")));
    else if (at("events.swipe.by"))
        readInt(value);
    else if (at("events.click.name"))
        send(Slideshow::kSetSingleTapEnabled(parseBool(value, "toggle_play", "")));
    else if (at("events.dblclick.name"))
        send(Slideshow::kSetDoubleTapEnabled(parseBool(value, "reset", "")));
    else if (at("events.enter_view.delay.value"))
        m_enterViewDelay = readDouble(value);
    else if (at("events.enter_view.delay.unit"))
        m_enterViewUnit = value;
    else if (!at("properties.play_context.transition_effect.type"))
        PluginManifestParser::handleValue(value);
}

void SlideshowParser::finished()
{
    PluginManifestParser::finished();
    // The delay arrives in thousandths and is sent in whole units, so 1500 becomes 1.5. It waits
    // until the end because value and unit are separate fields, and without a unit it is not sent
    // at all; the transition duration follows the same rule.
    if (!m_enterViewUnit.empty()) send(Slideshow::kSetAutomaticPlayDelay(m_enterViewDelay / 1000.0));
    if (!m_transitionUnit.empty()) send(Slideshow::kSetTransitionEffectDuration(m_transitionDuration / 1000.0));
    // Must stay last, since it tells the plugin that the properties are complete, including the
    // two durations sent just above.
    send(Slideshow::kFinishedParsing(true));
}

// Scrollable frame

ScrollableFrameParser::ScrollableFrameParser(Core::VeskPlugin& plugin, Feature::PluginProvider& plugins)
    : PluginManifestParser(plugin), m_plugins(plugins)
{
    // As with the slide show, the provider is sent before any child can be added.
    send(ScrollableFrame::kSetPluginProvider(&m_plugins));
}

ScrollableFrameParser::ScrollableFrameParser(ScrollableFrameParser const& other)
    : PluginManifestParser(other), m_plugins(other.m_plugins), m_child(other.m_child)
{
}

ScrollableFrameParser::~ScrollableFrameParser() {}

int ScrollableFrameParser::handleStruct(ionutil::IonParser* parser, int depth, std::string fieldName)
{
    if (!at(kChildren) || !fieldName.empty()) return PluginManifestParser::handleStruct(parser, depth, fieldName);
    // The field list is a member reused for each child, so it is emptied before parseItem fills it
    // again.
    m_child.clear();
    return parseItem(parser, depth, fieldName, m_child.fields(), ScrollableFrame::kAddChild);
}

void ScrollableFrameParser::handleValue(std::string const& value)
{
    // The false flag means a child's state is not taken here; such a value falls through the keys
    // below to the base class.
    if (m_child.add(keyPath(), value, false)) return;
    if (at("id"))
        send(ScrollableFrame::kSetPluginId(value));
    else if (at("properties.scroll_direction"))
        send(ScrollableFrame::kSetScrollDirection(value));
    else if (at("properties.scroll_indicators"))
        send(ScrollableFrame::kSetScrollIndicators(value));
    else
        PluginManifestParser::handleValue(value);
}

}  // namespace Manifests
}  // namespace Plugin
}  // namespace Vesk
