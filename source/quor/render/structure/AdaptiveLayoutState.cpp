/*
 * Lays out a section one page at a time and carries over where its flows stopped. layoutNextPage()
 * counts the pages and ends the pass; layoutPage() picks a template, lays it out and, while the
 * attempt is not accepted, puts the saved flows back and tries again under an escalated policy.
 * Flows are looked up by content id or by story, and isComplete() reads the same maps to tell when
 * the section is over. The section has to be set before a page is asked for, and a cancel request
 * ends the work with a null page.
 */
#include "render/structure/AdaptiveLayoutState.h"

#include <algorithm>
#include <cctype>
#include <string>
#include <utility>
#include <vector>

#include "IBookContent.h"
#include "DocumentData.h"
#include "IMetadata.h"
#include "Position.h"
#include "interface/Document.h"
#include "interface/Log.h"
#include "interface/Settings.h"
#include "render/container/ContentFactoryTable.h"
#include "render/container/LayoutState.h"
#include "render/container/RenderDocPage.h"
#include "render/property/BookLayoutLock.h"
#include "render/structure/ReflowableComponent.h"
#include "render/structure/RenderConditions.h"
#include "render/structure/RenderDocSection.h"

namespace quor {

using quorsdk::PropertyValue;
using quorsdk::SymbolID;

namespace {

typedef __AdaptiveLayoutState::SavedFlows SavedFlows;

// The section's id (an integer or a symbol), recorded under `id` in the first page's result.
void recordSectionId(const __RenderDocSection *section, LayoutResult &result)
{
    quorsdk::IDocSection *doc = section ? section->getDocSection().get() : nullptr;
    const PropertyValue id = doc ? doc->getProperty(quorsdk::kSym_id) : PropertyValue();
    if (!id.isIntegerKind() && !id.isSymbol()) return;
    result.properties[quorsdk::kSym_id].word = static_cast<int32_t>(id.getPayload());
}

// The map's entries (copy: each flow's position copied rather than the flow kept).
void saveFlows(SavedFlows &out, const __AdaptiveLayoutState::FlowMap &flows, bool copy)
{
    // Without copying, the saved entries point at the same iterators the layout goes on to move,
    // so a restore brings back which flows existed but not where they stood. Copying is what makes
    // a true rewind possible.
    out.clear();
    out.reserve(flows.size());
    for (const auto &e : flows) out.emplace_back(e.first, copy && e.second ? e.second->copyPosition() : e.second);
}

void restoreFlows(__AdaptiveLayoutState::FlowMap &flows, const SavedFlows &saved)
{
    flows.clear();
    for (const auto &e : saved) flows.emplace(e.first, e.second);
}

// The positions of the laid-out content: every container with a position id adds its
// range. Like the tree searches, the walk stops descending below kMaxSearchDepth levels, so
// a tree corrupted into a cycle ends. pending is the walk's stack, kept by the caller so
// that a page's walk allocates nothing.
std::shared_ptr<quorsdk::__PositionSet> collectPositions(Container *root,
                                                         std::vector<std::pair<Container *, int>> &pending)
{
    std::shared_ptr<quorsdk::__PositionSet> set = std::make_shared<quorsdk::__PositionSet>();
    if (!root) return set;
    pending.clear();
    pending.emplace_back(root, 0);
    while (!pending.empty()) {
        Container *at = pending.back().first;
        const int level = pending.back().second;
        pending.pop_back();
        if (at->getId() != 0) {
            quorsdk::PositionSpan span;
            at->getPositionRange(span);
            if (span.start.elementId != 0) set->add(span);
        }
        if (level >= Container::kMaxSearchDepth) continue;
        // A child without an id or children of its own (a text line) adds nothing.
        for (Container *child : at->getChildren())
            if (child && (child->getId() != 0 || !child->getChildren().empty())) pending.emplace_back(child, level + 1);
    }
    return set;
}

bool flowRetry(const __LayoutState *state)
{
    const Settings *settings = state ? state->getSettings().get() : nullptr;
    return settings && settings->adaptiveLayout().isSet && settings->adaptiveLayout().value;
}

std::shared_ptr<const Settings> settingsOf(const std::shared_ptr<__LayoutState> &state)
{
    return state ? state->getSettings() : std::shared_ptr<const Settings>();
}

// The `pan_zoom` of the book's document data; unset when the book has none.
PropertyValue bookPanZoom(quorsdk::IDigitalBook *book)
{
    // The getters answer 0 for success. The chain stops at the first that fails or yields null, so
    // the later ones are not called on a null pointer.
    quorsdk::SharedPtr<quorsdk::IBookContent> content;
    quorsdk::SharedPtr<quorsdk::IDocumentData> data;
    quorsdk::SharedPtr<quorsdk::__PropertyList> properties;
    if (!book || book->getBookContent(content) != 0 || !content || content->getDocumentData(data) != 0 || !data ||
        data->getProperties(properties) != 0 || !properties)
        return PropertyValue();
    return properties->getProperty(quorsdk::kSym_pan_zoom);
}

// The content-type list names "MAGZ" among its words.
bool isMagazine(const quorsdk::ImmutableString &types)
{
    const char *text = types.c_str();
    if (!text) return false;
    std::string word;
    // The loop has no end condition because the closing zero must act as a separator: the last
    // word is compared before the loop returns false. Words match whole and with their case, so
    // "A,MAGZ" matches while "MAGZ_X" does not, the underscore being part of a word.
    for (const char *c = text;; ++c) {
        const bool letter = *c && (std::isalnum(static_cast<unsigned char>(*c)) || *c == '_');
        if (letter) {
            word.push_back(*c);
            continue;
        }
        if (word == "MAGZ") return true;
        word.clear();
        if (!*c) return false;
    }
}

int depthOf(const Container *c)
{
    // The container itself counts: null gives 0, a root 1, its child 2.
    int depth = 0;
    for (; c; c = c->getParent()) ++depth;
    return depth;
}

}  // namespace

void collectContentIds(const quorsdk::SharedPtr<quorsdk::IStructure> &structure, std::vector<uint32_t> &out)
{
    std::vector<quorsdk::IStructure *> pending;
    pending.reserve(8);
    collectContentIds(structure, out, pending);
}

void collectContentIds(const quorsdk::SharedPtr<quorsdk::IStructure> &structure, std::vector<uint32_t> &out,
                       std::vector<quorsdk::IStructure *> &pending)
{
    // The caller's stack is emptied, but `out` is appended to. Children are popped last first, so
    // the ids do not come out in reading order; layoutPage() sorts them before it searches them.
    pending.clear();
    out.reserve(out.size() + 8);
    if (structure) pending.push_back(structure.get());
    while (!pending.empty()) {
        quorsdk::IStructure *s = pending.back();
        pending.pop_back();
        out.push_back(static_cast<uint32_t>(s->getId()));
        for (const auto &child : s->getChildren())
            if (child) pending.push_back(child.get());
    }
}

// m_policy is built from m_retryState, and members are initialized in the order they are declared,
// so m_retryState has to stay declared before it. A null layout state is accepted and gives null
// settings.
__AdaptiveLayoutState::__AdaptiveLayoutState(const std::shared_ptr<__LayoutState> &layoutState,
                                             __AdaptiveLayoutState *parent)
    : m_layoutState(layoutState),
      m_parent(parent),
      m_storyFlows(8),
      m_continuations(8),
      m_finishedFlows(8),
      m_retryState(std::make_shared<__AdaptiveRetryState>(settingsOf(layoutState))),
      m_policy(std::make_shared<AdaptiveLayoutPolicy>(settingsOf(layoutState), m_retryState)),
      m_componentQueue(std::make_shared<AdaptiveComponentQueue>(settingsOf(layoutState)))
{
}

__AdaptiveLayoutState::~__AdaptiveLayoutState() { clear(); }

// Null means no structure, too deep a nesting or a type the factory makes nothing for, so callers
// test the result.
std::unique_ptr<Container> __AdaptiveLayoutState::createContainerForContent(const StructurePtr &structure,
                                                                            Container *parent)
{
    if (!structure) return nullptr;
    if (depthOf(parent) >= kMaxNesting) {
        logError("container nesting deeper than %d refused (content %u)\n", kMaxNesting,
                 static_cast<unsigned>(structure->getId()));
        return nullptr;
    }
    RenderPropertyListPtr list;
    const quorsdk::SharedPtr<quorsdk::__PropertyList> &own = structure->getPropertyList();
    // Attached at once under a parent: the list's parent chain is replaced by the parent's,
    // so no nodes are built for the chain the list holds now.
    if (own) list = parent ? __RenderPropertyList::makeForAttach(m_layoutState.get(), own)
                           : __RenderPropertyList::makeShared(m_layoutState.get(), own);
    if (!list) list = __RenderPropertyList::create(m_layoutState ? m_layoutState->getBook().get() : nullptr);
    std::unique_ptr<Container> container(ContentFactoryTable::create(structure->getType(), list));
    if (!container) return nullptr;
    container->setStructure(structure);
    if (parent) {
        container->setParent(parent);
        // A container made over another list leaves this one unattached: it gets the nodes
        // for its own parent lists after all.
        if (own && list != container->getRenderProperties() && !list->getParent() && own->parent)
            list->setParent(__RenderPropertyList::makeShared(m_layoutState.get(), own->parent));
    }
    return container;
}

// Tries the sources in order: the flow left over from an earlier page, the structure's own
// children, the story it names, and last a flow with no content. Content that was finished earlier
// is found too, at its end, so it is not started again.
std::shared_ptr<__ContentFlowIterator> __AdaptiveLayoutState::createContentFlowIterator(const StructurePtr &structure,
                                                                                      FlowKey key)
{
    std::weak_ptr<LayoutFlowOwner> self = shared_from_this();
    const uint32_t id = structure ? static_cast<uint32_t>(structure->getId()) : 0;
    // Leftover flows are kept by the outermost state alone, so a nested state skips the lookup,
    // just as saveFlowPosition() ignores its calls.
    if (id != 0 && !m_parent) {
        if (std::shared_ptr<__ContentFlowIterator> found = findFlowForId(id)) return found;
    }
    if (structure && !structure->getChildren().empty())
        return std::make_shared<__ContentFlowIterator>(self, key, structure);
    if (structure && structure->getPropertyList()) {
        PropertyValue story = structure->getPropertyList()->getProperty(quorsdk::kSym_story_name);
        if (story.isSymbol()) {
            if (auto flow = getStoryFlow(static_cast<FlowKey>(story.getPayload()))) return flow;
        }
    }
    return std::make_shared<__ContentFlowIterator>(self, key);
}

// Looks in this state's map, then asks the owner component, then the parent, and in the outermost
// state the layout state. A flow made here is stored, so later requests for the story go on from
// the same position. One from a parent stays in the map of the state that made it, and a failed
// lookup is not remembered.
std::shared_ptr<__ContentFlowIterator> __AdaptiveLayoutState::getStoryFlow(FlowKey key)
{
    auto it = m_storyFlows.find(key);
    if (it != m_storyFlows.end() && it->second) return it->second;
    if (std::shared_ptr<__ReflowableComponent> owner = m_ownerComponent.lock()) {
        if (std::shared_ptr<__ContentFlowIterator> flow = owner->createContentFlow(static_cast<SymbolID>(key))) {
            m_storyFlows[key] = flow;
            return flow;
        }
    }
    if (m_parent) return m_parent->getStoryFlow(key);
    if (!m_layoutState) return nullptr;
    std::shared_ptr<__ContentFlowIterator> flow =
        m_layoutState->createStorylineFlow(static_cast<SymbolID>(key), shared_from_this());
    if (flow) m_storyFlows[key] = flow;
    return flow;
}

void __AdaptiveLayoutState::saveFlowPosition(uint32_t contentId, bool copy,
                                             const std::shared_ptr<__ContentFlowIterator> &flow)
{
    if (m_parent || !flow || contentId == 0) return;
    flow->forgetContainer();
    // The subscript makes an empty entry for a new id. A copied position replaces whatever is
    // there; an uncopied flow replaces an entry that is empty or at its end, so an unfinished flow
    // is not lost.
    std::shared_ptr<__ContentFlowIterator> &entry = m_continuations[contentId];
    if (copy)
        entry = flow->copyPosition();
    else if (!entry || entry->isAtEnd())
        entry = flow;
}

bool __AdaptiveLayoutState::findStoryFlow(const __ContentFlowIterator &flow, FlowKey &key)
{
    // Compared by address, so a copied position is not recognised as the story's flow. The key is
    // written just when the answer is true.
    for (const auto &entry : m_storyFlows)
        if (entry.second.get() == &flow) {
            key = entry.first;
            return true;
        }
    return m_parent ? m_parent->findStoryFlow(flow, key) : false;
}

// One contentless flow stands in for the finished contents, so their paragraphs can be freed. It
// is made on first use and holds this state weakly, since the state owns it.
const std::shared_ptr<__ContentFlowIterator> &__AdaptiveLayoutState::finishedFlow()
{
    if (!m_finishedFlow) m_finishedFlow = std::make_shared<__ContentFlowIterator>(weak_from_this(), kDefaultFlowKey);
    return m_finishedFlow;
}

std::shared_ptr<__ContentFlowIterator> __AdaptiveLayoutState::findFlowForId(uint32_t contentId) const
{
    auto it = m_continuations.find(contentId);
    if (it != m_continuations.end()) return it->second;
    it = m_finishedFlows.find(contentId);
    if (it != m_finishedFlows.end()) return it->second;
    return nullptr;
}

void __AdaptiveLayoutState::clear()
{
    m_storyFlows.clear();
    m_continuations.clear();
    m_finishedFlows.clear();
    if (m_layoutState) m_layoutState->clearPendingItems();
    tableContinuations().clear();
}

void __AdaptiveLayoutState::reset()
{
    clear();
    m_pageCount.store(-1);
    m_lastPageSet.reset();
    m_componentQueue->reset();
}

bool __AdaptiveLayoutState::isComplete() const
{
    if (!m_retryState->isUsed() || !m_retryState->pending().empty()) return false;
    if (!m_componentQueue->isDone()) return false;
    if (m_layoutState && m_layoutState->hasPendingItems()) return false;
    for (const auto &entry : m_storyFlows)
        if (entry.second && !entry.second->isAtEnd()) return false;
    for (const auto &entry : m_continuations)
        if (entry.second && !entry.second->isAtEnd()) return false;
    return true;
}

// m_phase runs from 0, not started, through 1, under way, to 2, done. The last page is still
// returned when the phase becomes 2, and the call after it gets null. A null page from
// layoutPage() ends the pass as well, unless it was cancelled.
std::shared_ptr<RenderDocPage> __AdaptiveLayoutState::layoutNextPage()
{
    BookLayoutLock book(m_layoutState ? m_layoutState->getBook().get() : nullptr);
    int32_t phase = m_phase.load();
    if (phase == 2 || isCancelRequested()) return nullptr;
    if (phase == 0) {
        m_pageCount.store(0);
        m_lastPageSet.reset();
        m_phase.store(1);
    }
    ++m_pageCount;
    // Taken before the layout moves the flows, so it holds the positions this page starts from.
    // The count is already raised: the first page's snapshot says 1.
    m_lastSnapshot = takeSnapshot();
    bool finished = false;
    std::shared_ptr<RenderDocPage> page = layoutPage(finished);
    // Checked before the end test, since a cancelled layout also gives a null page, which would
    // otherwise be taken for the end of the section.
    if (isCancelRequested()) return nullptr;
    if (finished || !page) {
        clear();
        m_pageCount.store(-1);
        m_phase.store(2);
    }
    return page;
}

// Makes one page. An attempt is accepted when the section is complete, or when flowing content was
// placed and nothing is left to retry; otherwise the policy escalates, the flows go back and the
// loop starts over. Null means cancelled, aborted, no section or template, or no step left to
// escalate to.
std::shared_ptr<RenderDocPage> __AdaptiveLayoutState::layoutPage(bool &finished, const StructurePtr &given)
{
    BookLayoutLock book(m_layoutState ? m_layoutState->getBook().get() : nullptr);
    finished = false;
    const bool copyFlows = flowRetry(m_layoutState.get());
    std::shared_ptr<RenderDocPage> page;
    std::unique_ptr<Container> root;
    // The page takes its box from the section: without one there is no page to make.
    if (!m_section) return nullptr;
    // The flows as they stood before an attempt, put back when the page is tried again; the
    // scratch lets go of them whichever way the page ends.
    struct ScratchRelease {
        PageScratch &scratch;
        ~ScratchRelease() { scratch.clear(); }
    } release{m_scratch};
    SavedFlows &savedStories = m_scratch.stories, &savedContinuations = m_scratch.continuations;
    std::vector<uint32_t> &templateIds = m_scratch.templateIds;
    LayoutResult result;
    for (;;) {
        root.reset();  // a root made by an earlier attempt
        if (isCancelRequested()) return nullptr;
        page = std::make_shared<RenderDocPage>(false, m_section);
        if (m_layoutState) {
            // A page that keeps a box of its own (a fixed-layout book's) and has none is
            // laid out at the view's size.
            if (page->getContainingWidth() <= 0 && page->getContentWidth() <= 0)
                page->setContentSize(m_layoutState->getAvailableWidth(), m_layoutState->getAvailableHeight());
            page->setBook(m_layoutState->getBook().get());
            if (IDocument *document = m_layoutState->getDocument()) page->setRightToLeft(document->isRightToLeft());
        }
        for (auto it = m_continuations.begin(); it != m_continuations.end();) {
            // A finished content only needs to answer that it is at its end: the flow, with
            // its paragraphs, is let go.
            if (it->second && it->second->isAtEnd()) m_finishedFlows[it->first] = finishedFlow();
            if (!it->second || it->second->isAtEnd())
                it = m_continuations.erase(it);
            else
                ++it;
        }
        saveFlows(savedStories, m_storyFlows, copyFlows);
        saveFlows(savedContinuations, m_continuations, copyFlows);
        const std::vector<TableContinuation> savedTables = tableContinuations();
        StructurePtr structure = given;
        if (!structure) structure = selectPageTemplate(*page);
        if (!structure) return nullptr;

        result = LayoutResult();
        if (structure->getPropertyList()) {
            PropertyValue lock = structure->getPropertyList()->getProperty(quorsdk::kSym_orientation_lock);
            if (lock.isSymbol() && lock.getPayload() != static_cast<int32_t>(quorsdk::kSym_none))
                page->setOrientationLock(static_cast<SymbolID>(lock.getPayload()));
        }
        applySectionLayoutMode(structure);
        root.reset(layoutPageContent(*page, structure, result));
        if (result.hasFlag(LayoutResult::kAborted)) return nullptr;

        templateIds.clear();
        collectContentIds(structure, templateIds, m_scratch.structureWalk);
        // The template is laid out anew for each page. If its ids stayed,
        // createContentFlowIterator() would resume its old flow or find it finished, and an open
        // one would keep isComplete() from being true; so they go before that test.
        for (uint32_t id : templateIds) {
            m_continuations.erase(id);
            m_finishedFlows.erase(id);
        }
        finished = isComplete();
        if (finished) break;
        // The template's own ids, sorted in place: they are not needed in order any more.
        std::sort(templateIds.begin(), templateIds.end());
        // A key that is no template id shows that flowing content was placed. With template ids 10
        // and 11, the keys 10 and 40 count because of 40; 10 and 11 alone mean the page holds just
        // its frame.
        bool placedFlowing = false;
        for (const auto &entry : result.properties)
            if (!std::binary_search(templateIds.begin(), templateIds.end(), static_cast<uint32_t>(entry.first)))
                placedFlowing = true;
        if (placedFlowing && m_retryState->isUsed() && m_retryState->pending().empty()) {
            m_policy->reset();
            break;
        }
        if (!m_policy->escalate()) {
            clear();
            return nullptr;
        }
        // The maps go back to the saved entries; whether the positions inside them go back too
        // depends on copyFlows.
        restoreFlows(m_storyFlows, savedStories);
        restoreFlows(m_continuations, savedContinuations);
        tableContinuations() = savedTables;
    }
    m_policy->reset();
    // Written after the placement test above, where this extra key would look like placed content.
    if (m_pageCount.load() == 1) recordSectionId(m_section.get(), result);
    m_lastResult = std::move(result);
    // Collected while root still holds the tree; the release below hands it to the page. A missing
    // root gives an empty set, not null.
    page->setPositionSet(collectPositions(root.get(), m_scratch.positionWalk));
    if (root) page->addChild(root.release());
    applyMagazineScale(*page);
    page->updateScaleFitOffsets();
    page->noteAnchors() = m_retryState->anchors();
    m_retryState->reset();
    return page;
}

// Puts a copy of the section's properties between the root's list and the page's, so the root
// inherits them ahead of the page's. The chain changes from root, page to root, link, page.
void __AdaptiveLayoutState::linkSectionProperties(RenderDocPage &page, Container &root)
{
    const RenderPropertyListPtr &pageList = page.getRenderProperties();
    const RenderPropertyListPtr &rootList = root.getRenderProperties();
    const quorsdk::SharedPtr<quorsdk::__PropertyList> pageOwn = pageList ? pageList->getPropertyList() : nullptr;
    const quorsdk::SharedPtr<quorsdk::__PropertyList> rootOwn = rootList ? rootList->getPropertyList() : nullptr;
    // Acts just on a root whose parent list is still the page's. A root that is linked already has
    // the link as its parent and is left alone.
    if (!pageOwn || !rootOwn || rootOwn->parent != pageOwn) return;
    const quorsdk::SharedPtr<quorsdk::IDocSection> &section =
        m_section ? m_section->getDocSection() : quorsdk::SharedPtr<quorsdk::IDocSection>();
    const quorsdk::SharedPtr<quorsdk::__PropertyList> sectionList = section ? section->getPropertyList() : nullptr;
    if (!sectionList || sectionList->properties.empty()) return;
    quorsdk::SharedPtr<quorsdk::__PropertyList> link = quorsdk::__PropertyList::create(page.findBook());
    if (!link) return;
    link->merge(sectionList.get(), nullptr, true);
    link->parent = pageOwn;
    rootOwn->parent = link;
    rootList->resetMetrics();
}

std::shared_ptr<const PageLayoutSnapshot> __AdaptiveLayoutState::takeSnapshot() const
{
    auto snapshot = std::make_shared<PageLayoutSnapshot>();
    snapshot->pageCount = m_pageCount.load();
    snapshot->tablesPending = !tableContinuations().empty();
    snapshot->itemsPending = m_layoutState && m_layoutState->hasPendingItems();
    // Flow positions alone cannot describe a page that starts with tables or items pending, so
    // such a snapshot carries the flags and the count without flows.
    if (snapshot->tablesPending || snapshot->itemsPending) return snapshot;
    auto positions = [](const FlowMap &flows, std::vector<PageLayoutSnapshot::FlowPosition> &out) {
        out.reserve(flows.size());
        for (const auto &entry : flows)
            out.push_back(PageLayoutSnapshot::FlowPosition{entry.first, entry.second ? entry.second->copyPosition() : nullptr});
    };
    positions(m_storyFlows, snapshot->stories);
    positions(m_continuations, snapshot->continuations);
    return snapshot;
}

__AdaptiveLayoutState::StructurePtr __AdaptiveLayoutState::selectPageTemplate(RenderDocPage &page)
{
    const quorsdk::SharedPtr<quorsdk::IDocSection> &section =
        m_section ? m_section->getDocSection() : quorsdk::SharedPtr<quorsdk::IDocSection>();
    if (!section) return StructurePtr();
    RenderConditionContext context(page.getRenderProperties().get(), m_layoutState.get(), m_layoutState);
    quorsdk::SharedPtr<quorsdk::IConditionalLayout> chosen;
    if (section->selectPageTemplate(chosen, &context) != 0 || !chosen) return StructurePtr();
    return chosen->getStructure();
}

// Rewrites the template's own property list, which lasts beyond this page. Each of the three
// branches therefore deals with all five keys, layout and the four sizes, so that nothing from an
// earlier mode or zoom remains.
void __AdaptiveLayoutState::applySectionLayoutMode(const StructurePtr &structure)
{
    const Settings *settings = m_layoutState ? m_layoutState->getSettings().get() : nullptr;
    if (!structure || !settings || settings->getSectionLayout() == 0) return;
    quorsdk::SharedPtr<quorsdk::__PropertyList> list = structure->getPropertyList();
    if (!list) return;
    PropertyValue panZoom = list->getProperty(quorsdk::kSym_pan_zoom);
    // The template's pan_zoom wins over the book's; when neither has one, the layout is not
    // touched.
    if (panZoom.isUnset()) panZoom = bookPanZoom(m_layoutState->getBook().get());
    if (panZoom.isUnset()) return;
    auto percent = [](double value) { return PropertyValue::fromDouble(value, quorsdk::kUnitPercent); };
    auto symbol = [](SymbolID id) { return PropertyValue::initSymbol(id); };
    float zoom = 1.0f;
    if (settings->getSectionLayout() == 2) {
        list->setProperty(quorsdk::kSym_layout, symbol(quorsdk::kSym_overflow), false);
        list->setProperty(quorsdk::kSym_fixed_width, percent(100), false);
        list->setProperty(quorsdk::kSym_width, percent(100), false);
        list->properties.erase(quorsdk::kSym_fixed_height);
        list->properties.erase(quorsdk::kSym_height);
    } else if (settings->getContentZoom(zoom) && zoom != 1.0f) {
        // fixed_width and fixed_height take the zoom while width and height stay at 100: a zoom of
        // 1.5 gives 150 percent against 100.
        list->setProperty(quorsdk::kSym_layout, symbol(quorsdk::kSym_overflow), false);
        list->setProperty(quorsdk::kSym_fixed_width, percent(100.0 * zoom), false);
        list->setProperty(quorsdk::kSym_width, percent(100), false);
        list->setProperty(quorsdk::kSym_fixed_height, percent(100.0 * zoom), false);
        list->setProperty(quorsdk::kSym_height, percent(100), false);
    } else {
        list->setProperty(quorsdk::kSym_layout, symbol(quorsdk::kSym_vertical), false);
        for (SymbolID id : {quorsdk::kSym_fixed_width, quorsdk::kSym_width, quorsdk::kSym_fixed_height,
                            quorsdk::kSym_height})
            list->properties.erase(id);
    }
}

// Applies to books whose content type names a magazine. The narrow and wide target sizes are taken
// as portrait and swapped for a page wider than high if the book supports landscape. A 600 by 800
// target on a 1200 by 800 page becomes 800 by 600, and the scale is the smaller of 1.5 and 1.333,
// so both sides fit.
void __AdaptiveLayoutState::applyMagazineScale(RenderDocPage &page)
{
    quorsdk::IDigitalBook *book = page.getBook();
    quorsdk::SharedPtr<quorsdk::IMetadata> metadata;
    if (!book || book->getMetadata(metadata) != 0 || !metadata) return;
    quorsdk::ImmutableString types;
    if (metadata->getQtvContentType(types) != 0 || !isMagazine(types)) return;
    bool landscape = false;
    int32_t narrow = 0, wide = 0;
    if (metadata->supportsLandscape(landscape) != 0 || metadata->getTargetNarrowDimension(narrow) != 0 ||
        metadata->getTargetWideDimension(wide) != 0)
        return;
    const double w = page.getContentWidth(), h = page.getContentHeight();
    double tw = narrow, th = wide;
    if (w > h && landscape) std::swap(tw, th);
    double scale = 1.0;
    if (w != tw || h != th) {
        // A target of no size gives no scale to fit to.
        if (!(tw > 0) || !(th > 0)) return;
        scale = std::min(w / tw, h / th);
    }
    page.afterLayout(scale);
}

// Lays a given structure into an existing page without choosing a template or saving flows. It
// tries again while nothing fitted and the policy can still escalate; the last root is returned
// even if it did not fit.
std::unique_ptr<Container> __AdaptiveLayoutState::layoutIntoPage(RenderDocPage &page, const StructurePtr &structure)
{
    BookLayoutLock book(m_layoutState ? m_layoutState->getBook().get() : nullptr);
    std::unique_ptr<Container> root;
    if (!structure) return root;
    for (;;) {
        if (isCancelRequested()) return nullptr;
        LayoutResult result;
        root.reset(layoutPageContent(page, structure, result));
        if (result.hasFlag(LayoutResult::kAborted)) return nullptr;
        if (!isNothingFitted(result) || !m_policy || !m_policy->escalate()) break;
    }
    return root;
}

// Returns a tree that the caller owns, already parented to the page but not yet its child. Null
// means a width of 0 or content that makes no container.
Container *__AdaptiveLayoutState::layoutPageContent(RenderDocPage &page, const StructurePtr &structure,
                                                    LayoutResult &result)
{
    const float x = page.getContentLeft(), y = page.getContentTop();
    const float width = page.getContentWidth(), height = page.getContentHeight();
    page.setLayoutMode(m_retryState->getModeWord());
    // The containers placed on an earlier attempt or page are gone.
    m_componentQueue->placed().clear();
    if (width == 0) return nullptr;
    std::unique_ptr<Container> root = createContainerForContent(structure, &page);
    if (!root) return nullptr;
    linkSectionProperties(page, *root);
    std::shared_ptr<__ContentFlowIterator> flow =
        createContentFlowIterator(structure, kDefaultFlowKey);
    // The page carries the policy for the length of this layout; both ways out below take it off
    // again.
    page.setLayoutPolicy(m_policy);
    std::shared_ptr<LayoutPolicy> policy = root->getLayoutPolicy();
    bool widthFits = true, heightFits = true;
    root->layout(width, height, &widthFits, &heightFits);
    // An overflow counts as failure unless the root's policy accepts it in that direction. The
    // root is returned all the same, and the flag tells the caller that nothing was placed.
    if ((!heightFits && !(policy && policy->acceptsMainOverflow())) ||
        (!widthFits && !(policy && policy->acceptsCrossOverflow()))) {
        result.setFlag(LayoutResult::kNothingPlaced, true);
        page.clearLayoutPolicy();
        return root.release();
    }
    const float marginTop = root->resolveMarginTop(), marginLeft = root->resolveMarginLeft();
    // The root sits at its place on the page while its content is laid out and goes back to its
    // margins afterwards. A negative size moves the start: x 10 with width -300 gives -290 plus
    // the margin.
    root->setOffsets(marginLeft + (width < 0 ? width + x : x), marginTop + (height < 0 ? height + y : y));
    LayoutResult content;
    root->doLayout(content, m_layoutState, flow);
    result.merge(std::move(content));
    root->setOffsets(marginLeft, marginTop);
    page.clearLayoutPolicy();
    PropertyValue layout = structure->getPropertyList()
                               ? structure->getPropertyList()->getProperty(quorsdk::kSym_layout)
                               : PropertyValue();
    page.alignChild(root.get(), width, height,
                    layout.isSymbol() ? static_cast<SymbolID>(layout.getPayload()) : quorsdk::kSym_null, false);
    if (result.hasFlag(LayoutResult::kIgnoredItem)) page.setHoldsSkippedContent(true);
    return root.release();
}

}  // namespace quor
