#pragma once

#include <Vesk/Core/Export.h>
#include <Vesk/Types/Dimension2D.h>
#include <Vesk/Types/PositionRange.h>
#include <Vesk/Types/Rect2D.h>

#include <boost/core/noncopyable.hpp>

#include <list>
#include <string>

namespace Vesk {
namespace Feature {
class Image;
}

namespace Core {

// An element of a rendered page: its range in the book and the page areas it covers.
class VESK_CORE_API PageElement : private boost::noncopyable {
public:
    enum Type { eWord = 1, eImage = 2 };
    typedef std::list<Types::Rect2D<float>> RectList;

    PageElement();
    virtual ~PageElement();
    virtual Type getType() const = 0;
    virtual Types::PositionRange const& getPositionRange() const = 0;
    virtual RectList const& getCoveringRects() const = 0;
};

class VESK_CORE_API AbstractPageElement : public PageElement {
public:
    ~AbstractPageElement() override;
    Types::PositionRange const& getPositionRange() const override;
    RectList const& getCoveringRects() const override;

protected:
    AbstractPageElement(Types::Position const& start, Types::Position const& end, RectList const& rects);

private:
    Types::PositionRange m_range;
    RectList m_rects;
};

class VESK_CORE_API TextPageElement : public AbstractPageElement {
public:
    TextPageElement(Types::Position const& start, Types::Position const& end, RectList const& rects,
                    std::string const& text);
    ~TextPageElement() override;
    virtual std::string const& getText() const;

private:
    std::string m_text;
};

// One word on the page.
class VESK_CORE_API WordPageElement : public TextPageElement {
public:
    WordPageElement(Types::Position const& start, Types::Position const& end, RectList const& rects,
                    std::string const& text, bool firstOnLine);
    ~WordPageElement() override;
    Type getType() const override;
    virtual bool isFirstOnLine() const;

private:
    bool m_firstOnLine;
};

// An image on the page, with the book's reference to it.
class VESK_CORE_API ImagePageElement : public TextPageElement {
public:
    ImagePageElement(Types::Position const& start, Types::Position const& end, RectList const& rects,
                     std::string const& text, std::string const& imageReference);
    ~ImagePageElement() override;
    Type getType() const override;
    // A new image the caller owns; the framework's element has none and answers null.
    virtual Feature::Image* createImage(Types::Dimension2D const& size) const;
    std::string const& getImageReference() const;

private:
    std::string m_imageReference;
};

// One page of a book: its first position, its index and its label.
class VESK_CORE_API PageInfo : private boost::noncopyable {
public:
    PageInfo(Types::Position const& position, uint32_t pageIndex, std::string const& label);
    virtual ~PageInfo();

    Types::Position const& getPosition() const;
    uint32_t getPageIndex() const;
    std::string const& getLabel() const;

private:
    Types::Position m_position;
    uint32_t m_pageIndex;
    std::string m_label;
};

// A point at which speech breaks.
class VESK_CORE_API SpeechBreaker {
public:
    enum SpeechBreakerTag { eNone = 0, eBreak = 1 };

    SpeechBreaker(SpeechBreakerTag tag, Types::Position const& position);
    SpeechBreaker(SpeechBreaker const& other);
    SpeechBreaker& operator=(SpeechBreaker const& other);
    ~SpeechBreaker();

    SpeechBreakerTag getType() const;
    Types::Position const& getPosition() const;

private:
    SpeechBreakerTag m_tag;
    Types::Position m_position;
};

} // namespace Core
} // namespace Vesk
