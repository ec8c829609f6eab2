/*
 * Walks an Ion manifest and hands each scalar, turned into text, to handleValue under a dotted key
 * path. The typed handle overloads and handleSymbol all end in the string overload, which pushes
 * the field name, calls the hook and pops; enter does the same around a nested container and also
 * counts the depth. Path and depth are shared by all these calls, so a push needs its pop on each
 * way out. The static readers turn text back into numbers, and PluginManifestParser gathers event
 * flags during the walk and applies them at its end.
 */
#include "ManifestParser.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <exception>
#include <typeinfo>
#include <utility>

#include <boost/lexical_cast/bad_lexical_cast.hpp>

#include <Vesk/Core/Exception.h>

#include "ManifestText.h"

namespace Vesk {
namespace Plugin {
namespace Manifests {
namespace {

const char kBubble[] = "properties.event_propagation.bubble";
const char kPassThrough[] = "properties.event_propagation.pass_through";
const char kZoomLock[] = "properties.zoom_lock";
const char kOrientationLock[] = "properties.orientation_lock";
const char kStop[] = "stop";

// As "%.17g" writes it, so that the text reads back as the same double.
std::string doubleText(double value)
{
    if (std::isnan(value)) return std::signbit(value) ? "-nan" : "nan";
    if (std::isinf(value)) return std::signbit(value) ? "-infinity" : "infinity";
    // Seventeen digits with sign, point and exponent need at most 24 characters, so the buffer
    // cannot run out and the error code is not looked at. 0.1 becomes "0.10000000000000001"; 5.0
    // becomes "5", which readInt still accepts.
    char text[40];
    std::to_chars_result const written = std::to_chars(text, text + sizeof text, value, std::chars_format::general, 17);
    return std::string(text, written.ptr);
}

// The whole text as a number of type T: an optional sign, then what from_chars reads.
template <typename T>
T readNumber(std::string const& value)
{
    char const* first = value.data();
    char const* const last = first + value.size();
    // from_chars takes no leading plus, so one is skipped and "+5" reads as 5. In "+-5" the plus
    // stays and makes from_chars fail; skipping it would let the text pass as -5.
    if (first != last && *first == '+' && last - first > 1 && first[1] != '-' && first[1] != '+') ++first;
    T number{};
    std::from_chars_result const read = std::from_chars(first, last, number);
    // Empty text, a number out of T's range and leftover characters all fail: as an int,
    // "2147483648" and "12px" both throw.
    if (first == last || read.ec != std::errc() || read.ptr != last)
        throw boost::bad_lexical_cast(typeid(std::string), typeid(T));
    return number;
}

}  // namespace

BaseParser::BaseParser(Core::VeskPlugin& plugin) : m_plugin(plugin), m_depth(1)
{
    m_keyPath.reserve(128);
}

BaseParser::BaseParser(BaseParser const& other)
    : ionutil::ParserHandler(other), m_plugin(other.m_plugin), m_keyPath(other.m_keyPath), m_depth(other.m_depth)
{
}

BaseParser::~BaseParser() {}

// With the path "facets", pushing "children" gives "facets.children" and answers 6, and pop(6)
// brings back "facets". An empty name adds nothing, and its pop then changes nothing.
unsigned BaseParser::push(std::string const& name)
{
    unsigned const length = static_cast<unsigned>(m_keyPath.size());
    if (name.empty()) return length;
    if (!m_keyPath.empty() && m_keyPath.back() != '.') m_keyPath += '.';
    m_keyPath += name;
    return length;
}

void BaseParser::pop(unsigned length)
{
    if (length < m_keyPath.size()) m_keyPath.resize(length);
}

bool BaseParser::at(std::string const& path) const
{
    return m_keyPath == path;
}

bool BaseParser::at(char const* path) const
{
    return m_keyPath.compare(path) == 0;
}

int BaseParser::handle(ionutil::IonParser* parser, int depth, double value, std::string fieldName)
{
    return handle(parser, depth, doubleText(value), std::move(fieldName));
}

int BaseParser::handle(ionutil::IonParser* parser, int depth, bool value, std::string fieldName)
{
    return handle(parser, depth, std::string(value ? "1" : "0"), std::move(fieldName));
}

int BaseParser::handle(ionutil::IonParser* parser, int depth, long long value, std::string fieldName)
{
    return handle(parser, depth, std::to_string(value), std::move(fieldName));
}

int BaseParser::handle(ionutil::IonParser*, int, std::string value, std::string fieldName)
{
    unsigned const length = push(fieldName);
    try {
        handleValue(value);
    } catch (std::exception const& e) {
        // Printed before the pop, while the key path still names the failing field.
        std::printf("ERROR:  parser encountered exception: %s when parsing value %s at locatoin %s\n",
                    printable(e.what()).c_str(), printable(value).c_str(), printable(m_keyPath).c_str());
        pop(length);
        return 1;
    }
    pop(length);
    return 0;
}

int BaseParser::handleSymbol(ionutil::IonParser* parser, int depth, int, std::string symbolText, std::string fieldName)
{
    return handle(parser, depth, std::move(symbolText), std::move(fieldName));
}

int BaseParser::enter(ionutil::IonParser* parser, std::string const& fieldName)
{
    // Refused before path or depth change, so there is nothing to undo. The manifest struct is
    // level 1 and level 64 is the deepest one entered.
    if (m_depth >= kMaxDepth) {
        std::printf("ERROR:  manifest nested deeper than %d levels\n", kMaxDepth);
        return 1;
    }
    unsigned const length = push(fieldName);
    ++m_depth;
    // The container's fields come back to this same object, so a nested container passes through
    // here again with the longer path.
    int const result = parser->parseContainer(this);
    --m_depth;
    pop(length);
    return result;
}

int BaseParser::handleStruct(ionutil::IonParser* parser, int, std::string fieldName)
{
    return enter(parser, fieldName);
}

int BaseParser::handleList(ionutil::IonParser* parser, int, std::string fieldName)
{
    return enter(parser, fieldName);
}

int BaseParser::finished(ionutil::IonParser*)
{
    // Only the manifest struct's own level; nested ones under empty field names also end
    // with an empty key path.
    if (m_depth == 1) finished();
    return 0;
}

void BaseParser::finished() {}

bool BaseParser::parseBool(std::string const& value, std::string const& trueText, std::string const& falseText)
{
    // The order matters when both words are empty: the answer is then true.
    if (trueText.empty() || value == trueText) return true;
    if (falseText.empty() || value == falseText) return false;
    throw Core::InvalidArgument("Exception");
}

bool BaseParser::readBool(std::string const& value)
{
    if (value == "1" || value == "+1") return true;
    if (value == "0" || value == "+0" || value == "-0") return false;
    throw boost::bad_lexical_cast(typeid(std::string), typeid(bool));
}

int BaseParser::readInt(std::string const& value)
{
    return readNumber<int>(value);
}

double BaseParser::readDouble(std::string const& value)
{
    return readNumber<double>(value);
}

float BaseParser::readFloat(std::string const& value)
{
    return readNumber<float>(value);
}

void BaseParser::send(Types::Property const& property)
{
    m_plugin.execute(boost::any(property));
}

int BaseParser::parseItem(ionutil::IonParser* parser, int depth, std::string const& fieldName, PropertyList& item,
                          Field<PropertyList> const& key)
{
    item.clear();
    // The qualified call goes round a derived class's override of handleStruct; a virtual call
    // from inside such an override would land in it again without end.
    int const result = BaseParser::handleStruct(parser, depth, fieldName);
    send(key(item));
    return result;
}

PluginManifestParser::PluginManifestParser(Core::VeskPlugin& plugin) : BaseParser(plugin), m_eventPropagation(0) {}

PluginManifestParser::PluginManifestParser(PluginManifestParser const& other)
    : BaseParser(other), m_eventPropagation(other.m_eventPropagation)
{
}

PluginManifestParser::~PluginManifestParser() {}

void PluginManifestParser::handleValue(std::string const& value)
{
    // The bits add up over the walk and are applied only in finished(), so the two keys may come
    // in either order. A value other than "stop" sets no bit.
    if (at(kBubble) && value == kStop && m_plugin.isInteractive()) {
        m_eventPropagation |= Core::UIEventHandler::eBubbleStop;
    } else if (at(kPassThrough) && value == kStop && m_plugin.isInteractive()) {
        m_eventPropagation |= Core::UIEventHandler::ePassThroughStop;
    } else if (at(kZoomLock)) {
        Core::OnScreenPlugin* onScreen = dynamic_cast<Core::OnScreenPlugin*>(&m_plugin);
        // readBool runs first, so malformed text ends the manifest even for a plug-in that is not
        // on screen. A false value leaves the lock as it is.
        if (readBool(value) && onScreen && m_plugin.isOnScreen()) onScreen->setZoomLock(true);
    } else if (at(kOrientationLock)) {
        Core::OnScreenPlugin* onScreen = dynamic_cast<Core::OnScreenPlugin*>(&m_plugin);
        if (!onScreen || !m_plugin.isOnScreen()) return;
        // Any text other than the two words, the empty one included, sets eNoLock; nothing is
        // thrown.
        onScreen->setImmutableOrientationLock(value == "portrait"    ? Core::OrientationLockingPlugin::ePortrait
                                              : value == "landscape" ? Core::OrientationLockingPlugin::eLandscape
                                                                     : Core::OrientationLockingPlugin::eNoLock);
    }
}

void PluginManifestParser::finished()
{
    if (!m_eventPropagation || !m_plugin.isInteractive()) return;
    if (Core::UIEventHandler* handler = dynamic_cast<Core::OnScreenInteractivePlugin*>(&m_plugin))
        handler->setEventFlags(m_eventPropagation);
}

}  // namespace Manifests
}  // namespace Plugin
}  // namespace Vesk
