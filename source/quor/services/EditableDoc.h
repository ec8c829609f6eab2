// The editable model of one laid-out page: the page's container tree, held while the model
// lives. The editing operations come with the editable page model itself.
#ifndef QUOR_SERVICES_EDITABLEDOC_H
#define QUOR_SERVICES_EDITABLEDOC_H

#include <memory>

namespace quor {

class RenderDocPage;

class EditableDoc {
public:
    virtual ~EditableDoc() {}
};

class EditableDocImpl : public EditableDoc {
public:
    explicit EditableDocImpl(std::shared_ptr<RenderDocPage> page) : m_page(std::move(page)) {}
    const std::shared_ptr<RenderDocPage> &getPage() const { return m_page; }

private:
    std::shared_ptr<RenderDocPage> m_page;
};

}  // namespace quor

#endif
