// A component of a reflowable book as the adaptive layout places it: it owns the container
// built for the component's content and lays that container out into the space the layout
// offers, page after page. Held by shared pointer.
#ifndef QUOR_RENDER_STRUCTURE_REFLOWABLECOMPONENT_H
#define QUOR_RENDER_STRUCTURE_REFLOWABLECOMPONENT_H

#include <cstdint>
#include <memory>

#include "Position.h"
#include "UlxSymbols.h"
#include "render/container/QuorTransform.h"
#include "render/property/RenderPropertyList.h"

namespace quor {

class Container;
class __ContentFlowIterator;
class __LayoutState;
class __RenderDocSection;
struct LayoutResult;

class __ReflowableComponent : public std::enable_shared_from_this<__ReflowableComponent> {
public:
    // What layout answers: the content was set, nothing fitted in the space (the container
    // is dropped and built again by the next layout), the content was laid out.
    enum Outcome : int { kContentSet = 1, kNothingFitted = 2, kLaidOut = 3 };

    // The layout state is a new one over the section (none without a section). The content
    // is not owned.
    __ReflowableComponent(const std::shared_ptr<__RenderDocSection> &section, Container *content);
    __ReflowableComponent(const __ReflowableComponent &) = delete;
    __ReflowableComponent &operator=(const __ReflowableComponent &) = delete;
    virtual ~__ReflowableComponent();

    virtual int setContent(Container *content) = 0;
    // Builds the container first when there is none, then lays it out into the space with the
    // context cleared (its flags 0x01 and 0x04 and its entries).
    virtual int layout(const Rectangle &space, LayoutResult &context);
    virtual int layoutInto(const Rectangle &space, LayoutResult &context) = 0;
    // The flow of one of the component's named parts, which its layout state asks for
    // before the book's storylines; empty when it has none.
    virtual std::shared_ptr<__ContentFlowIterator> createContentFlow(quorsdk::SymbolID name);

    const std::shared_ptr<__LayoutState> &getLayoutState() const { return m_layoutState; }
    const RenderPropertyListPtr &getProperties() const { return m_properties; }
    Container *getContent() const { return m_content; }
    // The container built for the content; null when there is none.
    Container *getContainer() const { return m_container.get(); }
    // The container laid out; the caller owns it and this component lets it go.
    std::unique_ptr<Container> takeContainer() { return std::move(m_container); }

protected:
    // Deletes the container.
    void dropContainer();
    // A page of the container that holds no layout policy takes that of the component's
    // layout state, and keeps it.
    void lendPolicyToPage();

    std::shared_ptr<__LayoutState> m_layoutState;
    RenderPropertyListPtr m_properties;
    Container *m_content;
    std::unique_ptr<Container> m_container;
};

// Gives the list of a component's container position and float as inherit and grid_system
// as "1" (interned in the table) unless its own entries hold them.
void setComponentDefaults(__RenderPropertyList &list, quorsdk::IStringTable *table);

// A component shown by an embedded plug-in: a plug-in frame under the content.
class __ReflowablePluginComponent : public __ReflowableComponent {
public:
    // The property list is derived from the source (a new empty one without a source).
    __ReflowablePluginComponent(const std::shared_ptr<__RenderDocSection> &section, Container *content,
                                const RenderPropertyListPtr &source);

    // kContentSet. The same content again keeps the container; other content gets a new
    // plug-in frame attached under it, whose list takes position and float as inherit and
    // grid_system as "1" unless it has its own.
    int setContent(Container *content) override;
    // kNothingFitted (the container dropped) when the space has no width or nothing was laid
    // out; else kLaidOut, the container moved by the space's origin and its result merged
    // into the context.
    int layoutInto(const Rectangle &space, LayoutResult &context) override;

    // The container's position property (default `default`), read by setContent.
    quorsdk::SymbolID getPosition() const { return m_position; }
    const quorsdk::Position &getStartPosition() const { return m_start; }
    const quorsdk::Position &getEndPosition() const { return m_end; }

private:
    quorsdk::SymbolID m_position = quorsdk::kSym_default;
    quorsdk::Position m_start;
    quorsdk::Position m_end;
};

}  // namespace quor

#endif
