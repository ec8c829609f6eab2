// The framework's accessibility handler for one content viewer: text of the page on screen
// for a speech client, in five units (0 the whole page, 1 a paragraph, 2 a line, 3 a word,
// 4 a character), stepping forward or backward from a reading cursor kept between calls,
// and the speech breakers of the page (where the text pieces of the book's structures
// begin).
//
// Words are stepped as a list iterator does: the cursor stands between two words, so a step
// back right after a step forward answers the same word (characters go on to the
// neighbouring word instead). The cursor is set up on the first step and again whenever the
// render adapter reports another current position (a page turn). The handler holds the
// render adapter weakly: once it is gone every text is empty and no breakers are collected.
//
// Threads: calls for one handler are made one at a time; each text call holds the render
// adapter's QUORR lock while it reads the page.
#ifndef QUORADAPTER_ACCESSIBILITYHANDLERQUOR_H
#define QUORADAPTER_ACCESSIBILITYHANDLERQUOR_H

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <boost/shared_ptr.hpp>
#include <boost/weak_ptr.hpp>

#include <Vesk/Core/BookHandlers.h>
#include <Vesk/Core/PageElement.h>

#include "IDigitalBook.h"
#include "Position.h"
#include "SharedPtr.h"
#include "render/container/ContentNode.h"
#include "interface/TextWord.h"

namespace quor {
class ContainerIterator;
}

namespace quorsdk {
class IContentIterator;
}

namespace Vesk {
namespace Plugin {

class QuorDocumentRenderAdapter;

class AccessibilityHandlerQuor : public Core::AccessibilityHandler {
public:
    // Units of getText.
    enum Unit : unsigned int { kPage = 0, kParagraph = 1, kLine = 2, kWord = 3, kCharacter = 4 };
    // What the last text read was.
    enum LastRead : int {
        kCharacterForward = 0,
        kCharacterBackward = 1,
        kWordForward = 2,
        kWordBackward = 3,
        kLineForward = 4,
        kLineBackward = 5,
        kParagraphForward = 6,
        kParagraphBackward = 7,
        kWholePage = 8,
        kNothing = 9,
    };

    explicit AccessibilityHandlerQuor(boost::weak_ptr<QuorDocumentRenderAdapter> adapter);
    ~AccessibilityHandlerQuor() override;

    AccessibilityHandlerQuor(const AccessibilityHandlerQuor &) = delete;
    AccessibilityHandlerQuor &operator=(const AccessibilityHandlerQuor &) = delete;

    // Never an empty pointer; an empty text for an unknown unit, no page or no text left.
    boost::shared_ptr<std::string> getText(unsigned int unit, bool forward) override;
    // Collected anew after a page turn; valid until the next call.
    std::vector<Core::SpeechBreaker> &getSpeechBreakers() override;

    int getLastRead() const { return m_lastRead; }
    // The last word step in the direction ran out of text.
    bool isAtEnd() const { return m_atEnd; }

private:
    // The words of one text node, read when the cursor enters it; the cursor stands between
    // two words (0: before the first).
    struct NodeWords {
        struct Word {
            quor::TextWord record;
            std::vector<uint32_t> codePoints;
        };
        std::vector<Word> words;
        size_t cursor = 0;
        // Tells the nodes entered apart.
        uint64_t serial = 0;
    };
    // One word step: the word's code points, its line flags and paragraph key.
    struct Step {
        std::vector<uint32_t> codePoints;
        bool firstOnLine = false;
        bool lastOnLine = false;
        uint32_t key = 0;
        std::string text() const;
    };
    enum Gather { kToLineStart, kToLineEnd, kWholeParagraph };

    // The most code points of a word's text.
    static size_t const kMaxWordCodePoints;

    bool stepWord(QuorDocumentRenderAdapter &adapter, bool forward, Step &out);
    // Moves to the next or previous text node with words; false when there is none.
    bool enterNode(bool forward);
    std::string gatherWords(QuorDocumentRenderAdapter &adapter, bool forward, Gather mode);
    std::string readPage(QuorDocumentRenderAdapter &adapter);
    std::string readParagraph(QuorDocumentRenderAdapter &adapter, bool forward);
    std::string readLine(QuorDocumentRenderAdapter &adapter, bool forward);
    std::string readCharacter(QuorDocumentRenderAdapter &adapter, bool forward);
    void collectSpeechBreakers(quorsdk::IContentIterator &contents, quorsdk::IDigitalBook &book,
                               quorsdk::Position const &first, quorsdk::Position const &last);
    // Steps a word for the character unit: on turning at a word's edge the list cursor
    // answers the word just left, so it steps once more.
    void stepCharacterWord(QuorDocumentRenderAdapter &adapter, bool forward);

    boost::weak_ptr<QuorDocumentRenderAdapter> m_adapter;
    std::shared_ptr<quor::ContainerIterator> m_pageIterator;
    quor::ContentNodePtr m_textNode;
    std::unique_ptr<NodeWords> m_nodeWords;
    quorsdk::Position m_cursorPage;
    int m_characterIndex = -2;
    uint32_t m_paragraphKey = 0;
    std::vector<uint32_t> m_currentWord;
    // The node (serial) and place of the current word.
    std::pair<uint64_t, size_t> m_currentWordAt{0, 0};
    uint64_t m_nodeSerial = 0;
    int m_lastRead = kNothing;
    bool m_atEnd = false;
    std::vector<Core::SpeechBreaker> m_breakers;
    bool m_breakersValid = false;
    quorsdk::Position m_breakerPage;
};

}  // namespace Plugin
}  // namespace Vesk

#endif
