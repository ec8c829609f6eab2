/*
 * Walks a navigation tree through a fixed root and a current node. A move to a child or parent
 * replaces the current node only when the node asked for comes back, so a failed move leaves the
 * place unchanged. Without a current node the moves fail and the child count is 0.
 */
#include "TreeIteratorQuor.h"

#include "NavigationControlQuor.h"

namespace Vesk {
namespace Plugin {

TreeIteratorQuor::TreeIteratorQuor(NodeHandle const& root) : m_root(root), m_current(root) {}

TreeIteratorQuor::~TreeIteratorQuor() {}

bool TreeIteratorQuor::moveToChild(unsigned int index)
{
    if (!m_current) return false;
    NodeHandle child;
    m_current->getChildAt(child, index);
    if (!child) return false;
    m_current = child;
    return true;
}

bool TreeIteratorQuor::moveToParent()
{
    if (!m_current) return false;
    NodeHandle parent;
    m_current->getParent(parent);
    if (!parent) return false;
    m_current = parent;
    return true;
}

unsigned int TreeIteratorQuor::getChildCount() { return m_current ? m_current->getChildCount() : 0; }

bool TreeIteratorQuor::moveToRoot()
{
    if (!m_current) return false;
    m_current = m_root;
    return true;
}

boost::shared_ptr<Types::NavigationControlNode> TreeIteratorQuor::getCurrentNode() { return m_current; }

void TreeIteratorQuor::setCurrentNode(NodeHandle const& node)
{
    // An empty handle is ignored, so the iterator keeps its place.
    if (node) m_current = node;
}

}  // namespace Plugin
}  // namespace Vesk
