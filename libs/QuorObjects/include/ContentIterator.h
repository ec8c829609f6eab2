// Walks the structures of a list of sections in reading order, one section at a time:
// loading a section flattens its page templates, the storylines they reference and the
// components they embed into one list of structure ids.
#ifndef QUORSDK_CONTENTITERATOR_H
#define QUORSDK_CONTENTITERATOR_H

#include <cstdint>
#include <functional>
#include <set>
#include <unordered_map>
#include <utility>
#include <vector>

#include "Component.h"
#include "DocSection.h"
#include "IBookContent.h"
#include "IReadingOrder.h"
#include "SharedPtr.h"

namespace quorsdk {

class IDigitalBook;

class QUORSDK_API IContentIterator {
public:
    QUORSDK_DECLARE_ALLOCATION
    virtual ~IContentIterator() {}
    // Empty when the cursor points at no structure.
    virtual SharedPtr<IStructure> current() = 0;
    virtual bool hasNext() = 0;
    // Moves to the structure, loading its section when needed: 0 or an error code.
    virtual int seek(int32_t structureId) = 0;
    // Empty when there is nothing further; the cursor then stays.
    virtual SharedPtr<IStructure> next() = 0;
    virtual bool hasPrevious() = 0;
    virtual SharedPtr<IStructure> previous() = 0;
    virtual int moveToFirst() = 0;
    virtual int moveToLast() = 0;
};

class QUORSDK_API ContentIterator : public IContentIterator {
public:
    // 17 without a book or with no ids; 17 with the iterator handed out when the content
    // cannot be had or the first section cannot be loaded; else 0.
    static int create(IDigitalBook *book, const Vector<int32_t> &sections, SharedPtr<IContentIterator> &out);
    static int createForReadingOrder(IDigitalBook *book, const SharedPtr<IReadingOrder> &order,
                                     SharedPtr<IContentIterator> &out);

    ~ContentIterator() override;

    SharedPtr<IStructure> current() override;
    bool hasNext() override;
    int seek(int32_t structureId) override;
    SharedPtr<IStructure> next() override;
    bool hasPrevious() override;
    SharedPtr<IStructure> previous() override;
    int moveToFirst() override;
    int moveToLast() override;

private:
    struct PairHash {
        std::size_t operator()(const std::pair<int32_t, int32_t> &p) const
        {
            return std::hash<int64_t>()((static_cast<int64_t>(p.first) << 32) ^ static_cast<uint32_t>(p.second));
        }
    };

    ContentIterator(IDigitalBook *book, const Vector<int32_t> &sections);
    void reset();
    // The first place of the section in the scope (the current one when it is that section).
    int loadSection(int32_t sectionId, bool atStart);
    int loadSectionAt(std::size_t position, bool atStart);
    int processStructure(const SharedPtr<IStructure> &structure);
    int processStoryline(int32_t storyLineId);
    int processComponent(int32_t componentId);
    bool sectionIsEmpty(std::size_t position);

    Vector<int32_t> m_scope;
    std::vector<int32_t> m_flattened;
    std::unordered_map<int32_t, SharedPtr<IStructure>> m_structures;
    std::unordered_map<int32_t, SharedPtr<IStoryLine>> m_storyLines;
    std::unordered_map<int32_t, SharedPtr<IComponent>> m_components;
    std::unordered_map<int32_t, SharedPtr<IComponentLayout>> m_layouts;
    std::unordered_map<std::pair<int32_t, int32_t>, SharedPtr<IStoryLine>, PairHash> m_parameters;
    SharedPtr<IDocSection> m_section;
    std::vector<std::pair<int32_t, SharedPtr<IComponent>>> m_componentStack;
    std::size_t m_sectionPosition;
    std::size_t m_cursor;
    SharedPtr<IBookContent> m_content;
    std::set<int32_t> m_embedded;
};

}  // namespace quorsdk

#endif
