// The computed-style node of the layout tree: one SDK property list (whose own parent
// chain carries inheritance), the render node of the parent, the style context that
// supplies the view settings, and cached metrics (font instance, font size, root font
// size, line height, x-height, zero width). The caches follow a process-wide style
// generation: moving it makes every node recompute on next use. Nodes take no locks; a
// node is used by one thread at a time. Always held by a shared pointer.
#ifndef QUOR_RENDER_PROPERTY_RENDERPROPERTYLIST_H
#define QUOR_RENDER_PROPERTY_RENDERPROPERTYLIST_H

#include <cstdint>
#include <memory>

#include "IDigitalBook.h"
#include "PropertyList.h"
#include "PropertyValue.h"
#include "SharedPtr.h"
#include "SymbolTable.h"
#include "UlxSymbols.h"

namespace quor {

class FontInstance;
class IColorTheme;
class LanguageOptions;
class Settings;

// The book's default style: the property list of its document data; empty when the book
// has none.
quorsdk::SharedPtr<quorsdk::__PropertyList> getBookDefaultStyle(quorsdk::IBookContent *content);
quorsdk::SharedPtr<quorsdk::__PropertyList> getBookDefaultStyle(quorsdk::IDigitalBook *book);

// What a node needs of its document: the view settings, the book's document-data default
// style and the book whose string table the lists use. Implemented by the view's render
// state and by the section layout state.
class StyleContext {
public:
    virtual const Settings *getStyleSettings() const = 0;
    // Empty when the book has none.
    virtual quorsdk::SharedPtr<quorsdk::__PropertyList> getDefaultStyle() const = 0;
    // May be null (the global string table).
    virtual quorsdk::IDigitalBook *getStyleBook() const = 0;
    // The factor margins and paddings are scaled by when a container is attached under a
    // page laid out in this context.
    virtual double viewportScale() const { return 1.0; }
    // The size a layout pass offers; false when the context lays nothing out (the view
    // size properties of the list apply).
    virtual bool getAvailableSize(float &width, float &height) const
    {
        (void)width, (void)height;
        return false;
    }

protected:
    ~StyleContext() {}
};

struct Shadow {
    float horizontalOffset = 0;
    float verticalOffset = 0;
    float blur = 0;
    uint32_t color = 0;
};

// The style property that decides whether a border weight counts; none for any other id.
inline quorsdk::SymbolID borderStyleFor(quorsdk::SymbolID weight)
{
    switch (weight) {
    case quorsdk::kSym_border_weight: return quorsdk::kSym_border_style;
    case quorsdk::kSym_border_weight_top: return quorsdk::kSym_border_style_top;
    case quorsdk::kSym_border_weight_left: return quorsdk::kSym_border_style_left;
    case quorsdk::kSym_border_weight_bottom: return quorsdk::kSym_border_style_bottom;
    case quorsdk::kSym_border_weight_right: return quorsdk::kSym_border_style_right;
    default: return quorsdk::kNoSymbol;
    }
}

// The process-wide style generation.
int32_t getStyleGeneration();
void advanceStyleGeneration();

class __RenderPropertyList;
typedef quorsdk::SharedPtr<__RenderPropertyList> RenderPropertyListPtr;

class __RenderPropertyList {
public:
    // A node over a new empty property list of the book (null: the global string table);
    // no context, no parent. Empty when memory is short.
    static RenderPropertyListPtr create(quorsdk::IDigitalBook *owner);
    // A node over the list with the context; the list's parent lists get nodes of their
    // own, so the render chain mirrors the SDK chain. Empty for an empty list.
    static RenderPropertyListPtr makeShared(const StyleContext *context,
                                            const quorsdk::SharedPtr<quorsdk::__PropertyList> &list);
    // A node over the list with the context and no parent node, for a container that is
    // attached at once: its setParent links the node and the list under the new parent, so
    // the nodes makeShared would build for the list's present parent lists are not made.
    // Empty for an empty list.
    static RenderPropertyListPtr makeForAttach(const StyleContext *context,
                                               const quorsdk::SharedPtr<quorsdk::__PropertyList> &list);

    explicit __RenderPropertyList(const quorsdk::SharedPtr<quorsdk::__PropertyList> &list,
                                  const StyleContext *context = nullptr);
    ~__RenderPropertyList();
    __RenderPropertyList(const __RenderPropertyList &) = delete;
    __RenderPropertyList &operator=(const __RenderPropertyList &) = delete;

    // A copy of the list (same parent list and string table), the same context, parent and
    // dpi; metrics unset.
    RenderPropertyListPtr clone() const;
    // The private copy containers take before writing into a shared list.
    RenderPropertyListPtr createChild() const { return clone(); }
    // Takes the parent's context when it has none; re-parents the property list too. A new
    // parent drops the cached metrics and locale (inherited values may differ).
    void setParent(const RenderPropertyListPtr &parent);
    const RenderPropertyListPtr &getParent() const { return m_parent; }
    const StyleContext *getContext() const { return m_context; }
    void setContext(const StyleContext *context) { m_context = context; }
    const quorsdk::SharedPtr<quorsdk::__PropertyList> &getPropertyList() const { return m_propertyList; }
    quorsdk::IStringTable *getStringTable() const;

    // The value for this node (parent lists for inheritable properties); unset or the
    // default when absent. A border weight whose style is none or null answers 0.
    quorsdk::PropertyValue getProperty(quorsdk::SymbolID id) const;
    quorsdk::PropertyValue getProperty(quorsdk::SymbolID id, const quorsdk::PropertyValue &defaultValue) const;
    // True when getProperty answers the default it is given without a look-up: the id is
    // not a border weight, the own list does not hold it and no parent list can supply it.
    bool answersDefaultFor(quorsdk::SymbolID id) const;
    // What getProperty answers when no look-up is needed for it (the default, or 0 for a
    // border weight whose styles no list can supply); null when it takes a look-up.
    const quorsdk::PropertyValue *settledValue(quorsdk::SymbolID id, const quorsdk::PropertyValue &defaultValue) const;
    // Sets the value in the node's own list (shorthands expanded); metrics reset when the
    // list reports a metrics change.
    void setProperty(quorsdk::SymbolID id, const quorsdk::PropertyValue &value);
    // True when the node's own list held the property.
    bool removeProperty(quorsdk::SymbolID id);
    // Copies the source's entries except its names.
    void mergeProperties(const quorsdk::__PropertyList *source);
    // The list becomes a copy of the base with the former own entries merged over it; the
    // cached metrics and locale are dropped.
    void rebase(const quorsdk::SharedPtr<quorsdk::__PropertyList> &base);
    // Moves the fill, border, padding and margin entries the other node holds itself.
    void moveBoxProperties(const RenderPropertyListPtr &from);
    // True when the node itself holds one of the entries moveBoxProperties moves.
    bool holdsBoxProperties() const;
    // An ARGB word; a zero alpha becomes opaque, the symbol none gives 0.
    uint32_t getColor(quorsdk::SymbolID id, const quorsdk::PropertyValue &defaultValue) const;
    // True when the shadow is visible: the shadow properties of this node, offsets in
    // percent of nothing.
    bool getShadow(Shadow &out) const;
    // Reads the shadow description list into out, its lengths resolved with the node's
    // metrics (percent against the reference); true when the shadow is visible.
    static bool readShadow(const __RenderPropertyList &node, const quorsdk::__PropertyList &shadow, Shadow &out,
                           float reference);

    // The colour theme: the node's own, else the nearest ancestor's, else the one of the
    // root's view settings, else a new default theme.
    std::shared_ptr<IColorTheme> getColorTheme() const;
    void setColorTheme(const std::shared_ptr<IColorTheme> &theme) { m_colorTheme = theme; }
    // The node's resolved colour, written by the drawing of its container (opaque black
    // until written).
    uint32_t getOwnColor() const { return m_color; }
    bool hasColor() const { return m_hasColor; }
    void setColor(uint32_t color)
    {
        m_color = color;
        m_hasColor = true;
    }
    // The background colour: the node's own when it has one, else the inherited one.
    uint32_t &getColor(uint32_t &out) const;
    // The own colour of the nearest ancestor that has one, else the background of the
    // root's colour theme.
    uint32_t &getInheritedColor(uint32_t &out) const;
    // Records the background from fill_color: a colour through the theme's background
    // adjustment against the inherited one, none as 0, anything else the theme's
    // background. Answers the recorded word.
    uint32_t recordBackgroundColor();

    float getFontSize();
    float getRootFontSize();
    float getLineHeight();
    float getExSize(bool allowRefresh);
    float computeChSize(bool allowRefresh);
    // Root font size x 11.93.
    float getReferenceWidth();
    // Not counted for the caller; null when no font matches.
    FontInstance *getFontInstance();
    const LanguageOptions *getLocale();
    bool isLineHeightAuto() const { return m_lineHeightIsAuto; }

    // The cached dpi, looked up from the settings (72 without) when 0.
    int32_t getDpi();
    // Advances the style generation when the value differs from the cached one.
    void setDpi(int32_t dpi);

    void checkGeneration();
    // Releases the font instance; font size, line height and x-height back to unknown.
    void resetMetrics();
    void refreshFont();
    double computeFontScale() const;
    // font_size resolved against the parent, times the font scale.
    double computeScaledFontSize();
    // With a refresh pending: the font instance's size; else font_scale x the scaled size.
    double computeFontSize();
    double computeLineHeight();
    // That many lh, rounded.
    double computeLhUnit(float count);

    static bool sameFont(__RenderPropertyList &a, __RenderPropertyList &b);
    // The instance is referenced, not taken over.
    void initMetrics(FontInstance *instance, double lineHeight, bool lineHeightIsAuto);
    void assignMetrics(const __RenderPropertyList &other);
    void copyMetrics(const __RenderPropertyList &other);

    // Writes view settings into a root list; true when something visible changed.
    bool applySettings(const Settings &settings, const Settings *previous);

private:
    // getProperty for a border weight: 0 when no style of its side counts.
    quorsdk::PropertyValue getBorderWeight(quorsdk::SymbolID id, quorsdk::SymbolID styleId,
                                           const quorsdk::PropertyValue &defaultValue) const;
    void setFontInstance(FontInstance *instance);
    double fontSizeForLineHeight();

    // What the destructor reads comes first, so that dropping a node touches few of its cache
    // lines.
    quorsdk::SharedPtr<quorsdk::__PropertyList> m_propertyList;
    RenderPropertyListPtr m_parent;
    std::shared_ptr<IColorTheme> m_colorTheme;
    FontInstance *m_fontInstance = nullptr;
    const StyleContext *m_context = nullptr;
    const LanguageOptions *m_locale = nullptr;
    double m_fontSize = -1.0;
    double m_rootFontSize = -1.0;
    double m_lineHeight = -1.0;
    double m_exSize = -1.0;
    double m_chSize = -1.0;
    double m_referenceWidth = -1.0;
    int32_t m_generation;
    uint32_t m_color = 0xFF000000u;
    int32_t m_dpi = 0;
    bool m_lineHeightIsAuto = false;
    bool m_fontRefreshPending = false;
    bool m_hasColor = false;
};

// Inline, like answersDefaultFor: containers read through them.
inline quorsdk::PropertyValue __RenderPropertyList::getProperty(quorsdk::SymbolID id,
                                                                const quorsdk::PropertyValue &defaultValue) const
{
    if (!m_propertyList) return defaultValue;
    const quorsdk::SymbolID styleId = borderStyleFor(id);
    if (styleId != quorsdk::kNoSymbol) return getBorderWeight(id, styleId, defaultValue);
    return m_propertyList->getPropertyWithDefault(id, defaultValue);
}

// Inline: most property reads ask it first.
inline bool __RenderPropertyList::answersDefaultFor(quorsdk::SymbolID id) const
{
    const quorsdk::__PropertyList *own = m_propertyList.get();
    if (!own) return true;
    if (borderStyleFor(id) != quorsdk::kNoSymbol || own->properties.contains(id)) return false;
    return !own->parent || !quorsdk::SymbolTable::isInheritable(id);
}

// True for the ordered list styles numeric, roman and alpha.
bool isOrderedListStyle(quorsdk::SymbolID symbol);

// A view's root list over the context's book: line_height_fit true, the book's default
// style merged in, then the settings applied.
RenderPropertyListPtr createRootPropertyList(const Settings &settings, const StyleContext *context);

}  // namespace quor

#endif
