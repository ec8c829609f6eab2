// A storyline: the ordered content of a section or component, held as one root structure of
// type `storyline` whose children are the top-level structures, with the plug-in
// descriptions found in it. The structure iterator walks it structure by structure,
// paragraph by paragraph and character by character. No locks: a storyline and its
// iterators are used by one thread at a time; iterator copies may go to other threads.
#ifndef QUORSDK_STORYLINE_H
#define QUORSDK_STORYLINE_H

#include <cstddef>

#include "IStructure.h"
#include "Paragraph.h"
#include "Plugin.h"

namespace quorsdk {

class IStoryLine;
typedef Vector<SharedPtr<IPlugin>> PluginVector;

class QUORSDK_API __StructureIterator {
public:
    QUORSDK_DECLARE_ALLOCATION
    // At its end.
    __StructureIterator();
    // Over the content list, at its first structure.
    __StructureIterator(const SharedPtr<IStoryLine> &owner, StructureVector *contentList);
    // Over the given paragraphs only (a storyline whose root has no children).
    __StructureIterator(const SharedPtr<IStoryLine> &owner, StructureVector *contentList,
                        const ParagraphVector &paragraphs);
    // Over the structure's children, bound to the structure (its properties and string
    // table), which it keeps alive.
    explicit __StructureIterator(const SharedPtr<IStructure> &structure);
    __StructureIterator(const __StructureIterator &other) = default;
    __StructureIterator &operator=(const __StructureIterator &other) = default;
    // Child iterators are released without recursion, however deep the tree.
    ~__StructureIterator();

    // The structure the iterator is bound to; empty for a content-list iterator.
    const SharedPtr<IStructure> &getBoundStructure() const { return m_structure; }
    // Appends the iterator of a part of the bound structure; the iterator itself and empty
    // pointers are ignored.
    void addChildIterator(const SharedPtr<__StructureIterator> &child);
    const Vector<SharedPtr<__StructureIterator>> &getChildIterators() const { return m_children; }

    // Inline: a flow asks before every item.
    bool isAtEnd() const
    {
        if (!m_contentList) return true;
        if (m_paragraphsOnly) return m_paragraphCursor >= m_paragraphs.size();
        return m_structureCursor >= m_contentList->size();
    }
    bool hasPrevious() const;
    SharedPtr<IStructure> getCurrentStructure() const;
    // The same structure as the content list holds it, without a new reference: null where
    // getCurrentStructure answers empty. Valid while the list is unchanged.
    const SharedPtr<IStructure> *peekCurrentStructure() const
    {
        if (!m_contentList || (m_paragraphsOnly && m_paragraphCursor >= m_paragraphs.size()) ||
            m_structureCursor >= m_contentList->size())
            return nullptr;
        return &(*m_contentList)[m_structureCursor];
    }
    // Empty and 0 when there is no current paragraph.
    void getCurrentParagraph(SharedPtr<__Paragraph> &out, int32_t *offset = nullptr) const;
    void nextStructure();
    bool previousStructure();
    // Never crosses more than one paragraph boundary.
    void advance(int32_t count);
    // To the previous paragraph, count characters before its end (0 at most).
    void retreat(int32_t count);

private:
    // Onto the structure under the cursor: its paragraphs are read on first need.
    void enterStructure();
    // The paragraphs of the structure under the cursor (read now when not yet read).
    const ParagraphVector &paragraphs() const
    {
        if (!m_paragraphsRead) readParagraphs();
        return m_paragraphs;
    }
    void readParagraphs() const;

    SharedPtr<IStoryLine> m_owner;
    // Cursors are indices, so copies keep their places.
    std::size_t m_structureCursor;
    std::size_t m_paragraphCursor;
    StructureVector *m_contentList;
    mutable ParagraphVector m_paragraphs;
    int32_t m_offset;
    bool m_paragraphsOnly;
    mutable bool m_paragraphsRead = true;
    SharedPtr<IStructure> m_structure;
    Vector<SharedPtr<__StructureIterator>> m_children;
};

class QUORSDK_API IStoryLine : public virtual IUlxObject {
public:
    ~IStoryLine() override {}
    virtual SharedPtr<IStructure> getStructure() = 0;
    virtual void createIterator(SharedPtr<__StructureIterator> &out, const SharedPtr<IStoryLine> &self) = 0;
    virtual void getPlugins(PluginVector &out) = 0;
    virtual void addPlugin(const SharedPtr<IPlugin> &plugin) = 0;
    virtual int32_t getVersionInfoResult() = 0;
    virtual void getStoryName(SymbolID &out) = 0;
};

class QUORSDK_API StoryLine : public IStoryLine, public UlxObject {
public:
    // A name of 0 is given later (setId, story_name). The book is not owned.
    StoryLine(IDigitalBook *book, SymbolID name);
    ~StoryLine() override;

    SharedPtr<IStructure> getStructure() override { return m_root; }
    void createIterator(SharedPtr<__StructureIterator> &out, const SharedPtr<IStoryLine> &self) override;
    void getPlugins(PluginVector &out) override { out = m_plugins; }
    void addPlugin(const SharedPtr<IPlugin> &plugin) override { m_plugins.push_back(plugin); }
    int32_t getVersionInfoResult() override { return m_root->getVersionInfoResult(); }
    void getStoryName(SymbolID &out) override;
    void getName(SymbolID &out) { getStoryName(out); }

    SymbolID getObjectType() override { return kSym_storyline; }
    int setProperty(SymbolID property, const PropertyValue &value) override;
    int getProperty(SymbolID property, PropertyValue &out) override;
    // The root's struct annotated `storyline`.
    int serialize(const SharedPtr<IIonWriter> &writer, bool inlineChildren) override;
    int getReferences(UlxObjectInfoList &out) override;

private:
    SharedPtr<IStructure> m_root;
    SymbolID m_name;
    PluginVector m_plugins;
};

}  // namespace quorsdk

#endif
