#pragma once

#include <Vesk/Core/Export.h>
#include <Vesk/Core/ViewSettings.h>
#include <Vesk/Types/Color.h>

#include <boost/shared_ptr.hpp>

namespace Vesk {
namespace Core {

class DecorationStyle;

// 2 and 3 stand for the orientation the view currently shows.
enum Orientation { eOrientationPortrait = 0, eOrientationLandscape = 1, eOrientationBoth = 2, eOrientationCurrent = 3 };

// The settings a book can change; six queries the book implementation answers.
class VESK_CORE_API Capabilities {
public:
    virtual bool canChangeFontSize() const = 0;
    virtual bool canChangeLineSpacing() const = 0;
    virtual bool canChangeMargins() const = 0;
    virtual bool canChangeColumnCount() const = 0;
    virtual bool canChangeColors() const = 0;
    virtual bool canZoomPages() const = 0;
    virtual ~Capabilities();
};

class VESK_CORE_API SettingsChangedListener {
public:
    virtual void onSettingsChanged(ViewSettings const& oldSettings, ViewSettings const& newSettings) = 0;
    virtual ~SettingsChangedListener();
};

// How a client changes the look of a content view; supplied by the book.
class VESK_CORE_API SettingsHandler {
public:
    virtual ViewSettings const& getSettings(Orientation orientation) const = 0;
    virtual void applySettings(ViewSettings const& settings, Orientation orientation) = 0;
    virtual boost::shared_ptr<Capabilities> getCapabilities() = 0;
    virtual void addSettingsChangedListener(boost::shared_ptr<SettingsChangedListener> listener) = 0;
    virtual void changeHighlightStyle(boost::shared_ptr<DecorationStyle> style, Types::Color const& first,
                                      Types::Color const& second, Types::Color const& third, float width1,
                                      float width2) = 0;
    virtual bool setPageZoom(float zoom) = 0;
    virtual ~SettingsHandler();
};

} // namespace Core
} // namespace Vesk
