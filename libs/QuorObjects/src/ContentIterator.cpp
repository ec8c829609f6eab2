/*
 * Walks the structures of a list of book sections, one after the other and in both directions. One
 * section is loaded at a time: its page templates, and the storylines and components they refer
 * to, are flattened into a list of structure ids, and a cursor moves over that list. Moving past
 * either end loads the neighbouring section in place of the current one. A section position equal
 * to the size of the scope means that no section is loaded, and a cursor equal to the size of the
 * list means that there is no current structure.
 */
#include "ContentIterator.h"

#include "IDigitalBook.h"
#include "Position.h"
#include "PropertyList.h"
#include "SDKLog.h"

namespace quorsdk {

namespace {
const int kNoIterator = 17;
const int kNotFound = 13;
const int kDuplicate = 3;

PropertyValue propertyOf(const SharedPtr<__PropertyList> &list, SymbolID id)
{
    // A missing list reads like a missing property, so callers need only test for unset.
    return list ? list->getProperty(id) : PropertyValue();
}
}  // namespace

// The position starts past the end of the scope, so the first loadSectionAt(0, ...) does a real
// load instead of taking section 0 for the loaded one.
ContentIterator::ContentIterator(IDigitalBook * /*book*/, const Vector<int32_t> &sections)
    : m_scope(sections), m_sectionPosition(sections.size()), m_cursor(0)
{
}

ContentIterator::~ContentIterator() {}

int ContentIterator::create(IDigitalBook *book, const Vector<int32_t> &sections, SharedPtr<IContentIterator> &out)
{
    // out is left as it was on this path.
    if (!book || sections.empty())
        return kNoIterator;
    SharedPtr<ContentIterator> iterator(new ContentIterator(book, sections));
    int rc = book->getBookContent(iterator->m_content);
    if (rc == 0 && iterator->m_content) {
        iterator->reset();
        rc = iterator->moveToFirst();
    } else if (rc == 0) {
        rc = 1;
    }
    // out is set even when loading failed, so callers must judge by the return code and not by the
    // pointer.
    out = iterator;
    return rc == 0 ? 0 : kNoIterator;
}

int ContentIterator::createForReadingOrder(IDigitalBook *book, const SharedPtr<IReadingOrder> &order,
                                           SharedPtr<IContentIterator> &out)
{
    if (!book || !order)
        return kNoIterator;
    SectionIdVector *sections = order->getSections();
    // A reading order without a section list becomes an empty scope, which create refuses with
    // kNoIterator.
    return create(book, sections ? *sections : Vector<int32_t>(), out);
}

void ContentIterator::reset()
{
    m_section.reset();
    m_structures.clear();
    m_storyLines.clear();
    m_flattened.clear();
    m_components.clear();
    m_layouts.clear();
    m_parameters.clear();
    // Marks that no section is loaded; hasNext and hasPrevious both answer false in this state.
    m_sectionPosition = m_scope.size();
    m_cursor = 0;
}

int ContentIterator::loadSection(int32_t sectionId, bool atStart)
{
    // The current place is tried first, so a section listed twice does not throw the walk back.
    // With the scope 5, 7, 5 and position 2, asking for 5 stays at 2, where the search below would
    // find 0.
    if (m_sectionPosition < m_scope.size() && m_scope[m_sectionPosition] == sectionId)
        return loadSectionAt(m_sectionPosition, atStart);
    std::size_t position = 0;
    while (position < m_scope.size() && m_scope[position] != sectionId)
        ++position;
    if (position == m_scope.size()) {
        // A failed lookup also drops the section that was loaded, so the iterator does not stay at
        // its old place.
        reset();
        sdkLog(0, __FILE__, __LINE__, "%s:Section (%d) seeked, is not in the scope of ContentIterator!\r", kLogError,
               static_cast<int>(sectionId));
        return 1;
    }
    return loadSectionAt(position, atStart);
}

// By place in the scope: a section listed twice is walked twice, never back to its first
// place.
int ContentIterator::loadSectionAt(std::size_t position, bool atStart)
{
    if (position == m_sectionPosition && position < m_scope.size()) {
        // The end position is one past the last structure; previous steps back from it onto the
        // last one.
        m_cursor = atStart ? 0 : m_flattened.size();
        return 0;
    }
    reset();
    if (position >= m_scope.size())
        return 1;
    // Set before the section is fetched: if the fetch fails, the position stays here with an empty
    // list, and next can still go on to the section after it.
    m_sectionPosition = position;
    const int32_t sectionId = m_scope[position];
    if (!m_content || m_content->getSection(m_section, sectionId) != 0 || !m_section) {
        m_section.reset();
        sdkLog(0, __FILE__, __LINE__, "%s:Section (%d) seeked, couldn't be retrieved!\r", kLogError,
               static_cast<int>(sectionId));
        return 1;
    }
    ConditionalLayoutVector templates = m_section->getPageTemplates();
    for (const SharedPtr<IConditionalLayout> &layout : templates) {
        if (layout)
            processStructure(layout->getStructure());
    }
    // Ids added while this runs are taken when they sort after the one being processed.
    for (auto it = m_embedded.begin(); it != m_embedded.end(); ++it) {
        if (processComponent(*it) != 0)
            sdkLog(0, __FILE__, __LINE__, "%s:Error while processing embedded component (%d)\r", kLogError,
                   static_cast<int>(*it));
    }
    m_embedded.clear();
    m_cursor = atStart ? 0 : m_flattened.size();
    return 0;
}

// Lists a structure before its children, and the children before the storyline or component it
// names. This order is the reading order that next and previous follow. Results of the nested
// calls are ignored, so a missing or repeated reference leaves out only its own content.
int ContentIterator::processStructure(const SharedPtr<IStructure> &structure)
{
    if (!structure)
        return 1;
    int32_t id = structure->getId();
    // A structure without an id cannot be listed, and its children are left out with it.
    if (id == 0)
        return 1;
    // If an id turns up twice, the list holds it twice, but both entries lead to the structure
    // stored last.
    m_structures[id] = structure;
    m_flattened.push_back(id);
    SharedPtr<EventsVector> &events = structure->getStyleEvents();
    if (events) {
        for (EventsData &event : *events) {
            PropertyValue embed = propertyOf(event.style, kSym_embed);
            if (!embed.isUnset())
                m_embedded.insert(embed.getPayload());
        }
    }
    StructureVector children = structure->getChildren();
    for (const SharedPtr<IStructure> &child : children)
        processStructure(child);
    SharedPtr<__PropertyList> properties = structure->getPropertyList();
    PropertyValue story = propertyOf(properties, kSym_story_name);
    // A story name takes precedence: a component name on the same structure is then not looked at.
    if (!story.isUnset()) {
        processStoryline(story.getPayload());
    } else {
        PropertyValue component = propertyOf(properties, kSym_component_name);
        if (!component.isUnset())
            processComponent(component.getPayload());
    }
    return 0;
}

int ContentIterator::processStoryline(int32_t storyLineId)
{
    // Holds only storylines taken from the book's content. Those supplied by a component are kept
    // in m_parameters under the pair of component name and storyline id, so components 12 and 15
    // can each bring their own storyline 40.
    if (m_storyLines.count(storyLineId)) {
        sdkLog(0, __FILE__, __LINE__, "%s:Skipped duplicate reference of storyline [%d]\r", kLogWarn,
               static_cast<int>(storyLineId));
        return kDuplicate;
    }
    SharedPtr<IStoryLine> storyLine;
    // Inside a component its own content is asked first, and the book's storylines serve as the
    // fallback.
    if (!m_componentStack.empty()) {
        const SharedPtr<IComponent> &component = m_componentStack.back().second;
        // Without a component_name the component is known by its id.
        PropertyValue name = propertyOf(component->getPropertyList(), kSym_component_name);
        int32_t componentName = name.isUnset() ? m_componentStack.back().first : name.getPayload();
        std::pair<int32_t, int32_t> key(componentName, storyLineId);
        if (m_parameters.count(key)) {
            sdkLog(0, __FILE__, __LINE__, "%s:Skipped duplicate reference of component's parameter [%d:%d]\r", kLogWarn,
                   static_cast<int>(componentName), static_cast<int>(storyLineId));
            return kDuplicate;
        }
        storyLine = component->getContent(storyLineId);
        // Recorded before the children are walked, as is a storyline from the book below, so one
        // that refers back to itself ends at the duplicate check.
        if (storyLine)
            m_parameters[key] = storyLine;
    }
    if (!storyLine && m_content && m_content->getStoryLine(storyLine, storyLineId) == 0 && storyLine)
        m_storyLines[storyLineId] = storyLine;
    if (!storyLine) {
        sdkLog(0, __FILE__, __LINE__, "%s:Referenced storyline [%d] is not found!\r", kLogWarn,
               static_cast<int>(storyLineId));
        return kNotFound;
    }
    // The root only holds the content together: its children are listed, the root itself is not.
    SharedPtr<IStructure> root = storyLine->getStructure();
    if (root) {
        StructureVector children = root->getChildren();
        for (const SharedPtr<IStructure> &child : children)
            processStructure(child);
    }
    return 0;
}

int ContentIterator::processComponent(int32_t componentId)
{
    // Only components still being walked are refused. With 7 containing 9 containing 7, the inner
    // 7 is skipped, while two uses of 7 side by side are both walked.
    for (const auto &entry : m_componentStack) {
        if (entry.first == componentId) {
            // A component reached again through its own content would be walked without end.
            sdkLog(0, __FILE__, __LINE__, "%s:Skipped component [%d] that embeds itself\r", kLogWarn,
                   static_cast<int>(componentId));
            return kDuplicate;
        }
    }
    SharedPtr<IComponent> component;
    if (!m_content || m_content->getComponent(component, componentId) != 0 || !component)
        return 1;
    // Must happen before the layouts are walked, because processStoryline takes the component from
    // the back of this stack.
    m_componentStack.push_back(std::make_pair(componentId, component));
    m_components[componentId] = component;
    PropertyValue layoutName = propertyOf(component->getPropertyList(), kSym_layout);
    if (!layoutName.isUnset()) {
        int32_t layoutId = layoutName.getPayload();
        SharedPtr<IComponentLayout> layout;
        auto cached = m_layouts.find(layoutId);
        if (cached != m_layouts.end()) {
            layout = cached->second;
        } else if (m_content->getComponentLayout(layout, layoutId) == 0 && layout) {
            m_layouts[layoutId] = layout;
        } else {
            // Every way out after the push has to pop; otherwise later storylines would be looked
            // up in this component.
            m_componentStack.pop_back();
            return kNotFound;
        }
        ConditionalLayoutVector templates = layout->getLayouts();
        for (const SharedPtr<IConditionalLayout> &page : templates) {
            if (page)
                processStructure(page->getStructure());
        }
    }
    m_componentStack.pop_back();
    return 0;
}

SharedPtr<IStructure> ContentIterator::current()
{
    if (m_cursor >= m_flattened.size())
        return SharedPtr<IStructure>();
    auto it = m_structures.find(m_flattened[m_cursor]);
    return it == m_structures.end() ? SharedPtr<IStructure>() : it->second;
}

// Fetches the section into a local pointer, so the loaded section and the cursor stay as they are.
// A section that cannot be fetched counts as empty.
bool ContentIterator::sectionIsEmpty(std::size_t position)
{
    SharedPtr<IDocSection> section;
    int32_t id = m_scope[position];
    if (!m_content || m_content->getSection(section, id) != 0 || !section) {
        sdkLog(0, __FILE__, __LINE__, "%s:Section (%d) seeked, couldn't be retrieved!\r", kLogError, static_cast<int>(id));
        return true;
    }
    return section->getPageTemplates().empty();
}

bool ContentIterator::hasNext()
{
    if (m_sectionPosition >= m_scope.size())
        return false;
    // At the end of the list (nothing listed, or a seek that found nothing) only a further
    // section can follow.
    if (m_cursor + 1 < m_flattened.size())
        return true;
    if (m_sectionPosition + 1 >= m_scope.size())
        return false;
    // Looks one section ahead and judges by its page templates alone. If these yield no
    // structures, next returns null although this answered true.
    return !sectionIsEmpty(m_sectionPosition + 1);
}

// After create the cursor is already on the first structure, so callers read current before the
// first call to next.
SharedPtr<IStructure> ContentIterator::next()
{
    if (!hasNext())
        return SharedPtr<IStructure>();
    if (m_cursor + 1 < m_flattened.size()) {
        ++m_cursor;
        return current();
    }
    if (loadSectionAt(m_sectionPosition + 1, true) != 0)
        return SharedPtr<IStructure>();
    return current();
}

bool ContentIterator::hasPrevious()
{
    if (m_sectionPosition >= m_scope.size())
        return false;
    // False only at the very start of the scope or when no section is loaded. The sections before
    // are not probed, so previous may still return null.
    return !((m_cursor == 0 || m_flattened.empty()) && m_sectionPosition == 0);
}

SharedPtr<IStructure> ContentIterator::previous()
{
    if (!hasPrevious())
        return SharedPtr<IStructure>();
    // Crossing into the section before leaves the cursor one past its last structure, and the
    // shared decrement below then lands on that one: with 5 structures the cursor goes from 5 to
    // 4.
    if (m_cursor == 0 || m_flattened.empty()) {
        if (loadSectionAt(m_sectionPosition - 1, false) != 0)
            return SharedPtr<IStructure>();
    }
    // The section just loaded lists nothing; decrementing here would wrap the cursor around. The
    // position has moved, though, so another call goes on to the section before it.
    if (m_cursor == 0)
        return SharedPtr<IStructure>();
    --m_cursor;
    return current();
}

int ContentIterator::moveToFirst()
{
    if (m_scope.empty())
        return 1;
    return loadSectionAt(0, true);
}

int ContentIterator::moveToLast()
{
    if (m_scope.empty())
        return 1;
    int rc = loadSectionAt(m_scope.size() - 1, false);
    if (rc != 0)
        return rc;
    // Steps from the end position onto the last structure. If the last section lists nothing, this
    // moves on into the section before it.
    previous();
    return 0;
}

int ContentIterator::seek(int32_t structureId)
{
    // A structure of the loaded section needs no lookup; only the cursor moves.
    if (!m_structures.count(structureId)) {
        PositionValue value;
        value.kind = PositionValue::kFromBytes;
        int32_t sectionId = 0;
        int rc = m_content ? m_content->getSectionIdForPosition(sectionId, structureId, value) : 1;
        if (rc == 0)
            rc = loadSection(sectionId, true);
        if (rc != 0) {
            sdkLog(0, __FILE__, __LINE__, "%s:Section (%d) seeked, couldn't be retrieved!\r", kLogError,
                   static_cast<int>(sectionId));
            return rc;
        }
    }
    // If the loaded section does not list the id, the cursor stays at the end: seek returns 0, but
    // current gives null.
    m_cursor = m_flattened.size();
    for (std::size_t i = 0; i < m_flattened.size(); ++i) {
        if (m_flattened[i] == structureId) {
            m_cursor = i;
            break;
        }
    }
    return 0;
}

}  // namespace quorsdk
