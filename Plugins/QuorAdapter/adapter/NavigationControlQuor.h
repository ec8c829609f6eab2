// The table of contents of one opened book. Every getTreeIterator call builds a new tree of
// NavigationControlNodeQuor entries from the `toc` container of the book's default reading
// order, attaches the images of its `thumbnails` container to the entries they target, and
// hands the tree out as a TreeIteratorQuor placed on the entry of the asked position.
//
// A node reads its texts, position and images from its SDK navigation unit on first
// request and keeps them. The nodes of a tree are held by the tree, which every node handle
// shares: a tree lives while its iterator or a node handed out of it does, and no node owns
// another. Nodes are made as the iterator reaches them. No lock: one tree is used by one
// thread at a time.
#ifndef QUORADAPTER_NAVIGATIONCONTROLQUOR_H
#define QUORADAPTER_NAVIGATIONCONTROLQUOR_H

#include <cstddef>
#include <cstdint>
#include <unordered_map>
#include <vector>

#include <boost/shared_ptr.hpp>
#include <boost/enable_shared_from_this.hpp>

#include <Vesk/Core/BookHandlers.h>
#include <Vesk/Types/NavigationControlNode.h>

#include "BookNavigationInfo.h"
#include "IBookContent.h"
#include "Navigation.h"
#include "SharedPtr.h"

namespace Vesk {
namespace Plugin {

class NavigationTree;

class NavigationControlNodeQuor : public Types::NavigationControlNode {
public:
    typedef boost::shared_ptr<NavigationControlNodeQuor> Handle;
    typedef quorsdk::SharedPtr<quorsdk::INavigationUnit> Unit;

    // A node of its own, outside any built tree: its parent and children are made on the fly
    // from the unit's. The unit and the provider are empty for a root.
    static Handle create(quorsdk::SharedPtr<quorsdk::IBookContent> const& content, Unit const& unit,
                         quorsdk::SharedPtr<quorsdk::INavigationProvider> const& provider);

    // Made by the tree that holds it: the node of an entry of the tree, or, without an
    // entry, a node made on the fly.
    NavigationControlNodeQuor(NavigationTree* tree, uint32_t entry, Unit const& unit);
    ~NavigationControlNodeQuor() override;
    NavigationControlNodeQuor(NavigationControlNodeQuor const&) = delete;
    NavigationControlNodeQuor& operator=(NavigationControlNodeQuor const&) = delete;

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

    // In a built tree the parent and children the build gave, the same node each time; a
    // node made on the fly makes new nodes over its unit's parent and children at each call.
    // Empty at the top of the tree and past the last child.
    Handle getParent() const;
    void getParent(Handle& out) const { out = getParent(); }
    Handle getChild(uint32_t index) const;
    void getChildAt(Handle& out, uint32_t index) const { out = getChild(index); }
    uint32_t getChildCount() const;

    Unit const& getUnit() const { return m_unit; }

    // The unit's target as a framework position (position id, or -1, and the long form of
    // the target; x and y 0).
    static boost::shared_ptr<Types::Position> createPositionFromNavigationUnit(Unit const& unit);
    // The unit's target position id widened with its sign, or -1: what the position of the
    // unit is compared by.
    static int64_t shortPositionOf(quorsdk::INavigationUnit* unit);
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
    void loadThumbnails(bool portrait, BufferList& out) const;
    Handle makeNode(Unit const& unit) const;
    bool onTheFly() const;

    NavigationTree* m_tree;  // holds this node
    uint32_t m_entry;
    Unit m_unit;
};

// One table of contents: its entries as the build found them (each with its unit, the
// short position of its target, its parent and its children, which lie one after the
// other), the thumbnails of the entries, and the nodes made of them. A node is made when it
// or a brother is first asked for, and the brothers are made together. The tree lives
// while a handle of one of its nodes does: every handle shares it.
class NavigationTree : public boost::enable_shared_from_this<NavigationTree> {
public:
    typedef NavigationControlNodeQuor Node;
    typedef NavigationControlNodeQuor::Unit Unit;

    static constexpr uint32_t kNone = 0xFFFFFFFFu;

    struct Entry {
        Unit unit;
        int64_t key = -1;
        uint32_t parent = kNone;
        uint32_t firstChild = 0;
        uint32_t childCount = 0;
        Node* node = nullptr;
    };

    NavigationTree(quorsdk::SharedPtr<quorsdk::IBookContent> const& content,
                   quorsdk::SharedPtr<quorsdk::INavigationProvider> const& provider);
    ~NavigationTree();
    NavigationTree(NavigationTree const&) = delete;
    NavigationTree& operator=(NavigationTree const&) = delete;

    // The build: the first count units (moved) become the entries after the last one, the
    // children of the parent; the first of them.
    uint32_t addEntries(quorsdk::NavigationUnitVector& units, std::size_t count, uint32_t parent);
    Entry& entry(uint32_t index) { return m_entries[index]; }
    std::size_t size() const { return m_entries.size(); }
    void addThumbnail(uint32_t entry, Unit const& unit, bool portrait);
    std::vector<Unit> const* thumbnails(uint32_t entry, bool portrait) const;

    // The node of the entry, made with its brothers on first request.
    Node* node(uint32_t entry);
    // A node of no entry.
    Node* nodeOnTheFly(Unit const& unit);
    Node::Handle handle(Node* node) { return node ? Node::Handle(shared_from_this(), node) : Node::Handle(); }

    quorsdk::IBookContent* content() const { return m_content.get(); }
    quorsdk::SharedPtr<quorsdk::IBookContent> const& sharedContent() const { return m_content; }
    quorsdk::SharedPtr<quorsdk::INavigationProvider> const& provider() const { return m_provider; }

private:
    struct Chunk {
        Node* nodes;
        std::size_t capacity;
        std::size_t used;
    };
    struct Thumbnails {
        std::vector<Unit> portrait;
        std::vector<Unit> landscape;
    };

    // Room for count nodes one after the other.
    Node* reserveNodes(std::size_t count);

    quorsdk::SharedPtr<quorsdk::IBookContent> m_content;
    quorsdk::SharedPtr<quorsdk::INavigationProvider> m_provider;
    std::vector<Entry> m_entries;
    std::unordered_map<uint32_t, Thumbnails> m_thumbnails;
    std::vector<Chunk> m_chunks;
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
