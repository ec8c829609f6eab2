// Storylines, templates, resources and auxiliary data of the authoring model. A storyline
// is the ordered content of a section (its root structure holds the top-level
// containers); a template is one page template of a section, naming its storyline and
// carrying an optional condition; a resource is an image, font or media entity of the
// book; auxiliary data is a bag of text-keyed values attached to a book object. Each holds
// its SDK object by a shared pointer and the book by a plain pointer; the book outlives
// them.
#ifndef SILQ_SILQSTORYLINE_H
#define SILQ_SILQSTORYLINE_H

#include "AuxiliaryData.h"
#include "PageLayouts.h"
#include "Resource.h"
#include "SDKMemory.h"
#include "SilqInterfaces.h"
#include "StoryLine.h"

namespace silq {

class SilqDigitalBook;

class SilqStoryline : public virtual ISilqStoryline {
public:
    QUORSDK_DECLARE_ALLOCATION
    SilqStoryline(SilqDigitalBook *book, const quorsdk::SharedPtr<quorsdk::IStoryLine> &storyLine);
    ~SilqStoryline() override;

    quorsdk::SharedPtr<quorsdk::IStructure> getStructure() override;
    // Over this storyline's content, holding the owner's SDK storyline (this one's when the
    // owner is not a storyline of this model); empty without an SDK storyline.
    quorsdk::SharedPtr<quorsdk::__StructureIterator> createIterator(
        const quorsdk::SharedPtr<ISilqStoryline> &owner) override;
    // Appends the container's structure to the root; 1 without a root or for a foreign
    // container.
    Error addContainer(const quorsdk::SharedPtr<ISilqContainer> &container) override;

    SilqDigitalBook *getDigitalBook() const { return book; }
    const quorsdk::SharedPtr<quorsdk::IStoryLine> &getStoryLine() const { return storyLine; }

private:
    SILQ_EXPORT quorsdk::SharedPtr<quorsdk::IUlxObject> getUlxObject() override;

    quorsdk::SharedPtr<quorsdk::IStoryLine> storyLine;
    SilqDigitalBook *book;
};

class SilqTemplate : public ISilqTemplate {
public:
    QUORSDK_DECLARE_ALLOCATION
    SilqTemplate(SilqDigitalBook *book, const quorsdk::SharedPtr<quorsdk::IConditionalLayout> &layout);
    ~SilqTemplate() override;

    quorsdk::SharedPtr<quorsdk::__PropertyList> getProperties() override;
    quorsdk::__PropertyList *peekProperties() override;
    // Stores the storyline's name as `story_name`; kError_NoLayout without a layout, a
    // property list, or a storyline of this model. The cached storyline is kept.
    Error setStoryline(const quorsdk::SharedPtr<ISilqStoryline> &storyline) override;
    // The storyline named by `story_name`, looked up while none is cached (and cached once
    // found); empty when there is none. Always 0.
    Error getStoryline(quorsdk::SharedPtr<ISilqStoryline> &out) override;
    // Stores a new condition with the operand as its one operand under `condition`.
    Error setCondition(const quorsdk::PropertyValue &operand) override;

    const quorsdk::SharedPtr<quorsdk::IConditionalLayout> &getLayout() const { return layout; }

private:
    Error lookUpStoryline();

    SilqDigitalBook *book;
    quorsdk::SharedPtr<quorsdk::IConditionalLayout> layout;
    quorsdk::SharedPtr<ISilqStoryline> storyline;
};

class SilqResource : public virtual ISilqResource {
public:
    QUORSDK_DECLARE_ALLOCATION
    SilqResource(SilqDigitalBook *book, const quorsdk::SharedPtr<quorsdk::IResource> &resource);
    ~SilqResource() override;

    // The SDK makes the property list when there is none. 0 (1 without a resource).
    Error setProperty(int32_t symbol, const quorsdk::PropertyValue &value) override;
    // kError_PropertyNotSet (out unset) when absent; 1 without a property list.
    Error getProperty(int32_t symbol, quorsdk::PropertyValue &out, bool *fromParent = nullptr) override;
    Error getPropertyList(quorsdk::SharedPtr<quorsdk::__PropertyList> &out) override;
    int32_t getName() override;
    // The location as the book's storage resolves it; 1 when it cannot.
    Error getLocation(std::string &out) override;
    // Sets `location` to the path (a string of the book) and `auxiliary_data` to the id.
    Error setLocation(const char *path, int32_t auxiliaryDataId) override;

private:
    SILQ_EXPORT quorsdk::SharedPtr<quorsdk::IUlxObject> getUlxObject() override;

    SilqDigitalBook *book;
    quorsdk::SharedPtr<quorsdk::IResource> resource;
};

class SilqAuxiliaryData : public virtual ISilqAuxiliaryData {
public:
    QUORSDK_DECLARE_ALLOCATION
    SilqAuxiliaryData(SilqDigitalBook *book, const quorsdk::SharedPtr<quorsdk::IAuxiliaryData> &data);
    ~SilqAuxiliaryData() override;

    // The object's own value of the key (no lookup elsewhere); 1 when absent.
    Error getProperty(const std::string &key, quorsdk::PropertyValue &out) override;
    Error setProperty(const std::string &key, const quorsdk::PropertyValue &value) override;
    // A blob's bytes or a string's text; 1 when absent, kError_InvalidArgument (out
    // untouched) for another type.
    Error getString(const std::string &key, std::string &out) override;
    Error getId(int32_t &out) override;

private:
    SILQ_EXPORT quorsdk::SharedPtr<quorsdk::IUlxObject> getUlxObject() override;

    SilqDigitalBook *book;
    quorsdk::SharedPtr<quorsdk::IAuxiliaryData> data;
};

}  // namespace silq

#endif
