/*
 * Gives bodies to the small shared parts of the reader's core and type classes: base destructors,
 * fallback answers, convenience overloads and event arguments. Book's short overloads build a
 * default argument and pass control to the fuller overload of the same name. The transition events
 * turn the shared ranges they are given into values while they are constructed, so a null range is
 * settled there and not in their readers. NavigationControlNode hands out its stored fields and
 * computes nothing.
 */
#include <Vesk/Core/Book.h>

#include <Vesk/Core/BookHandlers.h>
#include <Vesk/Core/BookInfo.h>
#include <Vesk/Core/Marginal.h>
#include <Vesk/Core/NavigationHandler.h>
#include <Vesk/Core/SelectionManager.h>
#include <Vesk/Core/SettingsHandler.h>
#include <Vesk/Core/ThumbnailRenderer.h>
#include <Vesk/Types/NavigationControlNode.h>
#include <Vesk/Types/ResourceStream.h>
#include <Vesk/Types/WordIterator.h>

#include <boost/make_shared.hpp>

namespace Vesk {
namespace Core {

Book::Book() {}
// Copying takes nothing from the source, and assignment leaves the target as it was. A field added
// to Book would not travel with a copy until both bodies handle it.
Book::Book(Book const&) {}
Book& Book::operator=(Book const&) { return *this; }
Book::~Book() {}

// Passes on a newly made default Position. A derived class that declares just one overload of this
// name hides the others unless it adds a using-declaration.
boost::shared_ptr<Types::WordIterator> Book::createWordIterator() const
{
    return createWordIterator(boost::make_shared<Types::Position>());
}

// Each call makes its own ViewSettings, so two viewers requested this way are not handed the same
// settings object.
boost::shared_ptr<ContentViewer> Book::createContentViewer() const
{
    return createContentViewer(boost::make_shared<ViewSettings>());
}

// Ignores the position and answers 0, so this result cannot order positions or tell them apart.
int64_t BookInfo::getLocationFromPosition(Types::Position const&) const { return 0; }
// The result is a null pointer, not an empty string, so test it before dereferencing.
boost::shared_ptr<std::string> BookInfo::getExtendedMetadata() const { return boost::shared_ptr<std::string>(); }
int BookInfo::getExtendedValue() const { return 0; }
BookInfo::~BookInfo() {}

// A derived destructor calls its base destructor, so these empty bodies are needed even where a
// destructor is declared pure virtual.
ContainerHandler::~ContainerHandler() {}
PageInfoProvider::PageInfoProvider() {}
PageInfoProvider::~PageInfoProvider() {}
PageElementProvider::~PageElementProvider() {}
NavigationControl::~NavigationControl() {}
AccessibilityHandler::~AccessibilityHandler() {}
ResourceRequestListener::~ResourceRequestListener() {}
Capabilities::~Capabilities() {}
SettingsChangedListener::~SettingsChangedListener() {}
SettingsHandler::~SettingsHandler() {}
NavigationListener::~NavigationListener() {}
NavigationHandler::~NavigationHandler() {}
MarginalDataProvider::~MarginalDataProvider() {}
MarginalListener::~MarginalListener() {}
MarginalHandler::~MarginalHandler() {}
SelectionState::~SelectionState() {}
SelectionListener::~SelectionListener() {}
SelectionHandler::~SelectionHandler() {}
SelectionManager::~SelectionManager() {}
ThumbnailRenderer::~ThumbnailRenderer() {}
ThumbnailRenderer::BitmapProvider::~BitmapProvider() {}

namespace {
// Returns by value and replaces null with a default-constructed range, which lets the event
// constructors accept a null pointer without dereferencing it.
Types::PositionRange rangeOrDefault(boost::shared_ptr<Types::PositionRange> const& range)
{
    return range ? *range : Types::PositionRange();
}
} // namespace

NavigationTransitionEventArgs::NavigationTransitionEventArgs(boost::shared_ptr<Types::PositionRange> range,
                                                             bool pageTurn)
    : m_range(rangeOrDefault(range)), m_pageTurn(pageTurn)
{
}
NavigationTransitionEventArgs::~NavigationTransitionEventArgs() {}

// The range reached goes to the base class and the one left stays here: moving from A to B gives
// m_range B and m_previous A. Both parameters have the same type, so swapped arguments would still
// compile.
NavigationTransitionEndEventArgs::NavigationTransitionEndEventArgs(boost::shared_ptr<Types::PositionRange> left,
                                                                   boost::shared_ptr<Types::PositionRange> reached,
                                                                   bool pageTurn)
    : NavigationTransitionEventArgs(reached, pageTurn), m_previous(rangeOrDefault(left))
{
}
NavigationTransitionEndEventArgs::~NavigationTransitionEndEventArgs() {}

} // namespace Core

namespace Types {

ResourceStream::~ResourceStream() {}
WordIterator::~WordIterator() {}
TreeIterator::~TreeIterator() {}

// The flags are set explicitly because a plain bool member would otherwise start with an
// indeterminate value.
NavigationControlNode::NavigationControlNode() : m_extraFlag1(false), m_extraFlag2(false) {}
NavigationControlNode::~NavigationControlNode() {}
// The string getters return references into the node, so copy the text if it must outlive the
// node.
std::string const& NavigationControlNode::getExtraText1() const { return m_extraText1; }
std::string const& NavigationControlNode::getLabel() const { return m_label; }
std::string const& NavigationControlNode::getEnumeration() const { return m_enumeration; }
std::string const& NavigationControlNode::getDesignation() const { return m_designation; }
// Returns a shared pointer by value, so the caller's copy keeps the position alive after the node
// is gone.
boost::shared_ptr<Position> NavigationControlNode::getPosition() const { return m_position; }
std::string const& NavigationControlNode::getExtraText2() const { return m_extraText2; }
std::string const& NavigationControlNode::getExtraText3() const { return m_extraText3; }
bool NavigationControlNode::getExtraFlag1() const { return m_extraFlag1; }
std::string const& NavigationControlNode::getExtraText4() const { return m_extraText4; }
bool NavigationControlNode::getExtraFlag2() const { return m_extraFlag2; }
NavigationControlNode::BufferHandle NavigationControlNode::getExtraBuffer1() const { return m_extraBuffer1; }
NavigationControlNode::BufferHandle NavigationControlNode::getExtraBuffer2() const { return m_extraBuffer2; }
NavigationControlNode::BufferList NavigationControlNode::getPortraitThumbnails() const { return m_portraitThumbnails; }
NavigationControlNode::BufferList NavigationControlNode::getLandscapeThumbnails() const { return m_landscapeThumbnails; }
NavigationControlNode::BufferHandle NavigationControlNode::getIcon() const { return m_icon; }

} // namespace Types
} // namespace Vesk
