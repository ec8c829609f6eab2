/*
 * Holds the data of a laid-out page: word and image elements, page information, speech breaks and
 * decorations. The elements are layered: the abstract base keeps a position range and its covering
 * rectangles, the text layer adds a string, and the word and image classes add one field and their
 * type. Elements and page information get their contents in the constructor and offer getters,
 * while a decoration can also be changed through setters. A decoration ties two positions to a
 * shared style and an optional payload.
 */
#include <Vesk/Core/Decoration.h>
#include <Vesk/Core/PageElement.h>

namespace Vesk {
namespace Core {

PageElement::PageElement() {}
PageElement::~PageElement() {}

AbstractPageElement::AbstractPageElement(Types::Position const& start, Types::Position const& end,
                                         RectList const& rects)
    : m_range(start, end), m_rects(rects)
{
}
AbstractPageElement::~AbstractPageElement() {}
// The getters return references into the element, so a caller that outlives the element has to
// copy what it needs.
Types::PositionRange const& AbstractPageElement::getPositionRange() const { return m_range; }
PageElement::RectList const& AbstractPageElement::getCoveringRects() const { return m_rects; }

TextPageElement::TextPageElement(Types::Position const& start, Types::Position const& end, RectList const& rects,
                                 std::string const& text)
    : AbstractPageElement(start, end, rects), m_text(text)
{
}
TextPageElement::~TextPageElement() {}
std::string const& TextPageElement::getText() const { return m_text; }

WordPageElement::WordPageElement(Types::Position const& start, Types::Position const& end, RectList const& rects,
                                 std::string const& text, bool firstOnLine)
    : TextPageElement(start, end, rects, text), m_firstOnLine(firstOnLine)
{
}
WordPageElement::~WordPageElement() {}
PageElement::Type WordPageElement::getType() const { return eWord; }
bool WordPageElement::isFirstOnLine() const { return m_firstOnLine; }

ImagePageElement::ImagePageElement(Types::Position const& start, Types::Position const& end, RectList const& rects,
                                   std::string const& text, std::string const& imageReference)
    : TextPageElement(start, end, rects, text), m_imageReference(imageReference)
{
}
ImagePageElement::~ImagePageElement() {}
PageElement::Type ImagePageElement::getType() const { return eImage; }
// The size is ignored and the result is null, so a caller has to test the pointer before using it.
Feature::Image* ImagePageElement::createImage(Types::Dimension2D const&) const { return nullptr; }
std::string const& ImagePageElement::getImageReference() const { return m_imageReference; }

PageInfo::PageInfo(Types::Position const& position, uint32_t pageIndex, std::string const& label)
    : m_position(position), m_pageIndex(pageIndex), m_label(label)
{
}
PageInfo::~PageInfo() {}
Types::Position const& PageInfo::getPosition() const { return m_position; }
uint32_t PageInfo::getPageIndex() const { return m_pageIndex; }
std::string const& PageInfo::getLabel() const { return m_label; }

SpeechBreaker::SpeechBreaker(SpeechBreakerTag tag, Types::Position const& position)
    : m_tag(tag), m_position(position)
{
}
SpeechBreaker::SpeechBreaker(SpeechBreaker const& other) = default;
SpeechBreaker& SpeechBreaker::operator=(SpeechBreaker const& other) = default;
SpeechBreaker::~SpeechBreaker() {}
SpeechBreaker::SpeechBreakerTag SpeechBreaker::getType() const { return m_tag; }
Types::Position const& SpeechBreaker::getPosition() const { return m_position; }

DecorationStyle::DecorationStyle() {}
// Nothing is taken over from the source, here or in the assignment, so a derived style with fields
// has to copy them itself.
DecorationStyle::DecorationStyle(DecorationStyle const&) {}
DecorationStyle& DecorationStyle::operator=(DecorationStyle const&) { return *this; }
DecorationStyle::~DecorationStyle() {}

Decoration::Decoration() {}
Decoration::Decoration(Types::Position const& start, Types::Position const& end,
                       boost::shared_ptr<DecorationStyle> style)
    : m_start(start), m_end(end), m_style(style)
{
}
// A shared_ptr<void> remembers the deleter it was created with, so the payload is destroyed as its
// real type. Whoever reads it back has to know which type to cast to.
Decoration::Decoration(Types::Position const& start, Types::Position const& end,
                       boost::shared_ptr<DecorationStyle> style, boost::shared_ptr<void> payload)
    : m_start(start), m_end(end), m_style(style), m_payload(payload)
{
}
// The copy shares the style and payload objects with the original. A change inside the style
// object shows in both, while setStyle() on one leaves the other alone.
Decoration::Decoration(Decoration const& other) = default;
Decoration& Decoration::operator=(Decoration const& other) = default;
Decoration::~Decoration() {}
Types::Position const& Decoration::getStartPosition() const { return m_start; }
Types::Position const& Decoration::getEndPosition() const { return m_end; }
boost::shared_ptr<DecorationStyle> Decoration::getStyle() const { return m_style; }
boost::shared_ptr<void> Decoration::getPayload() const { return m_payload; }
// Neither this setter nor the next compares the two positions, so keeping them in order is up to
// the caller.
void Decoration::setStartPosition(Types::Position const& position) { m_start = position; }
void Decoration::setEndPosition(Types::Position const& position) { m_end = position; }
void Decoration::setStyle(boost::shared_ptr<DecorationStyle> style) { m_style = style; }
void Decoration::setPayload(boost::shared_ptr<void> payload) { m_payload = payload; }

DecorationListener::~DecorationListener() {}
DecorationDataProvider::~DecorationDataProvider() {}
DecorationOnClickListener::~DecorationOnClickListener() {}
DecorationHandler::~DecorationHandler() {}

} // namespace Core
} // namespace Vesk
