/*
 * Models one named section of a book as a property list plus a list of page templates. Templates
 * set on the section itself are used first; without them, the symbol in the layout property names
 * a component layout, which is fetched from the book content and cached by id. Template selection
 * evaluates conditions in list order, while writing out and collecting references work on the
 * section's own templates alone. The name lookup, the property accessors and serialization share
 * the one property list.
 */
#include "DocSection.h"

#include "IBookContent.h"
#include "IDigitalBook.h"
#include "IIonWriter.h"
#include "PropertyList.h"

namespace quorsdk {

DocSection::DocSection(IDigitalBook *book, SymbolID name)
    : UlxObject(book, SharedPtr<IUlxId>(new UlxIdBase(name, book))),
      m_properties(__PropertyList::create(book)),
      m_cachedName(0),
      m_versionInfoResult(0)
{
    m_properties->setProperty(kSym_section_name, PropertyValue::initSymbol(name), false);
}

DocSection::~DocSection() {}

SymbolID DocSection::getSectionName()
{
    // Zero stands for a name not yet known, so a lookup that finds no symbol is repeated on the
    // next call, while a found name is kept.
    if (m_cachedName == 0 && m_properties) {
        PropertyValue name = m_properties->getProperty(kSym_section_name);
        // A name that is not a symbol names nothing.
        if (name.isSymbol())
            m_cachedName = name.getPayload();
    }
    return m_cachedName;
}

PropertyValue DocSection::getProperty(SymbolID property)
{
    return m_properties ? m_properties->getProperty(property) : PropertyValue();
}

// Returns 0 even without a property list, in which case out keeps the caller's value; the return
// code does not tell whether the property was found.
int DocSection::getProperty(SymbolID property, PropertyValue &out)
{
    if (m_properties)
        out = m_properties->getProperty(property);
    return 0;
}

int DocSection::setProperty(SymbolID property, const PropertyValue &value)
{
    getOrCreatePropertyList()->setProperty(property, value, false);
    return 0;
}

SharedPtr<__PropertyList> DocSection::getOrCreatePropertyList()
{
    if (!m_properties)
        m_properties = __PropertyList::create(m_book);
    return m_properties;
}

ConditionalLayoutVector &DocSection::getPageTemplates()
{
    // The section's own templates win over the layout property. When there are none, this same
    // empty list is the result for a missing or unloadable layout, so each path has a list to
    // refer to.
    if (!m_pageTemplates.empty() || !m_properties)
        return m_pageTemplates;
    PropertyValue layout = m_properties->getProperty(kSym_layout);
    if (!layout.isSymbol())
        return m_pageTemplates;
    SymbolID id = layout.getPayload();
    for (auto &entry : m_layoutCache) {
        if (entry.first == id)
            return entry.second ? entry.second->getLayouts() : m_pageTemplates;
    }
    // Loaded once: a layout that cannot be loaded stays empty in the cache.
    m_layoutCache.push_back(std::make_pair(id, SharedPtr<IComponentLayout>()));
    SharedPtr<IComponentLayout> &loaded = m_layoutCache.back().second;
    SharedPtr<IBookContent> content;
    if (m_book && m_book->getBookContent(content) == 0 && content) {
        SharedPtr<IComponentLayout> result;
        if (content->getComponentLayout(result, id) == 0)
            loaded = result;
    }
    return loaded ? loaded->getLayouts() : m_pageTemplates;
}

int DocSection::selectPageTemplate(SharedPtr<IConditionalLayout> &out, ICondition::IConditionContext *context)
{
    ConditionalLayoutVector &templates = getPageTemplates();
    for (const SharedPtr<IConditionalLayout> &layout : templates) {
        if (!layout)
            continue;
        PropertyValue value = layout->evaluate(context);
        // The first template whose condition gives a set, non-zero value wins: with results 0, 1,
        // 1 the second template is returned.
        if (!value.isUnset() && value.getPayload() != 0) {
            out = layout;
            return 0;
        }
    }
    // No match: the last template evaluated, of whichever list was used.
    out = templates.empty() ? SharedPtr<IConditionalLayout>() : templates.back();
    return 13;
}

int DocSection::setPageTemplates(const ConditionalLayoutVector &templates)
{
    m_pageTemplates = templates;
    return 0;
}

int DocSection::addPageTemplate(const SharedPtr<IConditionalLayout> &layout)
{
    m_pageTemplates.push_back(layout);
    return 0;
}

int DocSection::serialize(const SharedPtr<IIonWriter> &writer, bool inlineChildren)
{
    if (!writer)
        return 20;
    int rc = 0;
    // In Ion an annotation belongs to the value that follows it, so the symbol has to be added
    // before the struct is opened.
    if ((rc = writer->addAnnotationSymbol(kSym_section)) != 0 || (rc = writer->startContainer(0, tid_STRUCT)) != 0)
        return rc;
    if (m_properties && (rc = writer->writePropertyList(0, m_properties, false)) != 0)
        return rc;
    // Only the section's own templates are written out; a layout used in their place is
    // represented by the layout property in the list above.
    if (!m_pageTemplates.empty()) {
        if ((rc = writer->startContainer(kSym_page_templates, tid_LIST)) != 0)
            return rc;
        for (const SharedPtr<IConditionalLayout> &layout : m_pageTemplates) {
            if (layout && (rc = layout->serialize(writer, inlineChildren)) != 0)
                return rc;
        }
        if ((rc = writer->finishContainer()) != 0)
            return rc;
    }
    return writer->finishContainer();
}

int DocSection::getReferences(UlxObjectInfoList &out)
{
    // Each pair holds the property to look for and the kind recorded with its value, so a
    // kSym_story_name value is reported as a kSym_storyline reference.
    static const SymbolID kinds[][2] = {
        {kSym_story_name, kSym_storyline}, {kSym_resource_name, kSym_external_resource}, {kSym_style, kSym_style}};
    for (const SharedPtr<IConditionalLayout> &layout : m_pageTemplates) {
        if (!layout)
            continue;
        SharedPtr<IStructure> structure = layout->getStructure();
        __PropertyList *properties = structure ? structure->getProperties() : nullptr;
        if (properties) {
            for (const auto &kind : kinds) {
                PropertyValue value = properties->getProperty(kind[0]);
                if (!value.isUnset())
                    out.push_back(SharedPtr<UlxObjectInfo>(new UlxObjectInfo(value.getPayload(), kind[1])));
            }
        }
        if (!structure)
            continue;
        // Each child fills a list of its own that is merged only on success, so a failing child
        // adds nothing, though references gathered before it remain in out.
        for (const SharedPtr<IStructure> &child : structure->getChildren()) {
            UlxObjectInfoList childReferences;
            int rc = child->getReferences(childReferences);
            if (rc != 0)
                return rc;
            out.insert(out.end(), childReferences.begin(), childReferences.end());
        }
    }
    int rc = addNamedAuxiliaryDataReference(out);
    if (rc != 0)
        return rc;
    return addAuxiliaryDataReference(out);
}

}  // namespace quorsdk
