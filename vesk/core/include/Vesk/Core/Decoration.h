#pragma once

#include <Vesk/Core/Export.h>
#include <Vesk/Types/Position.h>

#include <boost/shared_ptr.hpp>

#include <cstdint>
#include <list>

namespace Vesk {
namespace Core {

// A style the book knows how to draw, identified by the book's own handle.
class VESK_CORE_API DecorationStyle {
public:
    DecorationStyle();
    DecorationStyle(DecorationStyle const& other);
    DecorationStyle& operator=(DecorationStyle const& other);
    virtual int32_t getStyleId() const = 0;
    virtual ~DecorationStyle();
};

// A range of the book drawn in a style, with the client's own payload. Copies share the
// style and the payload.
class VESK_CORE_API Decoration {
public:
    Decoration();
    Decoration(Types::Position const& start, Types::Position const& end, boost::shared_ptr<DecorationStyle> style);
    Decoration(Types::Position const& start, Types::Position const& end, boost::shared_ptr<DecorationStyle> style,
               boost::shared_ptr<void> payload);
    Decoration(Decoration const& other);
    Decoration& operator=(Decoration const& other);
    ~Decoration();

    Types::Position const& getStartPosition() const;
    Types::Position const& getEndPosition() const;
    boost::shared_ptr<DecorationStyle> getStyle() const;
    boost::shared_ptr<void> getPayload() const;
    void setStartPosition(Types::Position const& position);
    void setEndPosition(Types::Position const& position);
    void setStyle(boost::shared_ptr<DecorationStyle> style);
    void setPayload(boost::shared_ptr<void> payload);

private:
    Types::Position m_start;
    Types::Position m_end;
    boost::shared_ptr<DecorationStyle> m_style;
    boost::shared_ptr<void> m_payload;
};

// Told when the decorations of a provider change.
class VESK_CORE_API DecorationListener {
public:
    virtual void onDecorationsChanged(std::list<Decoration> const& first, std::list<Decoration> const& second) = 0;
    virtual void onDecorationsReset() = 0;
    virtual ~DecorationListener();
};

// The client's source of decorations to draw.
class VESK_CORE_API DecorationDataProvider {
public:
    // Appends the decorations between start and end to out; answers how many it appended.
    virtual unsigned int getDecorations(Types::Position const& start, Types::Position const& end,
                                        boost::shared_ptr<DecorationStyle> style, std::list<Decoration>& out) = 0;
    virtual void setDecorationListener(boost::shared_ptr<DecorationListener> listener) = 0;
    virtual ~DecorationDataProvider();
};

// The client's handler of clicks on decorations.
class VESK_CORE_API DecorationOnClickListener {
public:
    virtual bool onDecorationClicked(Decoration const& decoration, float x, float y) = 0;
    virtual ~DecorationOnClickListener();
};

// A content view's decoration handling, supplied by the book.
class VESK_CORE_API DecorationHandler {
public:
    virtual void setDecorationOnClickListener(boost::shared_ptr<DecorationOnClickListener> listener) = 0;
    virtual void applyDecorationStyle(boost::shared_ptr<DecorationStyle> style, bool flag) = 0;
    virtual ~DecorationHandler();
};

} // namespace Core
} // namespace Vesk
