// Test doubles of a rendered page's content: a container walk over a list of nodes, nodes
// that give a text iterator or an image record, and a text iterator over scripted words.
#ifndef QUORADAPTER_TESTING_FAKEPAGECONTENT_H
#define QUORADAPTER_TESTING_FAKEPAGECONTENT_H

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "render/container/ContainerIterator.h"
#include "render/container/ContentNode.h"
#include "interface/TextIterator.h"

namespace quor_adapter_test {

// One scripted word: the record the iterator fills and the code points it copies.
struct FakeWord {
    // nextWord copies this record out as it stands. Nothing here ties its length to the size of
    // text, so a test that needs the two to agree sets both.
    quor::TextWord word;
    std::vector<uint32_t> text;
};

// Walks the scripted words with two cursors: m_next is the word to hand out next, m_current the
// one handed out last, whose text getWordText copies. The word list is shared with the node that
// made the iterator, so it stays alive when the node goes first.
class FakeTextIterator : public quor::TextIterator {
public:
    explicit FakeTextIterator(std::shared_ptr<const std::vector<FakeWord>> words) : m_words(words) {}

    bool nextWord(quor::TextWord *word) override
    {
        // A null record is refused before the cursors move, so no word is skipped.
        if (!word) return false;
        // At the end the record is zeroed but m_current stays, so getWordText still answers with
        // the last word's text.
        if (m_next >= m_words->size()) {
            word->offset = 0;
            word->length = 0;
            return false;
        }
        m_current = m_next++;
        *word = (*m_words)[m_current].word;
        return true;
    }
    bool getWordText(const quor::TextWord *word, uint32_t *buffer, uint32_t maxChars) override
    {
        // The record is only checked for null; the text is picked by m_current. Before the first
        // nextWord, m_current is the largest size_t, which fails the bounds test and gives false.
        if (!word || m_current >= m_words->size()) return false;
        const std::vector<uint32_t> &text = (*m_words)[m_current].text;
        uint32_t n = 0;
        for (; n < maxChars && n < text.size(); ++n) buffer[n] = text[n];
        // The terminator comes on top of maxChars, so the buffer needs maxChars + 1 entries. With
        // maxChars 3 and a text of 5, entries 0 to 2 are copied and the zero goes to entry 3.
        buffer[n] = 0;
        return true;
    }

private:
    std::shared_ptr<const std::vector<FakeWord>> m_words;
    size_t m_next = 0;
    size_t m_current = size_t(-1);
};

// A node of text (words), of an image (an image record) or of neither; the null node ends a walk.
class FakeContentNode : public quor::__ContentNode {
public:
    static quor::ContentNodePtr text(std::vector<FakeWord> words)
    {
        auto node = std::make_shared<FakeContentNode>();
        node->words = std::make_shared<const std::vector<FakeWord>>(std::move(words));
        return node;
    }
    static quor::ContentNodePtr image(const quor::ImageData &record)
    {
        auto node = std::make_shared<FakeContentNode>();
        node->imageData = std::make_shared<const quor::ImageData>(record);
        return node;
    }
    static quor::ContentNodePtr null()
    {
        auto node = std::make_shared<FakeContentNode>();
        node->isNullNode = true;
        return node;
    }

    std::shared_ptr<const std::vector<FakeWord>> words;
    std::shared_ptr<const quor::ImageData> imageData;
    bool isNullNode = false;

    bool isNull() const override { return isNullNode; }
    // The first match wins: null, then words, then image. The tests are on the pointers, so a text
    // node built from an empty list still answers 9.
    uint32_t getKind() const override { return isNullNode ? uint32_t(kDetachedKind) : words ? 9u : imageData ? 2u : 1u; }
    const char *getPluginMimeType() const override { return nullptr; }
    std::shared_ptr<const quor::ImageData> getImageData() const override { return imageData; }
    quorsdk::SharedPtr<quorsdk::__PropertyList> getEntity(uint32_t) const override { return nullptr; }
    quor::QshObject *getQshObject() const override { return nullptr; }
    // Returned by reference, hence a member rather than a local; it stays empty.
    const std::vector<quor::ContentLink> &getLinks() override { return m_links; }
    std::shared_ptr<quor::TextIterator> createTextIterator() const override
    {
        // Null tells a node without text from one with an empty word list, which gets an iterator
        // whose first nextWord fails.
        if (!words) return nullptr;
        return std::make_shared<FakeTextIterator>(words);
    }
    bool matchesHitRequest(const quor::HitRequest &) const override { return false; }
    bool isVirtualPanelEnabled() const override { return false; }
    bool hasZoomInAction() const override { return false; }
    quor::Rectangle getBorderBounds() const override { return quor::Rectangle(); }
    quorsdk::SharedPtr<quorsdk::IStructure> getStructure() const override { return nullptr; }
    quorsdk::SharedPtr<quorsdk::__PropertyList> getPropertyList() const override { return nullptr; }
    quor::ContentNodePtr getParent() const override { return nullptr; }
    int32_t getChildCount() const override { return 0; }
    quor::ContentNodePtr getChild(int32_t) const override { return nullptr; }
    const float *getTransform() const override { return nullptr; }
    int32_t getId() const override { return 0; }
    bool isUserFlagSet() const override { return false; }
    void setUserFlag(bool) override {}

private:
    std::vector<quor::ContentLink> m_links;
};

// Hands out the nodes in order, then null nodes; `onNext` runs inside every next.
class FakeContainerIterator : public quor::ContainerIterator {
public:
    explicit FakeContainerIterator(std::vector<quor::ContentNodePtr> nodes) : m_nodes(std::move(nodes)) {}

    std::function<void()> onNext;

    quor::ContentNodePtr next() override
    {
        // The hook runs before the node is picked, and also on calls past the end.
        if (onNext) onNext();
        // m_at stops at the size of the list. With two nodes, the first two calls return them and
        // each later one a fresh null node.
        return m_at < m_nodes.size() ? m_nodes[m_at++] : FakeContentNode::null();
    }
    quor::ContentNodePtr nextOfKind(uint32_t) override { return FakeContentNode::null(); }
    quor::ContentNodePtr previousOfKind(uint32_t) override { return FakeContentNode::null(); }
    quor::ContentNodePtr previous() override { return FakeContentNode::null(); }
    // Neither first nor last moves m_at or runs onNext, so they can be called in the middle of a
    // walk without disturbing it.
    quor::ContentNodePtr first() override { return m_nodes.empty() ? FakeContentNode::null() : m_nodes.front(); }
    quor::ContentNodePtr last() override { return m_nodes.empty() ? FakeContentNode::null() : m_nodes.back(); }

private:
    std::vector<quor::ContentNodePtr> m_nodes;
    size_t m_at = 0;
};

}  // namespace quor_adapter_test

#endif
