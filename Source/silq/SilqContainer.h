// Containers of the authoring model: a container wraps one content structure of the book
// (a box of a page holding other boxes, text or an image) with its type, layout and style
// properties; an image container shows one image resource, named in its `resource_name`
// property. The container iterator walks the top-level structures of a storyline, or the
// children of one container, wrapping each by its type. The book is not owned.
#ifndef SILQ_SILQCONTAINER_H
#define SILQ_SILQCONTAINER_H

#include "IStructure.h"
#include "SDKMemory.h"
#include "SilqInterfaces.h"

namespace quorsdk {
class IStoryLine;
}

namespace silq {

class SilqDigitalBook;

class SilqContainer : public virtual ISilqContainer {
public:
    QUORSDK_DECLARE_ALLOCATION
    SilqContainer(SilqDigitalBook *book, const quorsdk::SharedPtr<quorsdk::IStructure> &structure);
    ~SilqContainer() override;

    // 1 without a `type` (out untouched).
    Error getType(int32_t &out) override;
    // 1 when the structure has no property list yet.
    Error setProperty(int32_t symbol, const quorsdk::PropertyValue &value, bool absolute) override;
    // 0 also for an absent property (unset); 1 without a property list.
    Error getProperty(int32_t symbol, quorsdk::PropertyValue &out, bool *fromParent = nullptr) override;
    // Appends the child's structure (shared) after the earlier children. 1 for a child that
    // is not a container of this model, has no structure, or is this container or holds it
    // anywhere below (the tree must stay acyclic).
    Error addChild(const quorsdk::SharedPtr<ISilqContainer> &child) override;
    // 1 unless the value is a symbol.
    Error setLayout(const quorsdk::PropertyValue &value) override;
    Error getLayout(quorsdk::PropertyValue &out) override;

    const quorsdk::SharedPtr<quorsdk::IStructure> &getStructure() const { return structure; }

protected:
    SILQ_EXPORT quorsdk::SharedPtr<quorsdk::IUlxObject> getUlxObject() override;

    SilqDigitalBook *book;
    quorsdk::SharedPtr<quorsdk::IStructure> structure;
};

class SilqImageContainer : public SilqContainer, public virtual ISilqImageContainer {
public:
    SilqImageContainer(SilqDigitalBook *book, const quorsdk::SharedPtr<quorsdk::IStructure> &structure);
    ~SilqImageContainer() override;

    // Stores the resource's name as `resource_name`; 1 without a property list or resource.
    Error setImage(const quorsdk::SharedPtr<ISilqResource> &resource) override;
    // The book's resource named by `resource_name`; 1 when there is none (or id 0).
    Error getImage(quorsdk::SharedPtr<ISilqResource> &out) override;
};

class SilqContainerIterator : public ISilqContainerIterator {
public:
    QUORSDK_DECLARE_ALLOCATION
    // Over the storyline's top-level structures; at its end unless the storyline is one of
    // this model.
    explicit SilqContainerIterator(const quorsdk::SharedPtr<ISilqStoryline> &storyline);
    // Over a content list, kept alive by the storyline and by the optional structure that
    // holds the list.
    SilqContainerIterator(const quorsdk::SharedPtr<ISilqStoryline> &storyline, quorsdk::StructureVector *contentList,
                          const quorsdk::SharedPtr<quorsdk::IStructure> &listOwner = nullptr);
    ~SilqContainerIterator() override;

    // A new wrapper of the current structure: none for text, an untyped structure or at
    // the end; an image container for `image`; a container otherwise.
    quorsdk::SharedPtr<ISilqContainer> getCurrent() override;
    // kError_AtEnd when the walk is finished.
    Error next() override;
    bool isAtEnd() override;

private:
    SilqDigitalBook *book;
    quorsdk::SharedPtr<quorsdk::__StructureIterator> iterator;
    quorsdk::SharedPtr<quorsdk::IStructure> listOwner;
};

}  // namespace silq

#endif
