#include "NavigationControlQuor.h"

#include <new>
#include <string>
#include <unordered_map>
#include <unordered_set>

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

// ---- NavigationControlNodeQuor

NavigationControlNodeQuor::NavigationControlNodeQuor(quorsdk::SharedPtr<quorsdk::IBookContent> const& content,
                                                     Unit const& unit,
                                                     quorsdk::SharedPtr<quorsdk::INavigationProvider> const& provider)
    : m_content(content), m_unit(unit), m_provider(provider)
{
}

NavigationControlNodeQuor::~NavigationControlNodeQuor() {}

std::string const& NavigationControlNodeQuor::readText(TextRead read, std::string& kept) const
{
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
    if (!m_position && m_unit) self().m_position = createPositionFromNavigationUnit(m_unit);
    return m_position;
}

NavigationControlNodeQuor::BufferHandle NavigationControlNodeQuor::getIcon() const
{
    if (!m_icon && m_unit) {
        quorsdk::SymbolID id = 0;
        if (m_unit->getIcon(id) == 0 && id != 0) self().m_icon = loadResourceBuffer(m_content.get(), id);
    }
    return m_icon;
}

void NavigationControlNodeQuor::loadThumbnails(std::vector<Unit> const& units, BufferList& out) const
{
    if (!out.empty()) return;
    for (Unit const& unit : units) {
        quorsdk::SymbolID id = 0;
        if (unit && unit->getIcon(id) == 0 && id != 0) out.push_back(loadResourceBuffer(m_content.get(), id));
    }
}

NavigationControlNodeQuor::BufferList NavigationControlNodeQuor::getPortraitThumbnails() const
{
    loadThumbnails(m_portraitUnits, self().m_portraitThumbnails);
    return m_portraitThumbnails;
}

NavigationControlNodeQuor::BufferList NavigationControlNodeQuor::getLandscapeThumbnails() const
{
    loadThumbnails(m_landscapeUnits, self().m_landscapeThumbnails);
    return m_landscapeThumbnails;
}

NodeHandle NavigationControlNodeQuor::makeNode(Unit const& unit) const
{
    return boost::make_shared<NavigationControlNodeQuor>(m_content, unit, m_provider);
}

NodeHandle NavigationControlNodeQuor::getParent() const
{
    if (NodeHandle parent = m_parent.lock()) return parent;
    Unit unit;
    if (m_unit && m_unit->getParent(unit) == 0 && unit) return makeNode(unit);
    return NodeHandle();
}

NodeHandle NavigationControlNodeQuor::getChild(uint32_t index) const
{
    if (!m_children.empty()) return index < m_children.size() ? m_children[index] : NodeHandle();
    if (m_cut || !m_unit) return NodeHandle();
    quorsdk::NavigationUnitVector children;
    if (m_unit->getChildren(children) != 0 || index >= children.size() || !children[index]) return NodeHandle();
    return makeNode(children[index]);
}

uint32_t NavigationControlNodeQuor::getChildCount() const
{
    if (!m_children.empty()) return static_cast<uint32_t>(m_children.size());
    if (m_cut || !m_unit) return 0;
    return m_unit->getChildCount();
}

int64_t NavigationControlNodeQuor::shortPositionOf(Unit const& unit)
{
    uint32_t id = 0;
    if (!unit || unit->getTargetPositionId(id) != 0) return Types::Position::kInvalidPosition;
    return static_cast<int64_t>(static_cast<int32_t>(id));
}

boost::shared_ptr<Types::Position> NavigationControlNodeQuor::createPositionFromNavigationUnit(Unit const& unit)
{
    boost::shared_ptr<std::string> longForm = boost::make_shared<std::string>();
    quorsdk::Position target;
    if (unit && unit->getTargetPosition(target) == 0) *longForm = quorsdk::__SerializedPosition(target).text();
    return boost::make_shared<PositionQuor>(shortPositionOf(unit), longForm, 0.0, 0.0);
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
    if (size < 0 || size > kMaxImageBytes) return BufferHandle();
    unsigned char* bytes = new (std::nothrow) unsigned char[static_cast<std::size_t>(size)]();
    if (!bytes) return BufferHandle();
    int64_t done = 0;
    while (done < size) {
        int got = stream->read(bytes + done, static_cast<int>(size - done));
        if (got <= 0) break;
        done += got;
    }
    try {
        return boost::make_shared<Types::OwnBuffer>(bytes, static_cast<uint32_t>(done), &deleteBytes);
    } catch (std::bad_alloc const&) {
        delete[] bytes;
        return BufferHandle();
    }
}

// ---- NavigationControlQuor

// One tree being built: the entries by the short position of their target (all targets are
// points 0, 0, so positions are equal exactly when their short forms are), the units on the
// path being added, and the count of nodes made.
class NavigationControlQuor::Build {
public:
    Build(quorsdk::SharedPtr<quorsdk::IBookContent> const& content,
          quorsdk::SharedPtr<quorsdk::INavigationProvider> const& provider)
        : m_content(content), m_provider(provider)
    {
    }

    // Adds the unit under the parent, then its children, at the nesting depth (1 for the
    // top level). A unit met again on its own path, or one at the depth limit, gets a node
    // without children; past the node budget nothing is added.
    void addNode(NodeHandle const& parent, Unit const& unit, int depth)
    {
        if (!unit || m_nodes >= kMaxNodes) return;
        ++m_nodes;
        NodeHandle node = boost::make_shared<NavigationControlNodeQuor>(m_content, unit, m_provider);
        node->setParent(parent);
        if (parent) parent->addChild(node);
        if (depth >= kMaxDepth || !m_path.insert(unit.get()).second) {
            node->cutChildren();
        } else {
            quorsdk::NavigationUnitVector children;
            if (unit->getChildren(children) == 0) {
                for (Unit const& child : children) addNode(node, child, depth + 1);
                if (m_nodes >= kMaxNodes) node->cutChildren();
            }
            m_path.erase(unit.get());
        }
        // After the children: of entries with one target the last one stored owns it.
        m_entries[NavigationControlNodeQuor::shortPositionOf(unit)] = node;
    }

    NodeHandle find(Unit const& unit) const
    {
        auto found = m_entries.find(NavigationControlNodeQuor::shortPositionOf(unit));
        return found == m_entries.end() ? NodeHandle() : found->second;
    }

    void addThumbnail(Unit const& unit, bool portrait, bool landscape) const
    {
        NodeHandle node = find(unit);
        if (!node) return;
        if (portrait) node->addPortraitThumbnailUnit(unit);
        if (landscape) node->addLandscapeThumbnailUnit(unit);
    }

private:
    quorsdk::SharedPtr<quorsdk::IBookContent> m_content;
    quorsdk::SharedPtr<quorsdk::INavigationProvider> m_provider;
    std::unordered_map<int64_t, NodeHandle> m_entries;
    std::unordered_set<quorsdk::INavigationUnit*> m_path;
    std::size_t m_nodes = 0;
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
    NodeHandle root = boost::make_shared<NavigationControlNodeQuor>(m_content, Unit(),
                                                                     quorsdk::SharedPtr<quorsdk::INavigationProvider>());
    Unit target;
    quorsdk::SharedPtr<quorsdk::INavigationProvider> provider;
    if (m_navigation && m_navigation->getNavigationProvider(provider, quorsdk::kSym_default) == 0 && provider) {
        Build build(m_content, provider);
        quorsdk::SharedPtr<quorsdk::INavigationContainer> toc;
        if (provider->getNavigationContainer(toc, quorsdk::kSym_toc) == 0 && toc) {
            if (position != Types::Position() &&
                toc->findNavigationUnit(target, static_cast<uint32_t>(position.getShortPosition())) != 0)
                target.reset();
            for (Unit const& unit : unitsOf(*toc, quorsdk::kSym_null)) build.addNode(root, unit, 1);
        }
        quorsdk::SharedPtr<quorsdk::INavigationContainer> thumbnails;
        if (provider->getNavigationContainer(thumbnails, quorsdk::kSym_thumbnails) == 0 && thumbnails) {
            if (thumbnails->hasConditionalEntries()) {
                for (Unit const& unit : unitsOf(*thumbnails, quorsdk::kSym_both)) build.addThumbnail(unit, true, true);
                for (Unit const& unit : unitsOf(*thumbnails, quorsdk::kSym_landscape))
                    build.addThumbnail(unit, false, true);
                for (Unit const& unit : unitsOf(*thumbnails, quorsdk::kSym_portrait))
                    build.addThumbnail(unit, true, false);
            } else {
                for (Unit const& unit : unitsOf(*thumbnails, quorsdk::kSym_null)) build.addThumbnail(unit, true, true);
            }
        }
        boost::shared_ptr<TreeIteratorQuor> iterator = boost::make_shared<TreeIteratorQuor>(root);
        if (target) iterator->setCurrentNode(build.find(target));
        return iterator;
    }
    return boost::make_shared<TreeIteratorQuor>(root);
}

}  // namespace Plugin
}  // namespace Vesk
