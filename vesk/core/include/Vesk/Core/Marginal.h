#pragma once

#include <Vesk/Core/Export.h>
#include <Vesk/Core/ViewSettings.h>
#include <Vesk/Types/Position.h>

#include <boost/make_shared.hpp>
#include <boost/shared_ptr.hpp>

#include <string>
#include <vector>

namespace Vesk {
namespace Core {

// A short styled text in the top (band 0) or bottom (band 1) margin of the page, at the
// left (placement 1), the centre (0) or the right (2). Clients fill the fields of their
// own marginals; the style gives the font, alignment, margins and text colour.
class Marginal {
public:
    Marginal()
        : band(0), placement(0), style(boost::make_shared<ViewSettings>()), content(boost::make_shared<std::string>())
    {
    }
    virtual ~Marginal() {}

    virtual int getBand() const { return band; }
    virtual int getPlacement() const { return placement; }
    virtual ViewSettings* getStyle() const { return style.get(); }
    virtual std::string* getContent() const { return content.get(); }

    int band;
    int placement;
    boost::shared_ptr<ViewSettings> style;
    boost::shared_ptr<std::string> content;
};

typedef std::vector<boost::shared_ptr<Marginal>> MarginalList;

// Supplied by a client: the marginals of the visible range. An empty answer means nothing
// to say; when two marginals name the same place, the later one wins.
class VESK_CORE_API MarginalDataProvider {
public:
    virtual boost::shared_ptr<MarginalList> getMarginals(Types::Position const& first, Types::Position const& last) = 0;
    virtual ~MarginalDataProvider();
};

// Supplied by a client: hears of clicks on its marginals; true when it consumed the click.
class VESK_CORE_API MarginalListener {
public:
    virtual bool onMarginalClicked(boost::shared_ptr<Marginal> marginal) = 0;
    virtual ~MarginalListener();
};

// What the host hands out for the marginals of its view.
class VESK_CORE_API MarginalHandler {
public:
    // Asks the provider again for the visible range.
    virtual void reloadMarginals() = 0;
    virtual void setMarginalDataProvider(boost::shared_ptr<MarginalDataProvider> provider) = 0;
    virtual void setMarginalListener(boost::shared_ptr<MarginalListener> listener) = 0;
    virtual ~MarginalHandler();
};

} // namespace Core
} // namespace Vesk
