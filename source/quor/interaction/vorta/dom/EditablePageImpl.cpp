/*
 * Implements editing of a single page by going from the weakly held document to the book and the
 * page's section on each call. Layout and size come from the document's section and page, while
 * keyed values and private data are looked up afresh through the book content by section id. The
 * node tree is handed out by getRootNode and written back by commit, which passes it to
 * commitPage. A missing document, section or book mostly shows up as false, null or an unset
 * value; getContentIterator alone here can also throw through throwOnError.
 */
#include "interaction/vorta/dom/EditablePageImpl.h"

#include "AuxiliaryData.h"
#include "ContentIterator.h"
#include "DocSection.h"
#include "IBookContent.h"
#include "IDigitalBook.h"
#include "PropertyList.h"
#include "UlxId.h"
#include "interaction/vorta/dom/PageCommit.h"
#include "interaction/vorta/dom/RenderNode.h"
#include "interaction/vorta/dom/Vorta.h"
#include "interface/QuorException.h"
#include "render/container/ContentNode.h"
#include "render/container/RenderDocPage.h"
#include "render/structure/RenderDocSection.h"

namespace quor {

namespace {

// The section of the id through the book content; empty on any failure.
quorsdk::SharedPtr<quorsdk::IDocSection> findPageSection(quorsdk::IDigitalBook *book, int32_t sectionId,
                                                         quorsdk::SharedPtr<quorsdk::IBookContent> &content)
{
    // The tests run left to right, so content is filled and checked before it is used. It is an
    // out parameter because callers need the same content afterwards to reach the section's
    // auxiliary data. An id of 0 means no section.
    quorsdk::SharedPtr<quorsdk::IDocSection> section;
    if (!book || sectionId == 0 || book->getBookContent(content) != 0 || !content ||
        content->getSection(section, static_cast<quorsdk::SymbolID>(sectionId)) != 0)
        section.reset();
    return section;
}

// The auxiliary data named after the section's id, made when missing; empty on failure.
quorsdk::SharedPtr<quorsdk::IAuxiliaryData> pageSectionData(quorsdk::IDocSection &section,
                                                            quorsdk::IBookContent &content)
{
    quorsdk::SharedPtr<quorsdk::IUlxId> id;
    quorsdk::SymbolID value = 0;
    quorsdk::SharedPtr<quorsdk::IAuxiliaryData> data;
    if (section.getId(id) != 0 || !id || id->getValue(value) != 0 || content.getAuxiliaryDataFor(value, data) != 0)
        data.reset();
    return data;
}

// The page's single root content: page container -> one container -> one content.
std::shared_ptr<__ContentNode> pageRootContent(RenderDocPage &page)
{
    std::shared_ptr<__ContentNode> node = page.createContentNode();
    // Two steps down, each needing exactly one child: the page container must hold one container,
    // and that container one content. A page container with two children fails at level 0 and
    // gives null, as does an empty one.
    for (int level = 0; level < 2; ++level) {
        if (!node || node->getChildCount() != 1) return nullptr;
        node = node->getChild(0);
    }
    return node;
}

}  // namespace

quorsdk::IDigitalBook *EditablePageImpl::getBook() const
{
    // The local shared pointer keeps the document alive just for this call. The returned book is a
    // raw pointer that the caller does not own.
    std::shared_ptr<EditableDocImpl> doc = getDoc();
    return doc && doc->getPage() ? doc->getBook() : nullptr;
}

int32_t EditablePageImpl::getSectionId() const
{
    std::shared_ptr<EditableDocImpl> doc = getDoc();
    quorsdk::IDocSection *section = doc ? doc->getSectionObject() : nullptr;
    return section ? static_cast<int32_t>(section->getIdSymbol()) : 0;
}

int32_t EditablePageImpl::getLayout()
{
    std::shared_ptr<EditableDocImpl> doc = getDoc();
    if (!doc || !doc->getSection() || !doc->getSection()->getPropertyList()) return quorsdk::kSym_null;
    quorsdk::PropertyValue layout = doc->getSection()->getPropertyList()->getProperty(
        quorsdk::kSym_layout, quorsdk::PropertyValue::initSymbol(quorsdk::kSym_null));
    // A layout stored as anything but a symbol is reported as kSym_null, the same answer as no
    // layout at all.
    return layout.isSymbol() ? layout.getPayload() : static_cast<int32_t>(quorsdk::kSym_null);
}

void EditablePageImpl::setLayout(int32_t symbol)
{
    std::shared_ptr<EditableDocImpl> doc = getDoc();
    if (!doc || !doc->getSectionObject()) return;
    // Unlike getLayout, which gives up without a property list, this makes the list when it is
    // missing.
    doc->getSectionObject()->getOrCreatePropertyList()->setProperty(
        quorsdk::kSym_layout, quorsdk::PropertyValue::initSymbol(static_cast<quorsdk::SymbolID>(symbol)), false);
}

bool EditablePageImpl::getSize(float &width, float &height)
{
    std::shared_ptr<EditableDocImpl> doc = getDoc();
    if (!doc || !doc->getPage()) return false;
    if (std::shared_ptr<__ContentNode> root = pageRootContent(*doc->getPage())) {
        // The wrapper node is a temporary, made to have the bounds worked out the same way as for
        // the node from getRootNode.
        Rectangle bounds = RenderNodeImpl(root, weak_from_this()).getBounds();
        width = bounds.width;
        height = bounds.height;
        return true;
    }
    return doc->getPage()->getVerticalEdgeTotal() != 0;
}

bool EditablePageImpl::getSectionValue(const std::string &key, std::string &out)
{
    quorsdk::SharedPtr<quorsdk::IBookContent> content;
    quorsdk::SharedPtr<quorsdk::IDocSection> section = findPageSection(getBook(), getSectionId(), content);
    if (!section || key.empty()) return false;
    quorsdk::SharedPtr<quorsdk::IAuxiliaryData> data = pageSectionData(*section, *content);
    quorsdk::PropertyValue value;
    if (!data || data->getValue(key, value) != 0) return false;
    int32_t length = 0;
    // Blobs are tried first because setSectionValue stores blobs; a string is accepted as the
    // second form. A blob of length 0 counts as no value, and out is not changed when the result
    // is false.
    if (const unsigned char *bytes = value.getBlobData(&length)) {
        if (length <= 0) return false;
        out.assign(reinterpret_cast<const char *>(bytes), static_cast<size_t>(length));
        return true;
    }
    if (!value.isString()) return false;
    quorsdk::ImmutableString text = value.getString(getBook()->getStringTable());
    out.assign(text.c_str() ? text.c_str() : "", text.length());
    return true;
}

bool EditablePageImpl::setSectionValue(const std::string &key, const std::string &value)
{
    quorsdk::SharedPtr<quorsdk::IBookContent> content;
    quorsdk::SharedPtr<quorsdk::IDocSection> section = findPageSection(getBook(), getSectionId(), content);
    if (!section || key.empty()) return false;
    // The section is registered before its auxiliary data is fetched, and the data before its
    // value is set. Keep both ahead of the change they belong to.
    section->registerObject();
    quorsdk::SharedPtr<quorsdk::IAuxiliaryData> data = pageSectionData(*section, *content);
    if (!data) return false;
    data->registerObject();
    quorsdk::PropertyValue bytes;
    // The size is passed along, so zero bytes inside the value are kept. An empty value is stored
    // as a default-made PropertyValue, not as a blob of length 0.
    if (!value.empty()) bytes = quorsdk::PropertyValue::makeBlob(value.data(), static_cast<int32_t>(value.size()));
    return data->setValue(key, bytes) == 0;
}

std::shared_ptr<RenderNode> EditablePageImpl::getRootNode()
{
    std::shared_ptr<EditableDocImpl> doc = getDoc();
    std::shared_ptr<__ContentNode> root = doc && doc->getPage() ? pageRootContent(*doc->getPage()) : nullptr;
    if (!root) return nullptr;
    // The node gets a weak reference to this page, so holding the node does not keep the page
    // alive.
    return std::make_shared<RenderNodeImpl>(std::move(root), weak_from_this());
}

bool EditablePageImpl::commit(std::shared_ptr<RenderNode> root)
{
    quorsdk::IDigitalBook *book = getBook();
    const int32_t sectionId = getSectionId();
    // A section id of 0 stands for no section, so nothing is written for it.
    if (!root || !book || sectionId == 0) return false;
    return commitPage(*book, sectionId, *root);
}

bool EditablePageImpl::setPrivateData(const void *data, int32_t length)
{
    if (!data || length == 0) return false;
    quorsdk::IDigitalBook *book = getBook();
    quorsdk::SharedPtr<quorsdk::IBookContent> content;
    quorsdk::SharedPtr<quorsdk::IDocSection> section = findPageSection(book, getSectionId(), content);
    if (!section) return false;
    // Private data is reached through the section's own auxiliary_data property, not through the
    // lookup by section id that the keyed section values use. The two stores should not be mixed
    // up.
    return writePrivateData(*book, section, section->getProperty(quorsdk::kSym_auxiliary_data), data, length);
}

quorsdk::PropertyValue EditablePageImpl::getPrivateData()
{
    quorsdk::IDigitalBook *book = getBook();
    quorsdk::SharedPtr<quorsdk::IBookContent> content;
    quorsdk::SharedPtr<quorsdk::IDocSection> section = findPageSection(book, getSectionId(), content);
    // An unset value is the answer when the section cannot be found.
    if (!section) return quorsdk::PropertyValue();
    return readPrivateData(*book, section->getProperty(quorsdk::kSym_auxiliary_data));
}

quorsdk::SharedPtr<quorsdk::IContentIterator> EditablePageImpl::getContentIterator()
{
    if (m_iterator) return m_iterator;
    quorsdk::IDigitalBook *book = getBook();
    // m_iterator is still empty here, so this returns an empty pointer and a later call tries
    // again.
    if (!book) return m_iterator;
    quorsdk::SharedPtr<quorsdk::IBookContent> content;
    throwOnError("interaction\\vorta\\dom\\EditablePageImpl:50", book->getBookContent(content));
    quorsdk::Vector<int32_t> sections(1, getSectionId());
    // The iterator is built in a local and stored only after creation succeeded. If throwOnError
    // throws, m_iterator stays empty and the next call starts over.
    quorsdk::SharedPtr<quorsdk::IContentIterator> made;
    throwOnError("interaction\\vorta\\dom\\EditablePageImpl:55",
                 quorsdk::ContentIterator::create(book, sections, made));
    m_iterator = made;
    return m_iterator;
}

}  // namespace quor
