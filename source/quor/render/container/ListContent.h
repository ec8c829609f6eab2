// Lists: the list container that numbers, indents and stacks its items, and the list item,
// a text content that carries its number and style and places its marker.
#ifndef QUOR_RENDER_CONTAINER_LISTCONTENT_H
#define QUOR_RENDER_CONTAINER_LISTCONTENT_H

#include <cstdint>
#include <memory>

#include "StringTable.h"
#include "render/container/Container.h"
#include "render/container/TextContent.h"

namespace quor {

class ListDecorator;
class __ListStyleAbstract;

// count + step, held within the 32-bit range.
int32_t saturatingAdd(int32_t count, int32_t step);

class ListContent : public Container {
public:
    explicit ListContent(const RenderPropertyListPtr &properties);
    ~ListContent() override;

    uint32_t getKind() const override { return 6; }
    // Numbers and indents a list item (any other child is indented by the list indent).
    bool acceptsChild(Container *child) override;
    void doLayout(LayoutResult &out, const std::shared_ptr<__LayoutState> &state,
                  const std::shared_ptr<__ContentFlowIterator> &flow) override;

    // list_style, list_indent (device units), list_replacer, list_indent_style,
    // list_start_offset.
    void readListProperties();

    double getListIndent() const { return m_listIndent; }
    quorsdk::SymbolID getListStyle() const { return m_listStyle; }
    quorsdk::SymbolID getListIndentStyle() const { return m_listIndentStyle; }
    const quorsdk::ImmutableString &getTemplate() const { return m_template; }
    int32_t getStartOffset() const { return m_startOffset; }
    int32_t getCounter() const { return m_counter; }

private:
    double m_listIndent = 0;
    quorsdk::SymbolID m_listStyle = static_cast<quorsdk::SymbolID>(0);
    quorsdk::SymbolID m_listIndentStyle = static_cast<quorsdk::SymbolID>(0);
    quorsdk::ImmutableString m_template;
    int32_t m_startOffset = 0;
    int32_t m_counter = 0;
    // The layout state of the pass under way (for the viewport scale of its items).
    std::shared_ptr<__LayoutState> m_passState;
};

class ListItem : public TextContent {
public:
    ListItem(const StructurePtr &structure, const RenderPropertyListPtr &properties);
    ~ListItem() override;
    static ListItem *create(const StructurePtr &structure, const RenderPropertyListPtr &properties);

    uint32_t getKind() const override { return 7; }
    void doLayout(LayoutResult &out, const std::shared_ptr<__LayoutState> &state,
                  const std::shared_ptr<__ContentFlowIterator> &flow) override;
    // The marker among the children goes with them.
    void deleteChildren() override;

    // The list's values for this item: its style and template, its number (the item's own
    // list_start_offset resets the counter), its indent.
    void applyListProperties(int32_t &counter, double listIndent);
    // The style of the item's number and its image marker.
    void makeStyle(const std::shared_ptr<__LayoutState> &state);
    // The marker text laid out in the item; none when the style has no marker or it cannot
    // be laid out.
    ListDecorator *createDecorator(const StructurePtr &structure, const std::shared_ptr<__LayoutState> &state);
    // Sizes an item that placed no text of its own.
    void layoutEmpty(LayoutResult &result);
    // Brings the marker to the first line's start for centred and right-aligned text.
    void alignMarker();
    // The baseline of the item's first line, in the item's coordinates.
    float getFirstBaseline();

    ListDecorator *getTextMarker() const { return m_textMarker; }
    Container *getImageMarker() const { return m_imageMarker; }
    const std::shared_ptr<__ListStyleAbstract> &getStyle() const { return m_style; }
    quorsdk::SymbolID getStyleSymbol() const { return m_styleSymbol; }
    int32_t getNumber() const { return m_number; }
    double getIndent() const { return m_indent; }

protected:
    bool isPlainTextContent() const override { return false; }

private:
    // The marker that is a child: the image when there is one, else the text.
    Container *markerChild() const;
    void dropMarkers();

    ListDecorator *m_textMarker = nullptr;
    Container *m_imageMarker = nullptr;
    // The marker child was added to the children.
    bool m_markerAdded = false;
    std::shared_ptr<__ListStyleAbstract> m_style;
    quorsdk::SymbolID m_styleSymbol = quorsdk::kSym_null;
    int32_t m_number = 0;
    quorsdk::ImmutableString m_template;
    double m_indent = 0;
    // The content width before the pass.
    float m_offeredWidth = 0;
};

}  // namespace quor

#endif
