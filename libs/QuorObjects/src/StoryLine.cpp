/*
 * Wraps a story's content in a root structure and walks it with a cursor. The story line passes
 * properties, serialization and references on to its root, and its iterator covers either the
 * root's children or, if there are none, the root's own paragraphs. The cursor consists of a
 * structure index, a paragraph index and a character offset. Paragraphs of the current structure
 * are read on demand, so moving to another structure just resets that state. The list being walked
 * is a plain pointer, kept valid by the shared pointer to its holder that the iterator carries.
 */
#include "StoryLine.h"

#include "IIonWriter.h"
#include "PropertyList.h"
#include "Structure.h"

namespace quorsdk {

__StructureIterator::__StructureIterator()
    : m_structureCursor(0), m_paragraphCursor(0), m_contentList(nullptr), m_offset(0), m_paragraphsOnly(false)
{
}

__StructureIterator::__StructureIterator(const SharedPtr<IStoryLine> &owner, StructureVector *contentList)
    : m_owner(owner),
      m_structureCursor(0),
      m_paragraphCursor(0),
      m_contentList(contentList),
      m_offset(0),
      m_paragraphsOnly(false)
{
    // Nothing is read from the structure yet; this resets the position and prefetches the next
    // structure.
    enterStructure();
}

// Here the paragraphs are handed in ready-made. enterStructure must not run on this path, as it
// would clear them.
__StructureIterator::__StructureIterator(const SharedPtr<IStoryLine> &owner, StructureVector *contentList,
                                         const ParagraphVector &paragraphs)
    : m_owner(owner),
      m_structureCursor(0),
      m_paragraphCursor(0),
      m_contentList(contentList),
      m_paragraphs(paragraphs),
      m_offset(0),
      m_paragraphsOnly(true)
{
}

__StructureIterator::__StructureIterator(const SharedPtr<IStructure> &structure)
    : m_structureCursor(0),
      m_paragraphCursor(0),
      m_contentList(structure ? &structure->getChildren() : nullptr),
      m_offset(0),
      m_paragraphsOnly(false),
      m_structure(structure)
{
    enterStructure();
}

__StructureIterator::~__StructureIterator()
{
    // Children held only here hand their own children over before they go.
    Vector<SharedPtr<__StructureIterator>> pending;
    // Deep chains of iterators are taken apart with this list instead of by nested destructor
    // calls, so stack use does not grow with their depth.
    pending.swap(m_children);
    while (!pending.empty()) {
        SharedPtr<__StructureIterator> child = pending.back();
        pending.pop_back();
        // After pop_back, a count of 1 means that the local pointer is the last holder. A child
        // held elsewhere keeps its own children.
        if (child && child.use_count() == 1) {
            for (SharedPtr<__StructureIterator> &grandchild : child->m_children) pending.push_back(grandchild);
            child->m_children.clear();
        }
    }
}

void __StructureIterator::addChildIterator(const SharedPtr<__StructureIterator> &child)
{
    // An iterator that held itself as a child would keep its own count above zero and would not be
    // freed.
    if (child && child.get() != this) m_children.push_back(child);
}

void __StructureIterator::enterStructure()
{
    if (!m_paragraphs.empty()) m_paragraphs.clear();
    m_paragraphsRead = false;
    // The walk reads the next structure soon: its object is fetched while this one is laid out.
    if (m_contentList && m_structureCursor + 1 < m_contentList->size()) {
        const char *next = reinterpret_cast<const char *>((*m_contentList)[m_structureCursor + 1].get());
        if (next) {
            // Prefetching is a hint that affects speed and not results; the three calls touch
            // addresses 64 bytes apart.
            __builtin_prefetch(next);
            __builtin_prefetch(next + 64);
            __builtin_prefetch(next + 128);
        }
    }
    m_paragraphCursor = 0;
    m_offset = 0;
}

void __StructureIterator::readParagraphs() const
{
    // Set even when nothing is found, so that a structure without paragraphs is marked as read
    // too.
    m_paragraphsRead = true;
    m_paragraphs.clear();
    if (m_contentList && m_structureCursor < m_contentList->size()) {
        const SharedPtr<IStructure> &structure = (*m_contentList)[m_structureCursor];
        // Structures of other types keep an empty paragraph list, and advance then passes them in
        // one step.
        if (structure && structure->getType() == kSym_text)
            m_paragraphs = structure->getParagraphs();
    }
}

bool __StructureIterator::hasPrevious() const
{
    const bool firstStructure = !m_contentList || m_structureCursor == 0;
    if (!firstStructure)
        return true;
    const bool firstCharacter = paragraphs().empty() || (m_paragraphCursor == 0 && m_offset == 0);
    return !firstCharacter;
}

SharedPtr<IStructure> __StructureIterator::getCurrentStructure() const
{
    // A paragraphs-only walk has no structure under its cursor.
    if (isAtEnd() || m_structureCursor >= m_contentList->size())
        return SharedPtr<IStructure>();
    return (*m_contentList)[m_structureCursor];
}

void __StructureIterator::getCurrentParagraph(SharedPtr<__Paragraph> &out, int32_t *offset) const
{
    out.reset();
    if (offset)
        *offset = 0;
    // paragraphs() has to be called before m_paragraphs is indexed, since enterStructure leaves
    // that vector empty. Without a current paragraph the caller keeps the null pointer and offset
    // 0 set above.
    if (!m_contentList || isAtEnd() || m_paragraphCursor >= paragraphs().size())
        return;
    out = m_paragraphs[m_paragraphCursor];
    if (offset)
        *offset = m_offset;
}

void __StructureIterator::nextStructure()
{
    if (m_paragraphsOnly) {
        if (m_paragraphCursor < m_paragraphs.size())
            ++m_paragraphCursor;
        return;
    }
    if (!m_contentList || m_structureCursor >= m_contentList->size())
        return;
    // Stepping off the end leaves the cursor at size(), from where previousStructure can return to
    // the last structure.
    if (++m_structureCursor >= m_contentList->size())
        return;
    enterStructure();
}

bool __StructureIterator::previousStructure()
{
    if (m_paragraphsOnly || !m_contentList || m_structureCursor == 0)
        return false;
    --m_structureCursor;
    enterStructure();
    return true;
}

// Moves by characters but crosses at most one paragraph end, and what is left of count is dropped.
// At offset 7 of a 10-character paragraph, a count of 5 gives 12, so the cursor lands at offset 0
// of what follows.
void __StructureIterator::advance(int32_t count)
{
    if (count <= 0 || !m_contentList || isAtEnd())
        return;
    m_offset += count;
    int32_t length = 0;
    // Without a current paragraph the length stays 0, so any positive count moves on to the next
    // structure.
    if (m_paragraphCursor < paragraphs().size())
        length = m_paragraphs[m_paragraphCursor]->getCharacterCount();
    if (m_offset < length)
        return;
    m_offset = 0;
    if (m_paragraphsOnly) {
        ++m_paragraphCursor;
        return;
    }
    if (!m_paragraphs.empty()) {
        ++m_paragraphCursor;
        if (m_paragraphCursor < m_paragraphs.size())
            return;
    }
    nextStructure();
}

// Goes to the paragraph before the current one and stops count characters from its end; the
// current offset plays no part. If that paragraph has 10 characters, a count of 3 gives offset 7,
// and 15 gives 0 without going further back.
void __StructureIterator::retreat(int32_t count)
{
    if (count <= 0)
        return;
    if (m_paragraphCursor == 0) {
        // If the structure before has no paragraphs, the cursor rests on it at offset 0, as
        // enterStructure set it.
        if (!previousStructure() || paragraphs().empty())
            return;
        m_paragraphCursor = m_paragraphs.size() - 1;
    } else {
        --m_paragraphCursor;
        if (m_paragraphCursor >= paragraphs().size()) {
            if (m_paragraphs.empty())
                return;
            m_paragraphCursor = m_paragraphs.size() - 1;
        }
    }
    const int32_t offset = m_paragraphs[m_paragraphCursor]->getCharacterCount() - count;
    m_offset = offset < 0 ? 0 : offset;
}

StoryLine::StoryLine(IDigitalBook *book, SymbolID name)
    : UlxObject(book, SharedPtr<IUlxId>(new UlxIdBase(name, book))),
      m_root(new Structure(book, 0)),
      m_name(name)
{
    // The type matters when writing: Structure::serialize leaves out its own annotation for a
    // storyline, because serialize below has already added one.
    m_root->setType(kSym_storyline);
    m_root->getPropertyList()->setProperty(kSym_story_name, PropertyValue::initSymbol(name), false);
}

StoryLine::~StoryLine() {}

// self must be a shared pointer to this story line: the iterator holds on to it while pointing
// into the root's child list.
void StoryLine::createIterator(SharedPtr<__StructureIterator> &out, const SharedPtr<IStoryLine> &self)
{
    StructureVector *children = &m_root->getChildren();
    if (!children->empty())
        out.reset(new __StructureIterator(self, children));
    else
        out.reset(new __StructureIterator(self, children, m_root->getParagraphs()));
}

void StoryLine::getStoryName(SymbolID &out)
{
    // The property is consulted while no name is known; once m_name is nonzero it is returned
    // directly.
    if (m_name == 0) {
        PropertyValue value = m_root->getPropertyList()->getProperty(kSym_story_name);
        if (!value.isUnset())
            m_name = static_cast<SymbolID>(value.getPayload());
    }
    out = m_name;
}

int StoryLine::setProperty(SymbolID property, const PropertyValue &value)
{
    m_root->getPropertyList()->setProperty(property, value, false);
    return 0;
}

int StoryLine::getProperty(SymbolID property, PropertyValue &out)
{
    out = m_root->getPropertyList()->getProperty(property);
    return 0;
}

int StoryLine::serialize(const SharedPtr<IIonWriter> &writer, bool inlineChildren)
{
    if (!writer)
        return 20;
    int rc = writer->addAnnotationSymbol(kSym_storyline);
    if (rc != 0)
        return rc;
    return m_root->serialize(writer, inlineChildren);
}

int StoryLine::getReferences(UlxObjectInfoList &out)
{
    int rc = m_root->getReferences(out);
    if (rc != 0)
        return rc;
    return addAuxiliaryDataReference(out);
}

}  // namespace quorsdk
