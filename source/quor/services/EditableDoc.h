// The editable model of one laid-out page: the page's container tree, held while the model
// lives, read as render nodes and written back into the book. Every write goes to the
// book's objects (registered with its object cache); nothing here stores the book.
// Queries and writes answer false, empty or unset on a missing object or an SDK error;
// only the page's content iterator (and what uses it) throws QuorException. No locks.
#ifndef QUOR_SERVICES_EDITABLEDOC_H
#define QUOR_SERVICES_EDITABLEDOC_H

#include <cstdint>
#include <memory>
#include <string>

#include "PropertyValue.h"
#include "SharedPtr.h"

namespace quorsdk {
class IContentIterator;
class IDigitalBook;
class IDocSection;
}

namespace quor {

class EditablePage;
class RenderDocPage;
class RenderNode;
class __RenderDocSection;

class EditableDoc {
public:
    virtual ~EditableDoc() {}
    // The page container has no children.
    virtual bool isEmpty() = 0;
    virtual bool hasContent() = 0;
    // A new page object for index 0; empty for any other index.
    virtual std::shared_ptr<EditablePage> getPage(int32_t index) = 0;
    // The book's key/value strings kept with the editor; an empty value clears the key.
    virtual bool getValue(const std::string &key, std::string &out) = 0;
    virtual bool setValue(const std::string &key, const std::string &value) = 0;
};

class EditablePage {
public:
    virtual ~EditablePage() {}
    // The layout symbol of the page's section (null when unset); setLayout writes the
    // book's section, the laid-out page stays as it is.
    virtual int32_t getLayout() = 0;
    virtual void setLayout(int32_t symbol) = 0;
    virtual void reserved(int32_t, int32_t) {}
    virtual bool getSize(float &width, float &height) = 0;
    // Key/value bytes kept with the page's section.
    virtual bool getSectionValue(const std::string &key, std::string &out) = 0;
    virtual bool setSectionValue(const std::string &key, const std::string &value) = 0;
    // The page's single root content; empty unless the page is a chain of one container
    // holding one content.
    virtual std::shared_ptr<RenderNode> getRootNode() = 0;
    // Rewrites the page's structures from the node tree; false when nothing was written.
    virtual bool commit(std::shared_ptr<RenderNode> root) = 0;
    virtual bool setPrivateData(const void *data, int32_t length) = 0;
    // The blob stored by setPrivateData; unset otherwise.
    virtual quorsdk::PropertyValue getPrivateData() = 0;
};

class EditableDocImpl : public EditableDoc, public std::enable_shared_from_this<EditableDocImpl> {
public:
    // The page must be laid out in a section. Pages of the model hold it weakly: they answer
    // empty results once it is gone.
    explicit EditableDocImpl(std::shared_ptr<RenderDocPage> page);
    ~EditableDocImpl() override;

    bool isEmpty() override;
    bool hasContent() override { return !isEmpty(); }
    std::shared_ptr<EditablePage> getPage(int32_t index) override;
    bool getValue(const std::string &key, std::string &out) override;
    bool setValue(const std::string &key, const std::string &value) override;

    const std::shared_ptr<RenderDocPage> &getPage() const { return m_page; }
    const std::shared_ptr<__RenderDocSection> &getSection() const { return m_section; }
    // The book's section the render section holds (not owned); null without one. Read on
    // use: the model keeps only the render section.
    quorsdk::IDocSection *getSectionObject() const;
    // The book of the section's document; null without a section.
    quorsdk::IDigitalBook *getBook() const;

private:
    std::shared_ptr<RenderDocPage> m_page;
    std::shared_ptr<__RenderDocSection> m_section;
};

}  // namespace quor

#endif
