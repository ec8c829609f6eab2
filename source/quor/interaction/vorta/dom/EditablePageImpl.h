// The editable page of an editable document: the one page of the document's section. It
// holds its document weakly and answers empty results once the document is gone.
#ifndef QUOR_INTERACTION_VORTA_DOM_EDITABLEPAGEIMPL_H
#define QUOR_INTERACTION_VORTA_DOM_EDITABLEPAGEIMPL_H

#include <memory>

#include "services/EditableDoc.h"

namespace quor {

class EditablePageImpl : public EditablePage, public std::enable_shared_from_this<EditablePageImpl> {
public:
    explicit EditablePageImpl(std::weak_ptr<EditableDocImpl> doc) : m_doc(std::move(doc)) {}

    int32_t getLayout() override;
    void setLayout(int32_t symbol) override;
    void reserved(int32_t, int32_t) override {}
    // Off the single-child chain: true exactly when the page container has vertical edges,
    // the outputs untouched.
    bool getSize(float &width, float &height) override;
    bool getSectionValue(const std::string &key, std::string &out) override;
    bool setSectionValue(const std::string &key, const std::string &value) override;
    std::shared_ptr<RenderNode> getRootNode() override;
    bool commit(std::shared_ptr<RenderNode> root) override;
    bool setPrivateData(const void *data, int32_t length) override;
    quorsdk::PropertyValue getPrivateData() override;

    // The document; empty once it is gone.
    std::shared_ptr<EditableDocImpl> getDoc() const { return m_doc.lock(); }
    // Null without a document or page.
    quorsdk::IDigitalBook *getBook() const;
    // The id of the page's section; 0 without a document or section object.
    int32_t getSectionId() const;
    // Over the page's section, made on first use and kept; empty without a document or page.
    // Throws QuorException with the SDK's code when the book content or the iterator cannot
    // be had.
    quorsdk::SharedPtr<quorsdk::IContentIterator> getContentIterator();

private:
    std::weak_ptr<EditableDocImpl> m_doc;
    quorsdk::SharedPtr<quorsdk::IContentIterator> m_iterator;
};

}  // namespace quor

#endif
