/*
 * Gives editing code access to one rendered page, its section and the metadata of the book behind
 * them. The constructor takes the section from the page, and the book is reached through that
 * section's document, so without a page these lookups end in null and reading or writing a value
 * returns false. Pages handed out refer back to this object weakly.
 */
#include "services/EditableDoc.h"

#include "IDigitalBook.h"
#include "IMetadata.h"
#include "interaction/vorta/dom/EditablePageImpl.h"
#include "interaction/vorta/dom/Vorta.h"
#include "interface/Document.h"
#include "render/container/RenderDocPage.h"
#include "render/structure/RenderDocSection.h"

namespace quor {

// The section is read from m_page because the parameter has been moved from by then, so m_page
// must be declared before m_section.
EditableDocImpl::EditableDocImpl(std::shared_ptr<RenderDocPage> page)
    : m_page(std::move(page)), m_section(m_page ? m_page->getSection() : nullptr)
{
}

quorsdk::IDocSection *EditableDocImpl::getSectionObject() const
{
    return m_section ? m_section->getDocSection().get() : nullptr;
}

EditableDocImpl::~EditableDocImpl() {}

quorsdk::IDigitalBook *EditableDocImpl::getBook() const
{
    IDocument *document = m_section ? m_section->getDocument() : nullptr;
    return document ? document->getBook() : nullptr;
}

bool EditableDocImpl::isEmpty() { return !m_page || m_page->getChildren().empty(); }

std::shared_ptr<EditablePage> EditableDocImpl::getPage(int32_t index)
{
    // Index 0 is the one page there is. Each call makes a new page object, so state cached in one
    // page is not seen by the next.
    if (index != 0) return nullptr;
    return std::make_shared<EditablePageImpl>(weak_from_this());
}

bool EditableDocImpl::getValue(const std::string &key, std::string &out)
{
    quorsdk::IDigitalBook *book = getBook();
    if (!book || key.empty()) return false;
    quorsdk::SharedPtr<quorsdk::ICategorisedMetadata> metadata;
    if (book->getCategorisedMetadata(kVortaCategory, metadata) != 0 || !metadata) return false;
    quorsdk::MetadatumVector values;
    // Just the first value under the key is read, and out stays untouched on every false return.
    if (metadata->getMetadata(key.c_str(), values) != 0 || values.empty() || !values[0]) return false;
    quorsdk::PropertyValue value;
    if (values[0]->getValue(value) != 0 || !value.isString()) return false;
    quorsdk::ImmutableString text = value.getString(book->getStringTable());
    out.assign(text.c_str() ? text.c_str() : "", text.length());
    return true;
}

bool EditableDocImpl::setValue(const std::string &key, const std::string &value)
{
    quorsdk::IDigitalBook *book = getBook();
    if (!book || key.empty()) return false;
    // An empty value goes to writeMetadata as a default-made PropertyValue, not as an empty
    // string.
    quorsdk::PropertyValue text;
    if (!value.empty())
        text = quorsdk::PropertyValue::makeString(book->getStringTable(), value.data(),
                                                  static_cast<int32_t>(value.size()));
    return writeMetadata(*book, kVortaCategory, key.c_str(), text) == 0;
}

}  // namespace quor
