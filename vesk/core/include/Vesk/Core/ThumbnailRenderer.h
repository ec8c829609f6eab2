#pragma once

#include <Vesk/Core/Export.h>
#include <Vesk/Core/ViewSettings.h>
#include <Vesk/Types/Dimension2D.h>
#include <Vesk/Types/Position.h>

namespace Vesk {
namespace Feature {
class NativeGraphicsContext;
}

namespace Core {

class Book;

// Renders pages of a book off screen; supplied by the book.
class VESK_CORE_API ThumbnailRenderer {
public:
    // Implemented by the caller: the bitmaps to draw into.
    class VESK_CORE_API BitmapProvider {
    public:
        virtual ~BitmapProvider();
        // A context of that size, kept and owned by the provider; null when none can be made.
        virtual Feature::NativeGraphicsContext* createBitmapContext(unsigned int width, unsigned int height) = 0;
    };

    virtual ~ThumbnailRenderer();
    virtual Book const& getBook() const = 0;
    virtual ViewSettings const& getSettings() const = 0;
    virtual bool applySettings(ViewSettings const& settings) = 0;
    virtual bool wrapsContent() const = 0;
    virtual void setWrapsContent(bool wraps) = 0;
    virtual unsigned int getPageCount() const = 0;
    virtual bool getPageDimension(unsigned int pageIndex, Types::Dimension2D& dimension) = 0;
    virtual bool renderImageAtPage(unsigned int pageIndex, Types::Dimension2D const& size, BitmapProvider& provider) = 0;
    virtual bool renderFirstPageOfSection(unsigned int sectionIndex, Types::Dimension2D const& size,
                                          BitmapProvider& provider) = 0;
    virtual bool renderImageBetweenPositions(Types::Position const& start, Types::Position const& end,
                                             Types::Dimension2D const& size, BitmapProvider& provider) = 0;
};

} // namespace Core
} // namespace Vesk
