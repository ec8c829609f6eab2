// The table of contents of one opened book. Every getTreeIterator call builds a new tree of
// NavigationControlNodeQuor entries from the `toc` container of the book's default reading
// order, attaches the images of its `thumbnails` container to the entries they target, and
// hands the tree out as a TreeIteratorQuor placed on the entry of the asked position.
//
// A node reads its texts, position and images from its SDK navigation unit on first
// request and keeps them. Nodes hold their children strongly and their parent weakly, so a
// tree lives while its iterator (which holds the root) or a node handed out of it does. No
// lock: one tree is used by one thread at a time.
#ifndef QUORADAPTER_NAVIGATIONCONTROLQUOR_H
#define QUORADAPTER_NAVIGATIONCONTROLQUOR_H

#include <cstddef>
#include <cstdint>
#include <vector>

#include <boost/shared_ptr.hpp>
#include <boost/weak_ptr.hpp>

#include <Vesk/Core/BookHandlers.h>
#include <Vesk/Types/NavigationControlNode.h>

#include "BookNavigationInfo.h"
#include "IBookContent.h"
#include "Navigation.h"
#include "SharedPtr.h"

namespace Vesk {
namespace Plugin {

class NavigationControlNodeQuor : public Types::NavigationControlNode {
public:
    typedef boost::shared_ptr<NavigationControlNodeQuor> Handle;
    typedef quorsdk::SharedPtr<quorsdk::INavigationUnit> Unit;

    // The unit and the provider are empty for the root.
    NavigationControlNodeQuor(quorsdk::SharedPtr<quorsdk::IBookContent> const& content, Unit const& unit,
                              quorsdk::SharedPtr<quorsdk::INavigationProvider> const& provider);
    ~NavigationControlNodeQuor() override;

    // The unit's texts, read while the kept text is empty; empty on a failed read.
    std::string const& getLabel() const override;
    std::string const& getEnumeration() const override;
    std::string const& getDesignation() const override;
    // The unit's target: its position id (-1 when it has none) and the long form of its
    // target position; made on the first call and kept. Empty for the root.
    boost::shared_ptr<Types::Position> getPosition() const override;
    // Loaded on the first call; a thumbnail whose image cannot be read is an empty handle
    // at its place.
    BufferList getPortraitThumbnails() const override;
    BufferList getLandscapeThumbnails() const override;
    // The image of the unit's icon resource; empty when it has none or it cannot be read.
    BufferHandle getIcon() const override;

    // The kept parent while it lives, else a new node over the unit's parent; empty at the
    // top of the tree.
    Handle getParent() const;
    void getParent(Handle& out) const { out = getParent(); }
    // The kept children; without any, new nodes over the unit's children (none below a
    // node whose build was cut short).
    Handle getChild(uint32_t index) const;
    void getChildAt(Handle& out, uint32_t index) const { out = getChild(index); }
    uint32_t getChildCount() const;

    // The build.
    void setParent(Handle const& parent) { m_parent = parent; }
    void addChild(Handle const& child) { m_children.push_back(child); }
    void addPortraitThumbnailUnit(Unit const& unit) { m_portraitUnits.push_back(unit); }
    void addLandscapeThumbnailUnit(Unit const& unit) { m_landscapeUnits.push_back(unit); }
    // The node answers no children: the build left out what lies below it.
    void cutChildren() { m_cut = true; }
    Unit const& getUnit() const { return m_unit; }

    // The unit's target as a framework position (position id, or -1, and the long form of
    // the target; x and y 0).
    static boost::shared_ptr<Types::Position> createPositionFromNavigationUnit(Unit const& unit);
    // The unit's target position id widened with its sign, or -1: what the position of the
    // unit is compared by.
    static int64_t shortPositionOf(Unit const& unit);
    // The bytes of the resource as a new buffer holding what the stream gave; empty when
    // the resource or its stream cannot be had, or the stream is of unknown size or larger
    // than kMaxImageBytes.
    static BufferHandle loadResourceBuffer(quorsdk::IBookContent* content, quorsdk::SymbolID id);

    static constexpr int64_t kMaxImageBytes = int64_t(64) << 20;

private:
    typedef int (quorsdk::INavigationUnit::*TextRead)(quorsdk::ImmutableString&);

    // The caches fill on first request from const accessors; nodes are never made const.
    NavigationControlNodeQuor& self() const { return const_cast<NavigationControlNodeQuor&>(*this); }
    std::string const& readText(TextRead read, std::string& kept) const;
    void loadThumbnails(std::vector<Unit> const& units, BufferList& out) const;
    Handle makeNode(Unit const& unit) const;

    boost::weak_ptr<NavigationControlNodeQuor> m_parent;
    std::vector<Handle> m_children;
    quorsdk::SharedPtr<quorsdk::IBookContent> m_content;
    Unit m_unit;
    std::vector<Unit> m_landscapeUnits;
    std::vector<Unit> m_portraitUnits;
    quorsdk::SharedPtr<quorsdk::INavigationProvider> m_provider;
    bool m_cut = false;
};

class NavigationControlQuor : public Core::NavigationControl {
public:
    // Entries below this nesting are left out, as are entries past kMaxNodes in one tree.
    static constexpr int kMaxDepth = quorsdk::kMaxNavigationDepth;
    static constexpr std::size_t kMaxNodes = 100000;

    NavigationControlQuor(quorsdk::SharedPtr<quorsdk::IBookNavigationInfo> const& navigation,
                          quorsdk::SharedPtr<quorsdk::IBookContent> const& content);
    ~NavigationControlQuor() override;

    // Always empty.
    boost::shared_ptr<Types::NavigationControlNode> findNode(Types::Position const& position) override;
    // A new tree at each call, the iterator on the entry that holds the position (the
    // deepest entry at or before it), else on the root. Failures give smaller trees.
    boost::shared_ptr<Types::TreeIterator> getTreeIterator(Types::Position const& position) override;
    // Always 0.
    int getState() override;

private:
    class Build;

    quorsdk::SharedPtr<quorsdk::IBookNavigationInfo> m_navigation;
    quorsdk::SharedPtr<quorsdk::IBookContent> m_content;
};

}  // namespace Plugin
}  // namespace Vesk

#endif
