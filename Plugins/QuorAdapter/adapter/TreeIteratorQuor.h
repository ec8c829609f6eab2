// A cursor over a table-of-contents tree of NavigationControlNodeQuor nodes. It keeps the
// node it was made over and the node it stands on; the tree itself lives in the nodes. No
// lock: one iterator is used by one thread at a time.
#ifndef QUORADAPTER_TREEITERATORQUOR_H
#define QUORADAPTER_TREEITERATORQUOR_H

#include <boost/shared_ptr.hpp>

#include <Vesk/Types/NavigationControlNode.h>

namespace Vesk {
namespace Plugin {

class NavigationControlNodeQuor;

class TreeIteratorQuor : public Types::TreeIterator {
public:
    typedef boost::shared_ptr<NavigationControlNodeQuor> NodeHandle;

    // The node becomes the root and the current node; a null node makes every move fail.
    explicit TreeIteratorQuor(NodeHandle const& root);
    ~TreeIteratorQuor() override;

    // False, staying, when the current node has no child at the index.
    bool moveToChild(unsigned int index) override;
    // False at the top of the tree; climbs above the root when the root has a parent.
    bool moveToParent() override;
    // 0 without a current node.
    unsigned int getChildCount() override;
    // Back to the node the iterator was made over; false only without a current node.
    bool moveToRoot() override;
    boost::shared_ptr<Types::NavigationControlNode> getCurrentNode() override;

    // A null node changes nothing; the root stays.
    void setCurrentNode(NodeHandle const& node);

private:
    NodeHandle m_root;
    NodeHandle m_current;
};

}  // namespace Plugin
}  // namespace Vesk

#endif
