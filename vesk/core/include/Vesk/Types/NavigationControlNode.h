/*
 * Describes table-of-contents entries and the cursor that moves between them. A node holds only
 * its own data and no links to parent or children, so the tree's shape is reached through
 * TreeIterator: move first, then ask for the current node.
 */
#pragma once

#include <Vesk/Core/Export.h>
#include <Vesk/Types/Buffer.h>
#include <Vesk/Types/Position.h>

#include <boost/shared_ptr.hpp>

#include <list>
#include <string>

namespace Vesk {
namespace Types {

// One entry of a table of contents. Book implementations derive from it and fill the
// fields, possibly on first request.
class VESK_CORE_API NavigationControlNode {
public:
    typedef boost::shared_ptr<Buffer> BufferHandle;
    typedef std::list<BufferHandle> BufferList;

    NavigationControlNode();

    // Text getters return references, so an override must return a string that outlives the call,
    // not a temporary.
    virtual std::string const& getExtraText1() const;
    virtual std::string const& getLabel() const;
    virtual std::string const& getEnumeration() const;
    virtual std::string const& getDesignation() const;
    virtual boost::shared_ptr<Position> getPosition() const;
    virtual std::string const& getExtraText2() const;
    virtual std::string const& getExtraText3() const;
    virtual bool getExtraFlag1() const;
    virtual std::string const& getExtraText4() const;
    virtual bool getExtraFlag2() const;
    virtual BufferHandle getExtraBuffer1() const;
    virtual BufferHandle getExtraBuffer2() const;
    // Returns a list by value, but its handles share the buffers with the node.
    virtual BufferList getPortraitThumbnails() const;
    virtual BufferList getLandscapeThumbnails() const;
    virtual BufferHandle getIcon() const;
    virtual ~NavigationControlNode();

protected:
    // Not mutable, so a const getter that fills a field on first request needs a cast or its own
    // mutable storage.
    boost::shared_ptr<Position> m_position;
    std::string m_label;
    std::string m_enumeration;
    std::string m_designation;
    std::string m_extraText1;
    std::string m_extraText2;
    std::string m_extraText3;
    BufferHandle m_extraBuffer1;
    BufferHandle m_extraBuffer2;
    BufferList m_portraitThumbnails;
    BufferList m_landscapeThumbnails;
    BufferHandle m_icon;
    std::string m_extraText4;
    bool m_extraFlag1;
    bool m_extraFlag2;
};

// Walks a table-of-contents tree.
class VESK_CORE_API TreeIterator {
public:
    // No call reports the current child index, so a full walk has to remember it for each level.
    virtual bool moveToChild(unsigned int index) = 0;
    virtual bool moveToParent() = 0;
    virtual unsigned int getChildCount() = 0;
    virtual bool moveToRoot() = 0;
    virtual boost::shared_ptr<NavigationControlNode> getCurrentNode() = 0;
    virtual ~TreeIterator();
};

} // namespace Types
} // namespace Vesk
