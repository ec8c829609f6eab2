// One section of a book as a view lays it out: the book's section with its page templates,
// the view's document and settings, and the section's render property list (the view's
// settings over the book's string table). Its layout makes a layout state that lays the
// section out page by page.
#ifndef QUOR_RENDER_STRUCTURE_RENDERDOCSECTION_H
#define QUOR_RENDER_STRUCTURE_RENDERDOCSECTION_H

#include <cstdint>
#include <memory>

#include "DocSection.h"
#include "SharedPtr.h"
#include "render/property/RenderPropertyList.h"

namespace quor {

class IDocument;
class Settings;
class __LayoutState;

class __RenderDocSection : public std::enable_shared_from_this<__RenderDocSection> {
public:
    // The document outlives its sections. Without settings the view's defaults apply.
    __RenderDocSection(IDocument *document, const std::shared_ptr<const Settings> &settings,
                       const quorsdk::SharedPtr<quorsdk::IDocSection> &section, uint32_t key);
    // Another section of the same document and settings; its own copy of the property list.
    __RenderDocSection(const __RenderDocSection &other);
    __RenderDocSection &operator=(const __RenderDocSection &) = delete;

    uint32_t getKey() const { return m_key; }
    quorsdk::IStringTable *getStringTable() const;
    const RenderPropertyListPtr &getPropertyList() const { return m_properties; }
    IDocument *getDocument() const { return m_document; }
    const std::shared_ptr<const Settings> &getSettings() const { return m_settings; }
    const quorsdk::SharedPtr<quorsdk::IDocSection> &getDocSection() const { return m_section; }

    // A layout state at the start of the section. The pointer also keeps the state's
    // paginator alive, which lays the pages out; other copies of the state only reach it
    // while one such pointer lives.
    std::shared_ptr<__LayoutState> createLayoutState();

private:
    IDocument *m_document;
    std::shared_ptr<const Settings> m_settings;
    quorsdk::SharedPtr<quorsdk::IDocSection> m_section;
    uint32_t m_key;
    RenderPropertyListPtr m_properties;
};

}  // namespace quor

#endif
