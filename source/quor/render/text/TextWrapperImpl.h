// The text wrapper: one paragraph laid out in a private tree of a style, a text node, a text
// content and the paragraph its lines are made of. Style changes make the content and
// the paragraph afresh; text and size changes keep the content; nothing is laid out until
// layout. Destroying it removes the faces the font system registered for its style's owner,
// the one owner shared by every list without a book.
#ifndef QUOR_RENDER_TEXT_TEXTWRAPPERIMPL_H
#define QUOR_RENDER_TEXT_TEXTWRAPPERIMPL_H

#include <memory>

#include "Paragraph.h"
#include "interface/TextWrapper.h"
#include "render/property/RenderPropertyList.h"

namespace quor {

class IColorTheme;
class TextContent;
class __RenderParagraph;

class TextWrapperImpl : public __TextWrapper {
public:
    typedef quorsdk::SharedPtr<quorsdk::__Paragraph> TextNodePtr;

    // An empty text of font size 18 in language "en" in a 10000 x 10000 box.
    TextWrapperImpl();
    ~TextWrapperImpl() override;
    TextWrapperImpl(const TextWrapperImpl &) = delete;
    TextWrapperImpl &operator=(const TextWrapperImpl &) = delete;

    using __TextWrapper::layout;
    using __TextWrapper::setProperty;
    using __TextWrapper::setText;

    void setSize(const quorsdk::PropertyValue &width, const quorsdk::PropertyValue &height, int32_t dpi) override;
    void setSize(double width, double height, int32_t dpi) override;
    void setFontSize(double size) override;
    void setText(const char *text, int32_t length) override;
    void setProperty(quorsdk::SymbolID property, const quorsdk::PropertyValue &value) override;
    void setRangeProperty(quorsdk::SymbolID property, const quorsdk::PropertyValue &value, int32_t start,
                          int32_t length) override;
    void setRangeStyle(const quorsdk::SharedPtr<quorsdk::__PropertyList> &style, int32_t start,
                       int32_t length) override;
    void setProperties(const quorsdk::SharedPtr<quorsdk::__PropertyList> &list) override;
    quorsdk::IStringTable *getStringTable() override;
    void layout() override;
    std::shared_ptr<TextIterator> createTextIterator() override;
    void draw(std::shared_ptr<__AbstractCanvas> &canvas, float x, float y, bool clearBackground) override;
    void draw(std::shared_ptr<__AbstractCanvas> &canvas) override;
    void getTextSize(float &width, float &height) override;
    void setSettings(const std::shared_ptr<Settings> &settings) override;

    // What the wrapper holds.
    TextContent *getContent() const { return m_content.get(); }
    const std::shared_ptr<__RenderParagraph> &getRenderParagraph() const { return m_renderParagraph; }
    const RenderPropertyListPtr &getProperties() const { return m_properties; }
    const TextNodePtr &getParagraph() const { return m_paragraph; }
    int32_t getCharacterCount() const { return m_characters; }
    double getWidth() const { return m_width; }
    double getHeight() const { return m_height; }

private:
    // A new content laid out in the box and a new paragraph over the text.
    void rebuild();
    // An empty text node with a list of its own and no owner.
    static TextNodePtr newParagraph();
    // The settings' theme, else a new default theme.
    std::shared_ptr<IColorTheme> theme() const;

    std::shared_ptr<__RenderParagraph> m_renderParagraph;
    std::unique_ptr<TextContent> m_content;
    RenderPropertyListPtr m_properties;
    TextNodePtr m_paragraph;
    std::shared_ptr<Settings> m_settings;
    double m_width = 10000.0;
    double m_height = 10000.0;
    int32_t m_characters = 0;
};

}  // namespace quor

#endif
