/*
 * Wraps the SDK's storylines, conditional layouts, resources and auxiliary data as the objects the
 * authoring side works with. Each wrapper shares ownership of its SDK object and keeps a plain
 * pointer to the book. Containers join a storyline by having their structures appended to its
 * root. A template refers to its storyline by a name symbol in its properties; getStoryline
 * resolves that name through the book's content and keeps the wrapper it finds.
 */
#include "SilqStoryline.h"

#include "Condition.h"
#include "IBookContent.h"
#include "IDigitalBook.h"
#include "PropertyList.h"
#include "SilqAssert.h"
#include "SilqContainer.h"
#include "SilqDigitalBook.h"

namespace silq {

namespace {

const char kStorylineSource[] = "..\\..\\Source\\silq\\SilqStoryline";
const char kTemplateSource[] = "..\\..\\Source\\silq\\SilqTemplate";
const char kResourceSource[] = "..\\..\\Source\\silq\\SilqResource";

// The returned pointer holds no reference, so it is good only while the book keeps its SDK book.
quorsdk::IDigitalBook *sdkBook(SilqDigitalBook *book) { return book ? book->getBook().get() : nullptr; }

}  // namespace

SilqStoryline::SilqStoryline(SilqDigitalBook *book, const quorsdk::SharedPtr<quorsdk::IStoryLine> &storyLine)
    : storyLine(storyLine), book(book)
{
}

SilqStoryline::~SilqStoryline() {}

quorsdk::SharedPtr<quorsdk::IUlxObject> SilqStoryline::getUlxObject() { return storyLine; }

quorsdk::SharedPtr<quorsdk::IStructure> SilqStoryline::getStructure()
{
    SILQ_ASSERT(storyLine, kStorylineSource, "fStoryLine != NULL");
    return storyLine ? storyLine->getStructure() : quorsdk::SharedPtr<quorsdk::IStructure>();
}

// The iterator is made by this storyline, but the holder passed along is the owner's SDK storyline
// when owner is a SilqStoryline that has one; a null or other owner falls back to this storyline.
quorsdk::SharedPtr<quorsdk::__StructureIterator> SilqStoryline::createIterator(
    const quorsdk::SharedPtr<ISilqStoryline> &owner)
{
    SILQ_ASSERT(storyLine, kStorylineSource, "fStoryLine != NULL");
    quorsdk::SharedPtr<quorsdk::__StructureIterator> out;
    if (!storyLine)
        return out;
    SilqStoryline *ownerStoryline = dynamic_cast<SilqStoryline *>(owner.get());
    quorsdk::SharedPtr<quorsdk::IStoryLine> holder =
        ownerStoryline && ownerStoryline->storyLine ? ownerStoryline->storyLine : storyLine;
    storyLine->createIterator(out, holder);
    return out;
}

Error SilqStoryline::addContainer(const quorsdk::SharedPtr<ISilqContainer> &container)
{
    quorsdk::SharedPtr<quorsdk::IStructure> root = storyLine ? storyLine->getStructure() : nullptr;
    if (!root)
        return kError_Failed;
    // Only a SilqContainer has a structure this method can append. Both ends are checked before
    // the tree is touched, so a failed check leaves it unchanged.
    SilqContainer *child = dynamic_cast<SilqContainer *>(container.get());
    if (!child || !child->getStructure())
        return kError_Failed;
    root->appendChild(child->getStructure());
    return kError_Success;
}

SilqTemplate::SilqTemplate(SilqDigitalBook *book, const quorsdk::SharedPtr<quorsdk::IConditionalLayout> &layout)
    : book(book), layout(layout)
{
    SILQ_ASSERT(book != nullptr, kTemplateSource, "book != NULL");
    SILQ_ASSERT(layout, kTemplateSource, "tmplt != NULL");
}

SilqTemplate::~SilqTemplate() {}

quorsdk::SharedPtr<quorsdk::__PropertyList> SilqTemplate::getProperties()
{
    SILQ_ASSERT(layout, kTemplateSource, "fTemplate != NULL");
    if (!layout)
        return nullptr;
    quorsdk::SharedPtr<quorsdk::IStructure> structure = layout->getStructure();
    if (!structure)
        return layout->getPropertyList();
    // This must stay a reference: the assignment below then stores the new list in the structure,
    // where a copy would leave the structure without it and lose what callers set.
    quorsdk::SharedPtr<quorsdk::__PropertyList> &list = structure->getPropertyList();
    if (!list)
        list = quorsdk::__PropertyList::create(sdkBook(book));
    return list;
}

// Unlike getProperties, this makes no list for a structure that lacks one, so callers must handle
// null. The pointer carries no reference of its own.
quorsdk::__PropertyList *SilqTemplate::peekProperties()
{
    SILQ_ASSERT(layout, kTemplateSource, "fTemplate != NULL");
    return layout ? layout->getProperties() : nullptr;
}

Error SilqTemplate::setStoryline(const quorsdk::SharedPtr<ISilqStoryline> &story)
{
    SILQ_ASSERT(layout, kTemplateSource, "fTemplate != NULL");
    SILQ_ASSERT(story, kTemplateSource, "storyline != NULL");
    SilqStoryline *named = dynamic_cast<SilqStoryline *>(story.get());
    if (!layout || !named || !named->getStoryLine())
        return kError_NoLayout;
    quorsdk::__PropertyList *list = peekProperties();
    if (!list)
        return kError_NoLayout;
    quorsdk::SymbolID name = 0;
    named->getStoryLine()->getStoryName(name);
    // Only the name symbol is stored, not the storyline object, so lookUpStoryline has to go
    // through the book's content to get from a template to its storyline.
    list->setProperty(quorsdk::kSym_story_name, quorsdk::PropertyValue::initSymbol(name), true);
    return kError_Success;
}

// Reports success even when the lookup finds nothing, so callers have to test out. A storyline
// once found is kept, and later calls skip the lookup.
Error SilqTemplate::getStoryline(quorsdk::SharedPtr<ISilqStoryline> &out)
{
    if (!storyline)
        lookUpStoryline();
    out = storyline;
    return kError_Success;
}

Error SilqTemplate::lookUpStoryline()
{
    quorsdk::IDigitalBook *sdk = sdkBook(book);
    SILQ_ASSERT(sdk != nullptr, kTemplateSource, "(fBook != NULL) && (fBook->getBook() != NULL)");
    SILQ_ASSERT(layout, kTemplateSource, "fTemplate != NULL");
    if (!sdk || !layout)
        return kError_Section;
    quorsdk::SharedPtr<quorsdk::IBookContent> content;
    if (sdk->getBookContent(content) != 0 || !content)
        return kError_Section;
    quorsdk::SharedPtr<quorsdk::__PropertyList> list = layout->getPropertyList();
    if (!list || !list->hasProperty(quorsdk::kSym_story_name, true))
        return kError_Section;
    quorsdk::PropertyValue name = list->getProperty(quorsdk::kSym_story_name);
    // The symbol's payload is the key the content searches by, so a name of another type ends the
    // lookup.
    if (!name.isSymbol())
        return kError_Section;
    quorsdk::SharedPtr<quorsdk::IStoryLine> found;
    if (content->getStoryLine(found, name.getPayload()) != 0)
        return kError_Section;
    SILQ_ASSERT(found, kTemplateSource, "storyLine != NULL");
    if (!found)
        return kError_Section;
    quorsdk::adoptShared(storyline, new SilqStoryline(book, found));
    return storyline ? kError_Success : kError_Section;
}

// Wraps the operand in a new condition and sets that as the template's condition property. The
// condition is finished before getProperties runs, so a refused operand neither changes the
// template nor makes a property list.
Error SilqTemplate::setCondition(const quorsdk::PropertyValue &operand)
{
    quorsdk::PropertyValue condition = quorsdk::PropertyValue::makeNewCondition();
    quorsdk::ICondition *expression = condition.getCondition();
    if (!expression || expression->addOperand(operand) != 0)
        return kError_Failed;
    quorsdk::SharedPtr<quorsdk::__PropertyList> list = getProperties();
    if (!list)
        return kError_Failed;
    list->setProperty(quorsdk::kSym_condition, condition, true);
    return kError_Success;
}

SilqResource::SilqResource(SilqDigitalBook *book, const quorsdk::SharedPtr<quorsdk::IResource> &resource)
    : book(book), resource(resource)
{
    SILQ_ASSERT(book != nullptr, kResourceSource, "book != NULL");
    SILQ_ASSERT(resource, kResourceSource, "resource != NULL");
}

SilqResource::~SilqResource() {}

quorsdk::SharedPtr<quorsdk::IUlxObject> SilqResource::getUlxObject() { return resource; }

Error SilqResource::setProperty(int32_t symbol, const quorsdk::PropertyValue &value)
{
    if (!resource)
        return kError_Failed;
    resource->setProperty(symbol, value);
    return kError_Success;
}

// Two failures are told apart: kError_Failed when there is no property list, kError_PropertyNotSet
// when the value is unset. In the second case out has already been overwritten with the unset
// value.
Error SilqResource::getProperty(int32_t symbol, quorsdk::PropertyValue &out, bool *fromParent)
{
    quorsdk::SharedPtr<quorsdk::__PropertyList> list = resource ? resource->getPropertyList() : nullptr;
    if (!list)
        return kError_Failed;
    out = list->getProperty(symbol, fromParent);
    return out.isUnset() ? kError_PropertyNotSet : kError_Success;
}

Error SilqResource::getPropertyList(quorsdk::SharedPtr<quorsdk::__PropertyList> &out)
{
    out = resource ? resource->getPropertyList() : nullptr;
    return out ? kError_Success : kError_Failed;
}

int32_t SilqResource::getName()
{
    quorsdk::SymbolID name = 0;
    if (resource)
        resource->getResourceName(name);
    return name;
}

// Asks the SDK for the resolved location instead of reading the location property that setLocation
// writes. out is untouched on failure.
Error SilqResource::getLocation(std::string &out)
{
    quorsdk::ImmutableString location;
    if (!resource || resource->getResolvedLocation(location) != 0 || !location.c_str())
        return kError_Failed;
    out.assign(location.c_str(), static_cast<std::size_t>(location.length()));
    return kError_Success;
}

Error SilqResource::setLocation(const char *path, int32_t auxiliaryDataId)
{
    quorsdk::IDigitalBook *sdk = sdkBook(book);
    if (!sdk || !path || !resource)
        return kError_Failed;
    quorsdk::PropertyValue location = quorsdk::PropertyValue::makeString(sdk->getStringTable(), path, -1);
    // The string is made in the book's string table and checked first, so a path that cannot
    // become a string leaves both properties as they were.
    if (!location.isString() || setProperty(quorsdk::kSym_location, location) != kError_Success)
        return kError_Failed;
    // Links the resource to its auxiliary data by id, stored as a symbol. setProperty fails only
    // without a resource, which is ruled out above, so this step cannot fail after the location
    // has been set.
    return setProperty(quorsdk::kSym_auxiliary_data, quorsdk::PropertyValue::initSymbol(auxiliaryDataId));
}

SilqAuxiliaryData::SilqAuxiliaryData(SilqDigitalBook *book, const quorsdk::SharedPtr<quorsdk::IAuxiliaryData> &data)
    : book(book), data(data)
{
}

SilqAuxiliaryData::~SilqAuxiliaryData() {}

quorsdk::SharedPtr<quorsdk::IUlxObject> SilqAuxiliaryData::getUlxObject() { return data; }

Error SilqAuxiliaryData::getProperty(const std::string &key, quorsdk::PropertyValue &out)
{
    if (!data || data->getValueWithFallback(key, out, false) != 0)
        return kError_Failed;
    return kError_Success;
}

Error SilqAuxiliaryData::setProperty(const std::string &key, const quorsdk::PropertyValue &value)
{
    if (!data || data->setValue(key, value) != 0)
        return kError_Failed;
    return kError_Success;
}

Error SilqAuxiliaryData::getString(const std::string &key, std::string &out)
{
    quorsdk::PropertyValue value;
    if (getProperty(key, value) != kError_Success)
        return kError_Failed;
    if (value.isBlob()) {
        int32_t length = 0;
        const unsigned char *bytes = value.getBlobData(&length);
        // A blob without bytes gives an empty text and success, unlike
        // SilqSection::getAuxiliaryString, which fails there. A length of 5 copies 5 bytes; a null
        // pointer or a length of 0 or less copies none.
        out.assign(reinterpret_cast<const char *>(bytes), bytes && length > 0 ? static_cast<std::size_t>(length) : 0);
        return kError_Success;
    }
    if (value.isString()) {
        quorsdk::IDigitalBook *sdk = sdkBook(book);
        const char *text = sdk ? value.getCString(sdk->getStringTable()) : nullptr;
        if (!text)
            return kError_Failed;
        quorsdk::ImmutableString string = value.getString(sdk->getStringTable());
        out.assign(string.c_str(), static_cast<std::size_t>(string.length()));
        return kError_Success;
    }
    // A value that was read but is neither blob nor string gets its own error, so callers can tell
    // a wrong type from a failed read.
    return kError_InvalidArgument;
}

Error SilqAuxiliaryData::getId(int32_t &out)
{
    quorsdk::SharedPtr<quorsdk::IUlxId> id;
    quorsdk::SymbolID value = 0;
    if (!data || data->getId(id) != 0 || !id || id->getValue(value) != 0)
        return kError_Failed;
    // out is written only after every step has succeeded, so a failing call leaves the caller's id
    // alone.
    out = value;
    return kError_Success;
}

}  // namespace silq
