/*
 * Reads three kinds of small entity: preview image lists, resource search paths and gradients.
 * They share one routine that opens the stream, steps to the first value and walks it with a
 * handler. Preview images and gradients are built in a new object that the caller receives only on
 * success, while resource paths are added to the book directly as each entry ends. Errors inside
 * image and stop lists are tolerated, so a damaged list gives fewer items instead of failing the
 * entity.
 */
#include "PreviewImagesCreator.h"

#include <cmath>
#include <cstdio>

#include "IDigitalBook.h"
#include "PropertyList.h"
#include "StreamParser.h"

namespace quorsdk {

namespace {

enum { kResultParseFailed = 4 };

// Opens a parser over the input, steps to its first value and walks it with the handler.
int parseEntity(IDigitalBook *book, const SharedPtr<__ISimpleIStream> &input, AbstractParserHandler &handler)
{
    StreamParser parser(book, input);
    int rc = parser.next();
    if (rc == 0) rc = parser.parseContainer(&handler);
    // Whatever code the parser or a handler returned, the caller sees kResultParseFailed.
    if (rc != 0) {
        parser.nextStream();
        return kResultParseFailed;
    }
    return 0;
}

// A number as a double; false for anything else (and for NaN, which orders nothing).
bool numberOf(const PropertyValue &value, double &out)
{
    if (!value.isNumeric()) return false;
    double number = value.getFloat();
    if (std::isnan(number)) return false;
    out = number;
    return true;
}

}  // namespace

PreviewImagesCreator::~PreviewImagesCreator() {}
ResourcePathCreator::~ResourcePathCreator() {}
GradientCreator::~GradientCreator() {}

// ---- preview images

int AbstractCreator::parsePreviewImages(const SharedPtr<__ISimpleIStream> &input, SharedPtr<IPreviewImages> &out)
{
    // The handler gets a plain pointer, so this owner is declared first and outlives it.
    SharedPtr<PreviewImages> images(new PreviewImages(m_book));
    handler_PreviewImagesStruct handler(m_book, images.get());
    int rc = parseEntity(m_book, input, handler);
    if (rc != 0) return rc;
    out = images;
    return 0;
}

handler_PreviewImagesStruct::~handler_PreviewImagesStruct() {}

int handler_PreviewImagesStruct::handleValue(StreamParser *, SymbolID field, PropertyValue value)
{
    if (field != kSym_section_name && field != kSym_story_name && field != kSym_orientation) return 0;
    // Other fields are ignored, and so are these three when the target has no property list.
    if (m_target->properties()) m_target->properties()->setProperty(field, value, true);
    return 0;
}

int handler_PreviewImagesStruct::handleList(StreamParser *parser, SymbolID field)
{
    // The list is parsed before its field is looked at, so an unknown list is read through as well
    // and its names are then dropped. Repeated fields append to the same vector.
    handler_ResourceList list(m_book);
    // What the list held before an error is kept.
    parser->parseContainer(&list);
    ResourceNameVector *target = nullptr;
    switch (field) {
    case kSym_toc: target = &m_target->toc(); break;
    case kSym_scrubbers: target = &m_target->scrubbers(); break;
    case kSym_thumbnails: target = &m_target->thumbnails(); break;
    default: return 0;
    }
    target->insert(target->end(), list.names().begin(), list.names().end());
    return 0;
}

handler_ResourceList::~handler_ResourceList() {}

int handler_ResourceList::handleValue(StreamParser *, SymbolID, PropertyValue value)
{
    // Entries that are not symbols are left out without an error.
    if (value.isSymbol()) m_names.push_back(static_cast<SymbolID>(value.getPayload()));
    return 0;
}

// ---- resource paths

int AbstractCreator::parseResourcePathRoot(const SharedPtr<__ISimpleIStream> &input)
{
    handler_ResourcePathRootStruct handler(m_book);
    return parseEntity(m_book, input, handler);
}

// Reads a stream holding a single entry, using the same handler as the entries of a root list.
int AbstractCreator::parseResourcePathEntry(const SharedPtr<__ISimpleIStream> &input)
{
    handler_ResourcePathEntryStruct handler(m_book);
    return parseEntity(m_book, input, handler);
}

handler_ResourcePathRootStruct::~handler_ResourcePathRootStruct() {}

int handler_ResourcePathRootStruct::handleList(StreamParser *parser, SymbolID field)
{
    if (field != kSym_entries) return 0;
    handler_ResourcePathEntryList entries(m_book);
    return parser->parseContainer(&entries);
}

handler_ResourcePathEntryList::~handler_ResourcePathEntryList() {}

int handler_ResourcePathEntryList::handleStruct(StreamParser *parser, SymbolID)
{
    handler_ResourcePathEntryStruct entry(m_book);
    return parser->parseContainer(&entry);
}

handler_ResourcePathEntryStruct::~handler_ResourcePathEntryStruct() {}

int handler_ResourcePathEntryStruct::handleValue(StreamParser *parser, SymbolID field, PropertyValue value)
{
    if (field == kSym_search_path && value.isString()) {
        m_path = value.getString(parser ? parser->getStringTable() : nullptr);
        const char *text = m_path.c_str();
        // The text may be null, and passing null for %s is undefined behaviour, hence the fallback
        // to an empty string.
        std::printf("resource path string is %s\n", text ? text : "");
    } else if (field == kSym_resource_name && value.isSymbol()) {
        m_name = static_cast<SymbolID>(value.getPayload());
    }
    return 0;
}

// Adds the path at the end of the struct, since path and name may come in either order. An entry
// lacking a path or a name, where 0 means no name, is dropped with 0.
int handler_ResourcePathEntryStruct::handleEnd(StreamParser *)
{
    const char *path = m_path.c_str();
    if (path && m_name != 0 && m_book) m_book->addResourcePath(path, static_cast<int32_t>(m_name));
    return 0;
}

// ---- gradients

int AbstractCreator::parseGradient(SharedPtr<__GradientDefinition> &out, const SharedPtr<__ISimpleIStream> &input)
{
    SharedPtr<__GradientDefinition> gradient(new __GradientDefinition());
    handler_GradientStruct handler(m_book, gradient);
    int rc = parseEntity(m_book, input, handler);
    if (rc != 0) return rc;
    out = gradient;
    return 0;
}

handler_GradientStruct::~handler_GradientStruct() {}

int handler_GradientStruct::handleValue(StreamParser *, SymbolID field, PropertyValue value)
{
    if (field == kSym_gradient_type) m_target->type = static_cast<SymbolID>(value.getPayload());
    else if (field == kSym_gradient_name) m_target->name = static_cast<SymbolID>(value.getPayload());
    return 0;
}

int handler_GradientStruct::handleList(StreamParser *parser, SymbolID field)
{
    if (field != kSym_gradient_stops) return 0;
    // The stops read before an error are kept.
    handler_GradientStopList stops(m_book, &m_target);
    parser->parseContainer(&stops);
    return 0;
}

handler_GradientStopList::~handler_GradientStopList() {}

int handler_GradientStopList::handleStruct(StreamParser *parser, SymbolID)
{
    handler_GradientStopStruct entry(m_book);
    parser->parseContainer(&entry);
    // The built flag is set in handleEnd, so a stop whose struct did not get that far is dropped,
    // and the list goes on.
    if (!entry.built()) return 0;
    Vector<GradientStop> &stops = (*m_target)->stops;
    // Keeps the offsets in ascending order by dropping a stop that goes back: of 0, 0.6, 0.4 and
    // 1, the 0.4 is left out. Equal offsets are kept. NaN would pass this comparison, which is why
    // numberOf rejects it.
    if (!stops.empty() && entry.stop().offset < stops.back().offset) return 0;
    stops.push_back(entry.stop());
    return 0;
}

handler_GradientStopStruct::~handler_GradientStopStruct() {}

int handler_GradientStopStruct::handleValue(StreamParser *, SymbolID field, PropertyValue value)
{
    double number = 0.0;
    switch (field) {
    case kSym_fill_color:
        if (value.isIntegerKind()) {
            m_colour = opaqueColour(static_cast<uint32_t>(value.getPayload()));
        } else if (numberOf(value, number)) {
            // Toward zero, then the low 32 bits as for an integer.
            double whole = std::trunc(number);
            // Converting a double outside the int64_t range is undefined, so magnitudes from
            // 9.2e18 up, just below 2^63, become 0. Going through unsigned types wraps negatives:
            // -1.5 truncates to -1 and gives 0xFFFFFFFF.
            int64_t bits = std::fabs(whole) < 9.2e18 ? static_cast<int64_t>(whole) : 0;
            m_colour = opaqueColour(static_cast<uint32_t>(static_cast<uint64_t>(bits)));
        }
        break;
    case kSym_fill_opacity:
        // A value that is not a number leaves the default in place; the offset below works the
        // same way.
        if (numberOf(value, number)) m_opacity = number;
        break;
    case kSym_gradient_stop:
        if (numberOf(value, number)) m_offset = number;
        break;
    default: break;
    }
    return 0;
}

// Splits the colour into channels from 0 to 1: 0xFF8000 gives red 1, green 128/255 or about 0.502,
// and blue 0. The top byte is not used, as opacity comes from its own field.
int handler_GradientStopStruct::handleEnd(StreamParser *)
{
    m_stop.offset = m_offset;
    m_stop.red = ((m_colour >> 16) & 0xFFu) / 255.0;
    m_stop.green = ((m_colour >> 8) & 0xFFu) / 255.0;
    m_stop.blue = (m_colour & 0xFFu) / 255.0;
    m_stop.opacity = m_opacity;
    m_built = true;
    return 0;
}

}  // namespace quorsdk
