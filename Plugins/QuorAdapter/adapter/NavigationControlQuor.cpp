/*
 * Builds a navigation tree from a book's table of contents and serves it through node handles.
 * getTreeIterator takes the units from the navigation provider, lets Build enter them into a
 * NavigationTree and file thumbnails by target, and returns an iterator at the root or at the
 * requested entry. Nodes are made when first asked for; they read texts, position and images from
 * their unit on demand and keep them. A node with an entry finds its relatives through the tree's
 * indices, while one on the fly asks its unit and wraps each answer in a new tree.
 */
#include "NavigationControlQuor.h"

#include <algorithm>
#include <new>
#include <utility>
#include <string>
#include <unordered_map>

#include <boost/make_shared.hpp>

#include <Vesk/Types/Buffer.h>

#include "Position.h"
#include "PositionQuor.h"
#include "Resource.h"
#include "SimpleIStream.h"
#include "StringTable.h"
#include "TreeIteratorQuor.h"
#include "UlxSymbols.h"

namespace Vesk {
namespace Plugin {

namespace {

typedef NavigationControlNodeQuor::Handle NodeHandle;
typedef NavigationControlNodeQuor::Unit Unit;

void deleteBytes(unsigned char* bytes) { delete[] bytes; }

// The units of a container for a condition; none when the call fails.
quorsdk::NavigationUnitVector unitsOf(quorsdk::INavigationContainer& container, quorsdk::SymbolID condition)
{
    quorsdk::NavigationUnitVector units;
    if (container.getNavigationUnits(units, condition) != 0) units.clear();
    return units;
}

}  // namespace

// ---- NavigationTree

NavigationTree::NavigationTree(quorsdk::SharedPtr<quorsdk::IBookContent> const& content,
                               quorsdk::SharedPtr<quorsdk::INavigationProvider> const& provider)
    : m_content(content), m_provider(provider)
{
}

NavigationTree::~NavigationTree()
{
    // Nodes were built by placement new in raw memory, so each is destroyed by hand, newest first,
    // before its chunk is released. Only the first used slots hold nodes.
    for (auto chunk = m_chunks.rbegin(); chunk != m_chunks.rend(); ++chunk) {
        for (std::size_t i = chunk->used; i > 0; --i) chunk->nodes[i - 1].~Node();
        ::operator delete(static_cast<void*>(chunk->nodes));
    }
}

uint32_t NavigationTree::addEntries(quorsdk::NavigationUnitVector& units, std::size_t count, uint32_t parent)
{
    uint32_t first = static_cast<uint32_t>(m_entries.size());
    // Brothers get consecutive indices, so a parent needs only firstChild and childCount. With a
    // count of 0 the returned index names no entry yet.
    count = std::min(count, units.size());
    for (std::size_t i = 0; i < count; ++i) {
        m_entries.emplace_back();
        m_entries.back().unit = std::move(units[i]);
        m_entries.back().parent = parent;
    }
    return first;
}

void NavigationTree::addThumbnail(uint32_t entry, Unit const& unit, bool portrait)
{
    Thumbnails& lists = m_thumbnails[entry];
    (portrait ? lists.portrait : lists.landscape).push_back(unit);
}

std::vector<NavigationTree::Unit> const* NavigationTree::thumbnails(uint32_t entry, bool portrait) const
{
    // Null means no thumbnail at all for the entry; the list for one orientation can still be
    // empty when only the other got units.
    auto found = m_thumbnails.find(entry);
    if (found == m_thumbnails.end()) return nullptr;
    return portrait ? &found->second.portrait : &found->second.landscape;
}

NavigationTree::Node* NavigationTree::reserveNodes(std::size_t count)
{
    // The nodes of one request must lie side by side, and made nodes never move. With 10 of 16
    // slots used, a request for 8 opens a new chunk and leaves 6 slots unused; a request for 40
    // gets a chunk of exactly 40.
    if (m_chunks.empty() || m_chunks.back().capacity - m_chunks.back().used < count) {
        std::size_t capacity = std::max<std::size_t>(count, 16);
        // Room in the list is made first, so that push_back can't throw and leak the memory just
        // allocated.
        m_chunks.reserve(m_chunks.size() + 1);
        m_chunks.push_back({static_cast<Node*>(::operator new(capacity * sizeof(Node))), capacity, 0});
    }
    // The slots aren't counted yet: callers raise used after each constructed node, so the
    // destructor never touches an unbuilt one.
    return m_chunks.back().nodes + m_chunks.back().used;
}

NavigationTree::Node* NavigationTree::node(uint32_t index)
{
    if (index >= m_entries.size()) return nullptr;
    if (m_entries[index].node) return m_entries[index].node;
    // The brothers: the parent's children, or the root alone.
    uint32_t first = index, count = 1;
    // A whole group is made at once. For entry 6, whose parent has firstChild 5 and childCount 3,
    // nodes 5, 6 and 7 are built; a later call for 7 finds its node ready.
    if (m_entries[index].parent != kNone) {
        Entry const& parent = m_entries[m_entries[index].parent];
        first = parent.firstChild;
        count = parent.childCount;
    }
    Node* nodes = reserveNodes(count);
    Chunk& chunk = m_chunks.back();
    for (uint32_t i = 0; i < count; ++i) {
        Entry& brother = m_entries[first + i];
        brother.node = new (nodes + i) Node(this, first + i, brother.unit);
        ++chunk.used;
    }
    return m_entries[index].node;
}

NavigationTree::Node* NavigationTree::nodeOnTheFly(Unit const& unit)
{
    Node* place = reserveNodes(1);
    Node* made = new (place) Node(this, kNone, unit);
    ++m_chunks.back().used;
    return made;
}

// ---- NavigationControlNodeQuor

NavigationControlNodeQuor::NavigationControlNodeQuor(NavigationTree* tree, uint32_t entry, Unit const& unit)
    : m_tree(tree), m_entry(entry), m_unit(unit)
{
}

NavigationControlNodeQuor::~NavigationControlNodeQuor() {}

NodeHandle NavigationControlNodeQuor::create(quorsdk::SharedPtr<quorsdk::IBookContent> const& content,
                                             Unit const& unit,
                                             quorsdk::SharedPtr<quorsdk::INavigationProvider> const& provider)
{
    // This tree gets no entries; it supplies the node's memory, content and provider. The local
    // pointer ends with the call, so the handle has to keep the tree alive.
    boost::shared_ptr<NavigationTree> tree = boost::make_shared<NavigationTree>(content, provider);
    return tree->handle(tree->nodeOnTheFly(unit));
}

bool NavigationControlNodeQuor::onTheFly() const { return m_entry == NavigationTree::kNone; }

std::string const& NavigationControlNodeQuor::readText(TextRead read, std::string& kept) const
{
    // An empty string means not read yet, so a unit without text is asked again at each call,
    // while a found text is kept and returned by reference.
    if (kept.empty() && m_unit) {
        quorsdk::ImmutableString text;
        if (((*m_unit).*read)(text) == 0 && text.c_str() && text.length() > 0)
            kept.assign(text.c_str(), static_cast<std::size_t>(text.length()));
    }
    return kept;
}

std::string const& NavigationControlNodeQuor::getLabel() const
{
    return readText(&quorsdk::INavigationUnit::getLabel, self().m_label);
}

std::string const& NavigationControlNodeQuor::getEnumeration() const
{
    return readText(&quorsdk::INavigationUnit::getEnumeration, self().m_enumeration);
}

std::string const& NavigationControlNodeQuor::getDesignation() const
{
    return readText(&quorsdk::INavigationUnit::getDesignation, self().m_designation);
}

boost::shared_ptr<Types::Position> NavigationControlNodeQuor::getPosition() const
{
    // createPositionFromNavigationUnit gives an object even when the target can't be read, so one
    // call is enough for the node's life.
    if (!m_position && m_unit) self().m_position = createPositionFromNavigationUnit(m_unit);
    return m_position;
}

NavigationControlNodeQuor::BufferHandle NavigationControlNodeQuor::getIcon() const
{
    if (!m_icon && m_unit) {
        quorsdk::SymbolID id = 0;
        if (m_unit->getIcon(id) == 0 && id != 0) self().m_icon = loadResourceBuffer(m_tree->content(), id);
    }
    return m_icon;
}

void NavigationControlNodeQuor::loadThumbnails(bool portrait, BufferList& out) const
{
    // A filled list has been loaded before. Nodes on the fly have no entry, and thumbnails are
    // filed by entry.
    if (!out.empty() || onTheFly()) return;
    std::vector<Unit> const* units = m_tree->thumbnails(m_entry, portrait);
    if (!units) return;
    for (Unit const& unit : *units) {
        quorsdk::SymbolID id = 0;
        // Units without an icon are skipped, but a resource that fails to load adds a null handle
        // to the list.
        if (unit && unit->getIcon(id) == 0 && id != 0) out.push_back(loadResourceBuffer(m_tree->content(), id));
    }
}

NavigationControlNodeQuor::BufferList NavigationControlNodeQuor::getPortraitThumbnails() const
{
    loadThumbnails(true, self().m_portraitThumbnails);
    return m_portraitThumbnails;
}

NavigationControlNodeQuor::BufferList NavigationControlNodeQuor::getLandscapeThumbnails() const
{
    loadThumbnails(false, self().m_landscapeThumbnails);
    return m_landscapeThumbnails;
}

NodeHandle NavigationControlNodeQuor::makeNode(Unit const& unit) const
{
    return create(m_tree->sharedContent(), unit, m_tree->provider());
}

NodeHandle NavigationControlNodeQuor::getParent() const
{
    if (!onTheFly()) {
        uint32_t parent = m_tree->entry(m_entry).parent;
        return parent == NavigationTree::kNone ? NodeHandle() : m_tree->handle(m_tree->node(parent));
    }
    // Nothing is remembered on this path: each call makes a new node, even for the same parent.
    Unit unit;
    if (m_unit && m_unit->getParent(unit) == 0 && unit) return makeNode(unit);
    return NodeHandle();
}

NodeHandle NavigationControlNodeQuor::getChild(uint32_t index) const
{
    if (!onTheFly()) {
        NavigationTree::Entry const& entry = m_tree->entry(m_entry);
        return index < entry.childCount ? m_tree->handle(m_tree->node(entry.firstChild + index)) : NodeHandle();
    }
    quorsdk::NavigationUnitVector children;
    if (!m_unit || m_unit->getChildren(children) != 0 || index >= children.size() || !children[index])
        return NodeHandle();
    return makeNode(children[index]);
}

uint32_t NavigationControlNodeQuor::getChildCount() const
{
    if (!onTheFly()) return m_tree->entry(m_entry).childCount;
    return m_unit ? m_unit->getChildCount() : 0;
}

int64_t NavigationControlNodeQuor::shortPositionOf(quorsdk::INavigationUnit* unit)
{
    uint32_t id = 0;
    if (!unit || unit->getTargetPositionId(id) != 0) return Types::Position::kInvalidPosition;
    // The id is read as signed 32 bits: 0xFFFFFFFF becomes -1, not 4294967295.
    return static_cast<int64_t>(static_cast<int32_t>(id));
}

boost::shared_ptr<Types::Position> NavigationControlNodeQuor::createPositionFromNavigationUnit(Unit const& unit)
{
    boost::shared_ptr<std::string> longForm = boost::make_shared<std::string>();
    quorsdk::Position target;
    if (unit && unit->getTargetPosition(target) == 0) *longForm = quorsdk::__SerializedPosition(target).text();
    return boost::make_shared<PositionQuor>(shortPositionOf(unit.get()), longForm, 0.0, 0.0);
}

NavigationControlNodeQuor::BufferHandle NavigationControlNodeQuor::loadResourceBuffer(quorsdk::IBookContent* content,
                                                                                       quorsdk::SymbolID id)
{
    if (!content) return BufferHandle();
    quorsdk::SharedPtr<quorsdk::IResource> resource;
    if (content->getResource(resource, id) != 0 || !resource) return BufferHandle();
    quorsdk::SharedPtr<quorsdk::__ISimpleIStream> stream;
    if (resource->getContentStream(stream) != 0 || !stream) return BufferHandle();
    int64_t const size = stream->getSize();
    // Checked before allocating, as the stream itself states the size. Zero passes and ends in an
    // empty buffer.
    if (size < 0 || size > kMaxImageBytes) return BufferHandle();
    unsigned char* bytes = new (std::nothrow) unsigned char[static_cast<std::size_t>(size)]();
    if (!bytes) return BufferHandle();
    int64_t done = 0;
    // A read may return less than asked. The loop stops at the end or an error, and the buffer
    // then has the length read: 600 of 1000 announced bytes give a buffer of 600.
    while (done < size) {
        int got = stream->read(bytes + done, static_cast<int>(size - done));
        if (got <= 0) break;
        done += got;
    }
    // Until the buffer exists nothing owns the bytes, so a failed make_shared must free them here;
    // later deleteBytes does it.
    try {
        return boost::make_shared<Types::OwnBuffer>(bytes, static_cast<uint32_t>(done), &deleteBytes);
    } catch (std::bad_alloc const&) {
        delete[] bytes;
        return BufferHandle();
    }
}

// ---- NavigationControlQuor

// One tree being built: its entries, each group of brothers followed by their own children,
// and the entries in the order they are recorded, after their children. Of entries with one
// target (all targets are points 0, 0, so positions are equal exactly when their short
// forms are) the one recorded last owns it.
class NavigationControlQuor::Build {
public:
    explicit Build(NavigationTree& tree) : m_tree(tree) {}

    // The units become the children of the entry, each followed by its own children down
    // to the depth limit. A unit met again on its own path has no children; past the budget
    // of entries nothing more is added.
    void addChildren(uint32_t parent, quorsdk::NavigationUnitVector& units, int depth)
    {
        // The extra one stands for the root. With only the root present, room is kMaxNodes; the
        // comparison keeps the unsigned subtraction from wrapping.
        std::size_t room = kMaxNodes + 1 > m_tree.size() ? kMaxNodes + 1 - m_tree.size() : 0;
        uint32_t count = static_cast<uint32_t>(std::min(room, units.size()));
        if (count == 0) return;
        // The whole group is entered before any recursion, which keeps brothers adjacent. For A
        // and B under the root, with C under A, the entries are A 1, B 2, C 3.
        uint32_t first = m_tree.addEntries(units, count, parent);
        m_tree.entry(parent).firstChild = first;
        m_tree.entry(parent).childCount = count;
        for (uint32_t i = first; i < first + count; ++i) {
            quorsdk::INavigationUnit* unit = m_tree.entry(i).unit.get();
            // Only the path down to here is searched, so a unit may have children in several
            // branches and just a loop is cut.
            if (unit && depth < kMaxDepth && std::find(m_path.begin(), m_path.end(), unit) == m_path.end()) {
                quorsdk::NavigationUnitVector children;
                if (unit->getChildren(children) == 0 && !children.empty()) {
                    m_path.push_back(unit);
                    addChildren(i, children, depth + 1);
                    m_path.pop_back();
                }
            }
            m_tree.entry(i).key = NavigationControlNodeQuor::shortPositionOf(unit);
            // Recorded after its children: A, B and C above give the order 3, 1, 2. Since the last
            // one wins, an entry beats its own descendants with the same target.
            m_order.push_back(i);
        }
    }

    // The entry that owns the unit's target; kNone when no entry has it.
    uint32_t find(Unit const& unit) const
    {
        int64_t key = NavigationControlNodeQuor::shortPositionOf(unit.get());
        for (auto at = m_order.rbegin(); at != m_order.rend(); ++at)
            if (m_tree.entry(*at).key == key) return *at;
        return NavigationTree::kNone;
    }

    void addThumbnails(quorsdk::NavigationUnitVector const& units, bool portrait, bool landscape)
    {
        if (units.empty()) return;
        // Built at the first use from m_order, so all entries must be added by then. Later entries
        // overwrite earlier ones with the same key, which agrees with find.
        if (m_owners.empty())
            for (uint32_t entry : m_order) m_owners[m_tree.entry(entry).key] = entry;
        for (Unit const& unit : units) {
            auto owner = m_owners.find(NavigationControlNodeQuor::shortPositionOf(unit.get()));
            if (owner == m_owners.end()) continue;
            if (portrait) m_tree.addThumbnail(owner->second, unit, true);
            if (landscape) m_tree.addThumbnail(owner->second, unit, false);
        }
    }

private:
    NavigationTree& m_tree;
    // Entry indices in recording order; the root isn't among them, so find can't return it.
    std::vector<uint32_t> m_order;
    std::unordered_map<int64_t, uint32_t> m_owners;
    std::vector<quorsdk::INavigationUnit*> m_path;
};

NavigationControlQuor::NavigationControlQuor(quorsdk::SharedPtr<quorsdk::IBookNavigationInfo> const& navigation,
                                             quorsdk::SharedPtr<quorsdk::IBookContent> const& content)
    : m_navigation(navigation), m_content(content)
{
}

NavigationControlQuor::~NavigationControlQuor() {}

boost::shared_ptr<Types::NavigationControlNode> NavigationControlQuor::findNode(Types::Position const&)
{
    return boost::shared_ptr<Types::NavigationControlNode>();
}

int NavigationControlQuor::getState() { return 0; }

boost::shared_ptr<Types::TreeIterator> NavigationControlQuor::getTreeIterator(Types::Position const& position)
{
    quorsdk::SharedPtr<quorsdk::INavigationProvider> provider;
    if (!m_navigation || m_navigation->getNavigationProvider(provider, quorsdk::kSym_default) != 0) provider.reset();
    boost::shared_ptr<NavigationTree> tree = boost::make_shared<NavigationTree>(m_content, provider);
    // One null unit serves as the root, entry 0, so even without a provider the iterator gets a
    // node to stand on.
    quorsdk::NavigationUnitVector root(1);
    tree->addEntries(root, 1, NavigationTree::kNone);
    uint32_t start = NavigationTree::kNone;
    if (provider) {
        Build build(*tree);
        quorsdk::SharedPtr<quorsdk::INavigationContainer> toc;
        if (provider->getNavigationContainer(toc, quorsdk::kSym_toc) == 0 && toc) {
            Unit target;
            // A default position asks for no start node. The cast undoes the sign change of
            // shortPositionOf, and a failed lookup must not leave a target behind.
            if (position != Types::Position() &&
                toc->findNavigationUnit(target, static_cast<uint32_t>(position.getShortPosition())) != 0)
                target.reset();
            quorsdk::NavigationUnitVector entries = unitsOf(*toc, quorsdk::kSym_null);
            build.addChildren(0, entries, 1);
            // The start is the entry that owns the target, not necessarily the unit found; without
            // one the iterator is left at the root.
            if (target) start = build.find(target);
        }
        quorsdk::SharedPtr<quorsdk::INavigationContainer> thumbnails;
        if (provider->getNavigationContainer(thumbnails, quorsdk::kSym_thumbnails) == 0 && thumbnails) {
            if (thumbnails->hasConditionalEntries()) {
                // The lists keep the order of adding, so units for both orientations come before
                // those for one alone.
                build.addThumbnails(unitsOf(*thumbnails, quorsdk::kSym_both), true, true);
                build.addThumbnails(unitsOf(*thumbnails, quorsdk::kSym_landscape), false, true);
                build.addThumbnails(unitsOf(*thumbnails, quorsdk::kSym_portrait), true, false);
            } else {
                build.addThumbnails(unitsOf(*thumbnails, quorsdk::kSym_null), true, true);
            }
        }
    }
    boost::shared_ptr<TreeIteratorQuor> iterator = boost::make_shared<TreeIteratorQuor>(tree->handle(tree->node(0)));
    if (start != NavigationTree::kNone) iterator->setCurrentNode(tree->handle(tree->node(start)));
    return iterator;
}

}  // namespace Plugin
}  // namespace Vesk
