/*
 * Reads and edits the SDK structures behind the model's containers. A container shares ownership
 * of its structure and keeps type, layout and image name in that structure's property list, not in
 * itself, so two wrappers of one structure see the same values. addChild links two structures
 * after a search that keeps the tree free of cycles. The iterator drives an SDK structure iterator
 * and picks the wrapper class from the type of the current structure, making a new wrapper at each
 * getCurrent that yields one.
 */
#include "SilqContainer.h"

#include <unordered_set>
#include <vector>

#include "PropertyList.h"
#include "SilqAssert.h"
#include "SilqDigitalBook.h"
#include "SilqStoryline.h"
#include "StoryLine.h"

namespace silq {

namespace {

const char kSource[] = "..\\..\\Source\\silq\\SilqContainer";

// Whether target is root or lies anywhere below it; each structure is visited once.
bool contains(const quorsdk::SharedPtr<quorsdk::IStructure> &root, const quorsdk::IStructure *target)
{
    // The search keeps its own stack instead of recursing, so deep nesting does not use up the
    // call stack. Plain pointers are enough because root keeps the structures below it alive
    // through their shared children.
    std::vector<quorsdk::IStructure *> pending{root.get()};
    std::unordered_set<quorsdk::IStructure *> seen;
    while (!pending.empty()) {
        quorsdk::IStructure *current = pending.back();
        pending.pop_back();
        // A structure reached through two parents is expanded only the first time, which also ends
        // the loop if the structures already form a cycle. Null children are dropped here as well.
        if (!current || !seen.insert(current).second)
            continue;
        if (current == target)
            return true;
        for (const quorsdk::SharedPtr<quorsdk::IStructure> &child : current->getChildren())
            pending.push_back(child.get());
    }
    return false;
}

}  // namespace

SilqContainer::SilqContainer(SilqDigitalBook *book, const quorsdk::SharedPtr<quorsdk::IStructure> &structure)
    : book(book), structure(structure)
{
    SILQ_ASSERT(book != nullptr, kSource, "book != NULL");
    SILQ_ASSERT(structure, kSource, "structure != NULL");
}

SilqContainer::~SilqContainer() {}

quorsdk::SharedPtr<quorsdk::IUlxObject> SilqContainer::getUlxObject() { return structure; }

Error SilqContainer::getType(int32_t &out)
{
    if (!structure)
        return kError_Failed;
    const quorsdk::SharedPtr<quorsdk::__PropertyList> &list = structure->getPropertyList();
    // The test comes first so that out stays untouched without a type; getProperty would answer an
    // unset value for an absent property.
    if (!list || !list->hasProperty(quorsdk::kSym_type, true))
        return kError_Failed;
    out = list->getProperty(quorsdk::kSym_type).getPayload();
    return kError_Success;
}

Error SilqContainer::setProperty(int32_t symbol, const quorsdk::PropertyValue &value, bool absolute)
{
    quorsdk::__PropertyList *list = structure ? structure->getProperties() : nullptr;
    if (!list)
        return kError_Failed;
    list->setProperty(symbol, value, absolute);
    return kError_Success;
}

Error SilqContainer::getProperty(int32_t symbol, quorsdk::PropertyValue &out, bool *fromParent)
{
    if (!structure)
        return kError_Failed;
    const quorsdk::SharedPtr<quorsdk::__PropertyList> &list = structure->getPropertyList();
    if (!list)
        return kError_Failed;
    out = list->getProperty(symbol, fromParent);
    return kError_Success;
}

Error SilqContainer::addChild(const quorsdk::SharedPtr<ISilqContainer> &child)
{
    // The cast gives null both for an empty child and for a container of another class, so one
    // test covers the two.
    SilqContainer *container = dynamic_cast<SilqContainer *>(child.get());
    if (!container || !container->structure || !structure)
        return kError_Failed;
    // The search starts at the child and looks for this container, and it must come before the
    // append. If outer holds inner, inner.addChild(outer) starts at outer, finds inner and fails.
    // Because the root itself is compared too, adding a container to itself fails as well.
    if (contains(container->structure, structure.get()))
        return kError_Failed;
    structure->appendChild(container->structure);
    return kError_Success;
}

Error SilqContainer::setLayout(const quorsdk::PropertyValue &value)
{
    if (!value.isSymbol())
        return kError_Failed;
    return setProperty(quorsdk::kSym_layout, value, true);
}

Error SilqContainer::getLayout(quorsdk::PropertyValue &out)
{
    return getProperty(quorsdk::kSym_layout, out, nullptr) == kError_Success ? kError_Success : kError_Failed;
}

SilqImageContainer::SilqImageContainer(SilqDigitalBook *book, const quorsdk::SharedPtr<quorsdk::IStructure> &structure)
    : SilqContainer(book, structure)
{
}

SilqImageContainer::~SilqImageContainer() {}

Error SilqImageContainer::setImage(const quorsdk::SharedPtr<ISilqResource> &resource)
{
    // The property list is tested here because the answer of setProperty below is not looked at.
    if (!structure || !structure->getProperties() || !resource)
        return kError_Failed;
    // Only the name is stored, not the resource, so getImage has to look the resource up in the
    // book again.
    setProperty(quorsdk::kSym_resource_name, quorsdk::PropertyValue::initSymbol(resource->getName()), true);
    return kError_Success;
}

Error SilqImageContainer::getImage(quorsdk::SharedPtr<ISilqResource> &out)
{
    quorsdk::PropertyValue name;
    // A successful getProperty is not enough, since an absent property also succeeds with an unset
    // value. The symbol test turns that case away, and id 0 names no resource.
    if (getProperty(quorsdk::kSym_resource_name, name) != kError_Success || !name.isSymbol() || name.getPayload() == 0)
        return kError_Failed;
    quorsdk::SharedPtr<ISilqBookContent> content;
    if (!book || book->getBookContent(content) != kError_Success || !content)
        return kError_Failed;
    return content->getResource(name.getPayload(), out) == kError_Success ? kError_Success : kError_Failed;
}

SilqContainerIterator::SilqContainerIterator(const quorsdk::SharedPtr<ISilqStoryline> &storyline) : book(nullptr)
{
    // For an empty storyline or one of another class the iterator member stays empty, which
    // isAtEnd reports as a finished walk.
    SilqStoryline *owner = dynamic_cast<SilqStoryline *>(storyline.get());
    if (!owner)
        return;
    book = owner->getDigitalBook();
    const quorsdk::SharedPtr<quorsdk::IStoryLine> &story = owner->getStoryLine();
    if (story)
        story->createIterator(iterator, story);
}

SilqContainerIterator::SilqContainerIterator(const quorsdk::SharedPtr<ISilqStoryline> &storyline,
                                             quorsdk::StructureVector *contentList,
                                             const quorsdk::SharedPtr<quorsdk::IStructure> &listOwner)
    : book(nullptr), listOwner(listOwner)
{
    SilqStoryline *owner = dynamic_cast<SilqStoryline *>(storyline.get());
    if (!owner)
        return;
    book = owner->getDigitalBook();
    // The SDK iterator receives the content list as a plain pointer. The listOwner member holds
    // the structure that contains the list, so the list does not vanish during the walk when the
    // caller lets go of that structure.
    quorsdk::adoptShared(iterator, new quorsdk::__StructureIterator(owner->getStoryLine(), contentList));
}

SilqContainerIterator::~SilqContainerIterator() {}

quorsdk::SharedPtr<ISilqContainer> SilqContainerIterator::getCurrent()
{
    quorsdk::SharedPtr<ISilqContainer> out;
    if (isAtEnd())
        return out;
    quorsdk::SharedPtr<quorsdk::IStructure> current = iterator->getCurrentStructure();
    if (!current)
        return out;
    const quorsdk::SharedPtr<quorsdk::__PropertyList> &list = current->getPropertyList();
    if (!list || !list->hasProperty(quorsdk::kSym_type, true))
        return out;
    switch (list->getProperty(quorsdk::kSym_type).getPayload()) {
    // Text gives an empty result although the walk is not over. A loop must therefore stop on
    // isAtEnd and not on an empty getCurrent: over a text, an image and another typed structure it
    // gets nothing, an image container and a plain container.
    case quorsdk::kSym_text:
        break;
    case quorsdk::kSym_image:
        quorsdk::adoptShared(out, new SilqImageContainer(book, current));
        break;
    default:
        quorsdk::adoptShared(out, new SilqContainer(book, current));
        break;
    }
    return out;
}

Error SilqContainerIterator::next()
{
    // The end is reported only by a call made when the walk is already there. With one structure
    // the first call answers kError_Success and moves past it, and the second answers
    // kError_AtEnd.
    if (isAtEnd())
        return kError_AtEnd;
    iterator->nextStructure();
    return kError_Success;
}

bool SilqContainerIterator::isAtEnd() { return !iterator || iterator->isAtEnd(); }

}  // namespace silq
