// Table rows and cells: the width needs of a row's cells, the placement of the cells on the
// table's columns with the cells carried from the rows above, and the row height.
#include "TableRow.h"

#include <algorithm>
#include <array>
#include <climits>
#include <cmath>
#include <iterator>

#include "PropertyList.h"
#include "SymbolTable.h"
#include "render/property/BlockCache.h"

using quorsdk::PropertyValue;
using quorsdk::SymbolID;

namespace quor {

namespace {

typedef __ContentFlowIterator::StructurePtr StructurePtr;

const int kMaxMeasuringDepth = 4;
thread_local int s_measuringDepth = 0;

bool isBorderWeight(SymbolID id)
{
    return id == quorsdk::kSym_border_weight || id == quorsdk::kSym_border_weight_top ||
           id == quorsdk::kSym_border_weight_left || id == quorsdk::kSym_border_weight_bottom ||
           id == quorsdk::kSym_border_weight_right;
}

// The entries of a cell's content when it answers from its own list alone (any container
// but a cell, which asks its own content); null otherwise.
const quorsdk::__PropertyList *ownEntriesOf(const Container *content)
{
    if (!content || content->getKind() == TableCell::kKind || !content->getRenderProperties()) return nullptr;
    return content->getRenderProperties()->getPropertyList().get();
}

bool isNoneSymbol(const PropertyValue &value)
{
    return value.isSymbol() && value.getPayload() == static_cast<int32_t>(quorsdk::kSym_none);
}

// A spacing of the row in device units; 0 when absent or not above 0.
float readSpacing(const Container &row, SymbolID id)
{
    const PropertyValue value = row.getProperty(id, PropertyValue());
    if (!value.isNumeric()) return 0;
    const float spacing =
        resolveLengthValue(value, LengthReference(row.getRenderProperties().get(), row.getContentWidth()));
    return spacing > 0 ? spacing : 0;
}

// True when the content's list holds box entries of its own.
bool holdsBoxEntries(const Container *content)
{
    return content && content->getRenderProperties() && content->getRenderProperties()->holdsBoxProperties();
}

// The box properties move from a content holding some onto the cell, so that they are drawn
// once; the content's list (which others may hold) is first replaced by a copy of its own.
void takeBoxProperties(__RenderPropertyList &cellList, Container &content)
{
    content.copyRenderProperties();
    cellList.moveBoxProperties(content.getRenderProperties());
}

// Makes the cell over the style, the content (if any) its child, the row its parent (attached
// as the saved cell was, when given).
std::unique_ptr<TableCell> makeCell(const RenderPropertyListPtr &style, std::unique_ptr<Container> content,
                                    TableRow *row, const TableCell::Attached *attached = nullptr)
{
    std::unique_ptr<TableCell> cell(new TableCell(style));
    cell->setRow(row);
    if (attached)
        cell->attachAs(row, *attached);
    else
        cell->setParent(row);
    if (content) {
        Container *child = content.release();
        cell->addChild(child);
        child->setParent(cell.get());
    }
    return cell;
}

// Entries that only name their item: neither an attach nor a layout reads them.
bool namesItem(SymbolID id) { return id == quorsdk::kSym_ulx_id || id == quorsdk::kSym_PRIVATE_is_storyline_content; }

// Lists that an attach and a layout read alike: the same entries but for those naming the
// item, each of the same type and payload, none of them complex or a reference.
bool sameEntries(const quorsdk::PropertyMap &a, const quorsdk::PropertyMap &b)
{
    auto i = a.begin(), j = b.begin();
    for (;; ++i, ++j) {
        while (i != a.end() && namesItem(i->first)) ++i;
        while (j != b.end() && namesItem(j->first)) ++j;
        if (i == a.end() || j == b.end()) return i == a.end() && j == b.end();
        const PropertyValue &x = i->second, &y = j->second;
        if (i->first != j->first || x.getType() != y.getType() || x.getPayload() != y.getPayload() ||
            x.isComplex() || x.isPropertyReference())
            return false;
    }
}

// The cell's vertical margins, borders and paddings; unset and plain ones are read as they
// stand, the others resolved.
float verticalEdges(TableCell &cell)
{
    const EdgeLengths *groups[] = {&cell.margin(), &cell.border(), &cell.padding()};
    float sum = 0;
    for (const EdgeLengths *group : groups) {
        for (int edge : {EdgeLengths::kTop, EdgeLengths::kBottom}) {
            const uint8_t unit = group->units[edge];
            if (unit != 0 && unit != kLengthSet)
                return cell.resolveMarginTop() + cell.resolveMarginBottom() + cell.resolveBorderTop() +
                       cell.resolveBorderBottom() + cell.resolvePaddingTop() + cell.resolvePaddingBottom();
            const float value = unit ? group->values[edge] : 0.0f;
            sum += std::isfinite(value) ? value : 0.0f;
        }
    }
    return sum;
}

}  // namespace

int32_t readTableSpan(const PropertyValue &value, int32_t cap)
{
    if (!value.isNumeric()) return 1;
    const int32_t span = value.getInt();
    return std::min(std::max(span, 1), std::max(cap, 1));
}

// Cells are made and dropped by the thousand: their blocks come from Container's caches.
static_assert(sizeof(TableCell) <= blockcache::kMaxSize, "a cell fits a size class of the block caches");

void TableCell::setParent(Container *parent, const RenderPropertyListPtr &inheritFrom)
{
    const bool resolves = !(parent == m_parent && m_fillOpacity >= 0);
    Container::setParent(parent, inheritFrom);
    if (resolves && readRowFlag(quorsdk::kSym_table_border_collapse)) collapseBorders();
}

bool TableCell::readRowFlag(SymbolID id) const
{
    using quorsdk::__PropertyList;
    TableRow *row = m_parent && m_parent == m_row ? m_row : nullptr;
    const __PropertyList *own = m_renderProperties ? m_renderProperties->getPropertyList().get() : nullptr;
    const __PropertyList *rowList =
        row && row->getRenderProperties() ? row->getRenderProperties()->getPropertyList().get() : nullptr;
    bool fromRow = own && rowList && own->parent.get() == rowList && !own->properties.contains(id) &&
                   quorsdk::SymbolTable::isInheritable(id);
    if (fromRow && !m_children.empty()) {
        // The content is asked first: it passes the question up only from a list of its own
        // that hangs under the cell's.
        const __PropertyList *contentList = ownEntriesOf(m_children.front());
        fromRow = contentList && contentList->parent.get() == own && !contentList->properties.contains(id);
    }
    if (fromRow) return row->rowFlag(id);
    return getProperty(id, PropertyValue::makeFalse()).isTrue();
}

PropertyValue TableCell::getProperty(SymbolID id, const PropertyValue &defaultValue) const
{
    using quorsdk::__PropertyList;
    const __RenderPropertyList *list = m_renderProperties.get();
    const __PropertyList *own = list ? list->getPropertyList().get() : nullptr;
    if (list && !m_children.empty() && !(own && own->properties.contains(id))) {
        const Container *content = m_children.front();
        // A content answering from its list: an entry it lacks that is not inherited is the
        // default, but for border weights, which its border styles answer.
        const __PropertyList *entries = ownEntriesOf(content);
        if (entries && !isBorderWeight(id) && !entries->properties.contains(id) &&
            !quorsdk::SymbolTable::isInheritable(id))
            return defaultValue;
        return content->getProperty(id, defaultValue);
    }
    return Container::getProperty(id, defaultValue);
}

bool TableCell::sizeLimitsAreDefaults() const
{
    if (m_children.empty()) return Container::sizeLimitsAreDefaults();
    // getProperty answers such an entry from the content's own entries (the default when they
    // lack it and it is not inherited), as long as the cell's list lacks it.
    const quorsdk::__PropertyList *entries = ownEntriesOf(m_children.front());
    const quorsdk::__PropertyList *own = m_renderProperties ? m_renderProperties->getPropertyList().get() : nullptr;
    return entries && own && !sizeLimitsInherit() && !holdsSizeLimits(own) && !holdsSizeLimits(entries);
}

bool TableCell::answersDefaultFor(SymbolID id) const
{
    if (m_children.empty()) return Container::answersDefaultFor(id);
    // As getProperty: with a list, an entry the cell's list lacks is asked of the content,
    // whose own entries answer the default for one they lack that is not inherited.
    if (!m_renderProperties) return false;
    const quorsdk::__PropertyList *own = m_renderProperties->getPropertyList().get();
    if (own && own->properties.contains(id)) return false;
    const quorsdk::__PropertyList *entries = ownEntriesOf(m_children.front());
    return entries && !isBorderWeight(id) && !entries->properties.contains(id) &&
           !quorsdk::SymbolTable::isInheritable(id);
}

int32_t TableCell::getRowSpan()
{
    if (m_rowSpan < 1) m_rowSpan = readTableSpan(getProperty(quorsdk::kSym_table_row_span, PropertyValue()), INT_MAX);
    return m_rowSpan;
}

bool TableCell::spansFromOwnList() const
{
    if (m_children.empty()) return true;
    const quorsdk::__PropertyList *entries = ownEntriesOf(m_children.front());
    const quorsdk::__PropertyList *own = m_renderProperties ? m_renderProperties->getPropertyList().get() : nullptr;
    return entries && own && entries->parent.get() == own &&
           !entries->properties.contains(quorsdk::kSym_table_column_span) &&
           !entries->properties.contains(quorsdk::kSym_table_row_span);
}

void TableCell::measureAgain(const Box &box)
{
    // The former content goes; the room for a child stays.
    std::vector<Container *> children;
    children.swap(m_children);
    for (Container *child : children) delete child;
    children.clear();
    if (m_children.empty()) m_children.swap(children);
    m_firstFlowChild = m_lastFlowChild = nullptr;
    restoreBox(box);
    m_rowSpan = 0;
}

namespace {

// The ids layout asks getProperty for, as bits: position (left and top with it), the four
// size limits, and sizing_bounds when a width or height is set.
constexpr SymbolID kLayoutIds[] = {quorsdk::kSym_position,   quorsdk::kSym_left,      quorsdk::kSym_top,
                                   quorsdk::kSym_min_height, quorsdk::kSym_min_width, quorsdk::kSym_max_height,
                                   quorsdk::kSym_max_width,  quorsdk::kSym_sizing_bounds};
constexpr uint32_t kLayoutIdCount = sizeof kLayoutIds / sizeof kLayoutIds[0];

constexpr SymbolID kFirstLayoutId = *std::min_element(std::begin(kLayoutIds), std::end(kLayoutIds));
constexpr SymbolID kLastLayoutId = *std::max_element(std::begin(kLayoutIds), std::end(kLayoutIds));

// The bits of the ids from the first layout id to the last: each id of kLayoutIds its index.
constexpr std::array<uint8_t, kLastLayoutId - kFirstLayoutId + 1> layoutIdTable()
{
    std::array<uint8_t, kLastLayoutId - kFirstLayoutId + 1> table{};
    for (uint32_t i = 0; i < kLayoutIdCount; ++i) table[kLayoutIds[i] - kFirstLayoutId] = static_cast<uint8_t>(1u << i);
    return table;
}
constexpr auto kLayoutIdTable = layoutIdTable();

// The bit of an id of kLayoutIds; 0 for the others.
constexpr uint32_t layoutIdBit(SymbolID id)
{
    const uint32_t offset = static_cast<uint32_t>(id) - static_cast<uint32_t>(kFirstLayoutId);
    return offset < kLayoutIdTable.size() ? kLayoutIdTable[offset] : 0;
}

constexpr uint32_t kSizingBit = layoutIdBit(quorsdk::kSym_sizing_bounds);
static_assert(kLayoutIdCount <= 8, "a layout id's bit fits a byte");

uint32_t layoutIdBits(const quorsdk::__PropertyList &list)
{
    uint32_t bits = 0;
    for (const auto &entry : list.properties) bits |= layoutIdBit(entry.first);
    return bits;
}

}  // namespace

uint32_t TableCell::inheritedLayoutIds()
{
    uint32_t bits = 0;
    for (uint32_t i = 0; i < kLayoutIdCount; ++i)
        if (quorsdk::SymbolTable::isInheritable(kLayoutIds[i])) bits |= 1u << i;
    return bits;
}

uint32_t TableCell::layoutIdsAskedOfContent() const
{
    uint32_t asked = m_width.isUnset() && m_height.isUnset() ? ~kSizingBit : ~0u;
    // What the cell's own list holds is answered by it.
    if (m_renderProperties)
        if (const quorsdk::__PropertyList *own = m_renderProperties->getPropertyList().get()) asked &= ~layoutIdBits(*own);
    return asked & ((1u << kLayoutIdCount) - 1);
}

bool TableCell::layoutIgnoresContent(uint32_t asked, uint32_t inherited) const
{
    // As getProperty: without a list or a content the cell answers alone.
    if (!m_renderProperties || m_children.empty() || !asked) return true;
    // The rest is getProperty's default: the content's own entries lack it and it is not
    // inherited.
    const quorsdk::__PropertyList *entries = ownEntriesOf(m_children.front());
    return entries && !(asked & (inherited | layoutIdBits(*entries)));
}

bool TableCell::saveAttached(Attached &out) const
{
    if (!saveAttachState(out.state)) return false;
    std::copy(std::begin(m_fullBorders), std::end(m_fullBorders), out.fullBorders);
    std::copy(std::begin(m_fullUnits), std::end(m_fullUnits), out.fullUnits);
    return true;
}

void TableCell::attachAs(TableRow *row, const Attached &attached)
{
    Container::attachAs(row, attached.state);
    std::copy(std::begin(attached.fullBorders), std::end(attached.fullBorders), m_fullBorders);
    std::copy(std::begin(attached.fullUnits), std::end(attached.fullUnits), m_fullUnits);
}

void TableCell::collapseBorders()
{
    for (int edge = 0; edge < 4; ++edge) {
        m_fullBorders[edge] = m_border.values[edge];
        m_fullUnits[edge] = m_border.units[edge];
        if (m_border.units[edge] != kLengthSet) continue;
        const float half = m_border.values[edge] * 0.5f;
        const bool nearEdge = edge == EdgeLengths::kTop || edge == EdgeLengths::kLeft;
        m_border.values[edge] = nearEdge ? std::ceil(half) : std::floor(half);
    }
}

void TableCell::restoreOuterBorders(uint32_t edges)
{
    static const struct {
        uint32_t flag;
        int edge;
    } kEdges[] = {{kOuterLeft, EdgeLengths::kLeft},
                  {kOuterTop, EdgeLengths::kTop},
                  {kOuterRight, EdgeLengths::kRight},
                  {kOuterBottom, EdgeLengths::kBottom}};
    for (const auto &entry : kEdges) {
        if (!(edges & entry.flag) || m_fullUnits[entry.edge] != kLengthSet) continue;
        m_border.setPlain(entry.edge, m_fullBorders[entry.edge]);
    }
}

void TableCell::setContentSize(float width, float height)
{
    Container::setContentSize(width, height);
    if (Container *content = getContent()) content->setContentSize(width, height);
}

__RenderPropertyList *TableCell::takeOwnStyle()
{
    const quorsdk::__PropertyList *shared = m_renderProperties ? m_renderProperties->getPropertyList().get() : nullptr;
    const RenderPropertyListPtr &own = getUniqueRenderProperties();
    Container *content = getContent();
    __RenderPropertyList *contentList = content ? content->getRenderProperties().get() : nullptr;
    if (own && own->getPropertyList().get() != shared && contentList && contentList->getPropertyList() &&
        contentList->getPropertyList()->parent.get() == shared)
        contentList->setParent(own);
    return own.get();
}

void TableCell::doLayout(LayoutResult &out, const std::shared_ptr<__LayoutState> &state,
                         const std::shared_ptr<__ContentFlowIterator> &flow)
{
    out = LayoutResult();
    Container *content = getContent();
    const bool flowEmpty = !flow || flow->isAtEnd();
    ContentLayout *record = m_contentLayout;
    m_contentLayout = nullptr;
    if (content) {
        bool widthFits = true, heightFits = true;
        if (record && record->set && record->width == m_contentWidth && record->height == m_contentHeight) {
            // The box placed as well; layout and placing write neither the flags nor the edge bits.
            Box box = record->box;
            box.flags = content->getFlags();
            box.edgeBits = content->getEdgeBits();
            content->restoreBox(box);
            widthFits = record->widthFits;
            heightFits = record->heightFits;
        } else {
            content->layout(m_contentWidth, m_contentHeight, &widthFits, &heightFits);
            if (heightFits) content->setOffsets(content->resolveMarginLeft(), content->resolveMarginTop());
            if (record) {
                record->set = true;
                record->width = m_contentWidth;
                record->height = m_contentHeight;
                record->box = content->saveBox();
                record->widthFits = widthFits;
                record->heightFits = heightFits;
            }
        }
        // Content taller than the room left does not fit; a wider one overflows the cell.
        if (!heightFits) {
            out.setFlag(LayoutResult::kNothingPlaced, true);
            return;
        }
        content->doLayout(out, state, flow);
        // The cell is as tall as its content until the row sets its height (nothing reads the
        // height of a cell that only measures).
        if (!m_measuring) m_contentHeight = content->getMarginBoxHeight();
    }
    const uint32_t kind = content ? content->getKind() : 0;
    const bool nothingToShow =
        !content || (flowEmpty && content->getChildren().empty() && (kind == 0 || kind == 9));
    // A cell over a content laid out as the model was answers the flag as the model's did.
    auto hidesEmpty = [&]() {
        if (record && record->hidesEmpty >= 0) return record->hidesEmpty > 0;
        const bool hides = readRowFlag(quorsdk::kSym_hide_empty_cells);
        if (record) record->hidesEmpty = hides ? 1 : 0;
        return hides;
    };
    if (nothingToShow && !m_measuring && m_renderProperties && hidesEmpty()) {
        __RenderPropertyList *list = takeOwnStyle();
        list->setProperty(quorsdk::kSym_border_style, PropertyValue::initSymbol(quorsdk::kSym_none));
        list->setProperty(quorsdk::kSym_fill_color, PropertyValue());
        list->setProperty(quorsdk::kSym_fill_gradient, PropertyValue());
        for (int edge = 0; edge < 4; ++edge) m_borderStyles[edge] = quorsdk::kSym_none;
        m_fillOpacity = 0;
    }
}

bool TableRow::rowFlag(SymbolID id)
{
    int8_t &flag = id == quorsdk::kSym_hide_empty_cells ? m_hideEmptyCells : m_collapseBorders;
    if (flag < 0) flag = getProperty(id, PropertyValue::makeFalse()).isTrue() ? 1 : 0;
    return flag > 0;
}

void TableRow::continueFrom(const TableCarry &carry)
{
    m_continuing = carry.continues;
    m_columnFlows = carry.columnFlows;
}

void TableRow::measureRow(const std::shared_ptr<__LayoutState> &state,
                          const std::shared_ptr<__ContentFlowIterator> &flow, std::vector<TableSpan> &spans,
                          TableSpanIndex *index)
{
    std::shared_ptr<LayoutFlowOwner> owner = flow ? flow->getOwner() : nullptr;
    if (!owner || !m_table) return;
    const float spacing = readSpacing(*this, quorsdk::kSym_border_spacing_horizontal);
    m_collapseBorders = m_hideEmptyCells = -1;
    // The cells' widths of their side borders from their style.
    auto sideBorders = [this](__RenderPropertyList &style) {
        const LengthReference reference(&style, getContentWidth());
        float sum = 0;
        if (!isNoneSymbol(style.getProperty(quorsdk::kSym_border_style_left)))
            sum += resolveLengthValue(style.getProperty(quorsdk::kSym_border_weight_left), reference);
        if (!isNoneSymbol(style.getProperty(quorsdk::kSym_border_style_right)))
            sum += resolveLengthValue(style.getProperty(quorsdk::kSym_border_weight_right), reference);
        return sum;
    };
    // A cell that takes no entries of its own (no box entries from its content, no spacing)
    // has the row's entries alone: such cells share one copy and its border widths, and one
    // measuring cell, attached once, whose box is put back as it was attached before each
    // content. No measuring cell writes into its list.
    RenderPropertyListPtr plainStyle;
    float plainBorders = 0;
    std::unique_ptr<TableCell> plainCell;
    TableCell::Box plainBox;
    // What its layout asks beyond its own list and size (the same for every content).
    uint32_t plainAsked = 0;
    // The measuring cell's box after a layout over a content it ignores: the same for the
    // next such content.
    TableCell::Box plainLaidOut;
    bool plainLaidOutSet = false;
    // Its spans while they are its list's.
    int32_t plainColumnSpan = 1, plainRowSpan = 1;
    bool plainSpansSet = false;
    ContentModel plainContent;
    const uint32_t inheritedLayoutIds = TableCell::inheritedLayoutIds();
    m_columnCursor = 1;
    for (; !flow->isAtEnd() && m_columnCursor <= static_cast<int32_t>(kMaxTableColumns); flow->next()) {
        // The flow's owner, held since the start.
        if (owner->isLayoutAborted()) return;
        const StructurePtr item = flow->getCurrentStructure();
        if (!item) continue;
        // Made unattached: the content is attached once, to its cell.
        std::unique_ptr<Container> content = owner->createContainerForContent(item, nullptr);
        const bool boxEntries = holdsBoxEntries(content.get());
        const bool ownEntries = spacing > 0 || boxEntries;
        // A copy for a cell with entries of its own (and for the first plain one).
        RenderPropertyListPtr made;
        if (ownEntries || !plainStyle) {
            made = m_renderProperties ? m_renderProperties->createChild() : __RenderPropertyList::create(nullptr);
            if (!made) return;
        }
        const RenderPropertyListPtr &style = made ? made : plainStyle;
        float borders = made ? 0 : plainBorders;
        if (boxEntries) takeBoxProperties(*style, *content);
        const bool firstColumn = m_columnCursor == 1;
        float extra = 1.0f;
        if (spacing > 0) {
            const PropertyValue value = PropertyValue::setNumber(spacing, quorsdk::kUnitNone);
            style->setProperty(quorsdk::kSym_margin_right, value);
            if (firstColumn) style->setProperty(quorsdk::kSym_margin_left, value);
            extra += firstColumn ? 2 * spacing : spacing;
        }
        if (made) {
            borders = sideBorders(*style);
            if (!ownEntries) {
                plainStyle = style;
                plainBorders = borders;
            }
        }
        extra += borders;

        std::unique_ptr<TableCell> ownCell;
        TableCell *cell = nullptr;
        bool modelLike = false;
        if (ownEntries) {
            ownCell = makeCell(style, std::move(content), this);
            cell = ownCell.get();
        } else {
            if (!plainCell) {
                plainCell = makeCell(style, nullptr, this);
                plainBox = plainCell->saveBox();
                plainAsked = plainCell->layoutIdsAskedOfContent();
            }
            plainCell->measureAgain(plainBox);
            cell = plainCell.get();
            // Every content of the measuring cell hangs under the one list.
            modelLike = attachContent(std::move(content), *cell, plainContent, true);
            if (modelLike && !plainContent.answered) {
                plainContent.spansFromList = cell->spansFromOwnList();
                plainContent.layoutIgnored = cell->layoutIgnoresContent(plainAsked, inheritedLayoutIds);
                plainContent.answered = true;
            }
        }
        cell->setMeasuring(true);
        // The measuring cell's spans, when they are its list's, are those of the first content.
        const bool plainSpans =
            cell == plainCell.get() && (modelLike ? plainContent.spansFromList : cell->spansFromOwnList());
        int32_t columnSpan, rowSpan;
        if (plainSpans && plainSpansSet) {
            columnSpan = plainColumnSpan;
            rowSpan = plainRowSpan;
            cell->setRowSpan(rowSpan);
        } else {
            columnSpan = readTableSpan(cell->getProperty(quorsdk::kSym_table_column_span, PropertyValue()),
                                       static_cast<int32_t>(kMaxTableColumns));
            rowSpan = cell->getRowSpan();
            if (plainSpans) {
                plainColumnSpan = columnSpan;
                plainRowSpan = rowSpan;
                plainSpansSet = true;
            }
        }
        const int64_t last = std::min<int64_t>(static_cast<int64_t>(m_columnCursor) + columnSpan - 1, kMaxTableColumns);
        bool measure = false;
        for (int64_t c = m_columnCursor; c <= last && !measure; ++c)
            measure = !(getColumnWidth(m_table->getColumn(static_cast<uint32_t>(c)), *m_table) > 0);
        if (measure) {
            const bool sameLayout =
                cell == plainCell.get() &&
                (modelLike ? plainContent.layoutIgnored : cell->layoutIgnoresContent(plainAsked, inheritedLayoutIds));
            if (sameLayout && plainLaidOutSet) {
                cell->restoreBox(plainLaidOut);
            } else {
                cell->layout(getContentWidth(), getContentHeight(), nullptr, nullptr);
                if (sameLayout) {
                    plainLaidOut = cell->saveBox();
                    plainLaidOutSet = true;
                }
            }
            // Tables nested in cells are measured again by every measuring table above them:
            // past a few levels the content only gives its intrinsic width.
            if (s_measuringDepth < kMaxMeasuringDepth) {
                ++s_measuringDepth;
                LayoutResult result;
                // A content attached as the model was is laid out as it was.
                if (modelLike && cell->getContent()->laysOutFromAttach()) cell->useContentLayout(&plainContent.layout);
                cell->doLayout(result, state, flow->createChildFlow(owner.get()));
                --s_measuringDepth;
            }
            float minimum = 10.0f;
            Container *measured = cell->getContent();
            const float intrinsic = measured ? measured->getIntrinsicWidth(getContentWidth(), minimum) : 0.0f;
            float preferred = intrinsic + extra;
            minimum += extra;
            if (rowSpan > 1) preferred = std::max(minimum, preferred * (1.0f / static_cast<float>(rowSpan) + 0.1f));
            addSpan(spans, m_columnCursor, columnSpan, preferred, minimum, index);
        }
        m_columnCursor = static_cast<int32_t>(std::min<int64_t>(static_cast<int64_t>(m_columnCursor) + columnSpan,
                                                                INT_MAX));
    }
}

bool TableRow::constructRow(LayoutResult &result, const std::shared_ptr<__LayoutState> &state,
                            const std::shared_ptr<__ContentFlowIterator> &flow,
                            const std::vector<TableCellRecord> *previous)
{
    m_cells.clear();
    m_maxRowSpan = 1;
    m_columnCursor = 0;
    m_rowWidth = 0;
    m_rowHeight = 0;
    m_continues = false;
    if (!m_table || !flow) return true;
    const size_t columnCount = m_table->getData() ? m_table->getData()->columns.size() : 0;
    if (m_columnFlows.empty()) m_columnFlows.resize(columnCount);
    m_cells.reserve(std::min<size_t>(columnCount, kMaxTableColumns));
    reserveChildren(std::min<size_t>(columnCount, kMaxTableColumns));
    m_collapseBorders = m_hideEmptyCells = -1;
    m_spacingVertical = readSpacing(*this, quorsdk::kSym_border_spacing_vertical);
    m_spacingHorizontal = readSpacing(*this, quorsdk::kSym_border_spacing_horizontal);

    // The slots: cells carried from the row above, and the contents of new cells.
    struct Slot {
        bool carried;
        TableCellRecord record;
    };
    std::vector<Slot> slots;
    std::vector<std::unique_ptr<Container>> taken;
    slots.reserve(m_cells.capacity());
    taken.reserve(m_cells.capacity());
    std::shared_ptr<LayoutFlowOwner> owner = flow->getOwner();
    std::shared_ptr<__ContentFlowIterator> copy = flow->copyPosition();
    auto take = [&]() {
        if (copy->isAtEnd()) return false;
        const StructurePtr item = copy->getCurrentStructure();
        // Unattached until its cell is made (see measureRow).
        taken.push_back(owner && item ? owner->createContainerForContent(item, nullptr) : nullptr);
        copy->next();
        slots.push_back(Slot{false, TableCellRecord()});
        return true;
    };
    const size_t cap = kMaxTableColumns;
    if (previous) {
        for (const TableCellRecord &record : *previous) {
            if (slots.size() >= cap) break;
            int32_t span = record.rowSpan;
            if (span < 0 && record.cell) span = record.cell->getRowSpan();
            if (span - 1 > 0) {
                Slot slot{true, record};
                slot.record.rowSpan = span - 1;
                m_maxRowSpan = std::max(m_maxRowSpan, span - 1);
                slots.push_back(slot);
            } else {
                take();
            }
        }
    } else {
        while (slots.size() < cap && !copy->isAtEnd()) {
            // take() marks it.
            const StructurePtr &item = copy->peekCurrentStructure();
            const bool caption = item && item->getType() == quorsdk::kSym_caption;
            if (!take() || caption) break;
        }
    }

    size_t nextTaken = 0;
    bool placedAny = false;
    CellModel model;
    for (size_t i = 0; i < slots.size(); ++i) {
        if (slots[i].carried) {
            const TableCellRecord &record = slots[i].record;
            m_cells.push_back(record);
            ++m_columnCursor;
            if (record.cell) m_rowWidth = record.cell->offsets().valueOr0(EdgeLengths::kLeft) + record.width;
            placedAny = true;
            continue;
        }
        uint32_t edges = 0;
        if (i == 0) edges |= TableCell::kOuterLeft;
        if (i + 1 == slots.size()) edges |= TableCell::kOuterRight;
        if (m_firstOnPage) edges |= TableCell::kOuterTop;
        const bool go = placeNewCell(result, state, flow, owner.get(), std::move(taken[nextTaken++]), edges, model);
        flow->next();
        if (!go) break;
        placedAny = true;
    }

    if (result.hasFlag(LayoutResult::kNothingPlaced)) return true;
    // Cells with nothing to report still fill the row: it is placed.
    if (placedAny && result.isEmpty())
        result.setProperty(getId() ? static_cast<SymbolID>(getId()) : quorsdk::kSym_table_row, 1);
    if (result.isEmpty()) return true;
    computeRowHeight();
    if (m_continues)
        result.setFlag(LayoutResult::kIncomplete, true);
    else if (m_maxRowSpan == 1)
        m_columnFlows.clear();
    return m_maxRowSpan == 1;
}

bool TableRow::placeNewCell(LayoutResult &result, const std::shared_ptr<__LayoutState> &state,
                            const std::shared_ptr<__ContentFlowIterator> &flow, LayoutFlowOwner *owner,
                            std::unique_ptr<Container> content, uint32_t edges, CellModel &model)
{
    // Marked when its content was taken.
    const StructurePtr &item = flow->peekCurrentStructure();
    const bool caption = item && item->getType() == quorsdk::kSym_caption;
    const int32_t cap = static_cast<int32_t>(kMaxTableColumns);
    const int64_t firstColumn = static_cast<int64_t>(m_columnCursor) + 1;
    if (firstColumn > cap) return false;

    // The style: under the column's list (the row's for a caption), with the item's own.
    const TableColumn &column = m_table->getColumn(static_cast<uint32_t>(firstColumn));
    const RenderPropertyListPtr &base = caption || !column.properties ? m_renderProperties : column.properties;
    const quorsdk::__PropertyList *itemList = item ? item->getPropertyList().get() : nullptr;
    const bool boxEntries = holdsBoxEntries(content.get());
    // A cell from the model's base and on its edges, over an item with the entries of the
    // model's and a content without box entries, would make the model's style again: it
    // takes that one (a cell that writes into its list first takes a copy of its own).
    const bool sharesStyle = model.set && model.style && model.base == base.get() && model.edges == edges &&
                             !boxEntries && itemList && sameEntries(itemList->properties, model.itemEntries);
    RenderPropertyListPtr style;
    if (sharesStyle) {
        style = model.style;
    } else {
        style = base ? base->createChild() : __RenderPropertyList::create(nullptr);
        if (!style) return false;
        if (itemList) {
            style->mergeProperties(itemList);
            // The entries naming the item stay with the content, which answers them for the cell.
            const quorsdk::__PropertyList *own = style->getPropertyList().get();
            for (SymbolID id : {quorsdk::kSym_ulx_id, quorsdk::kSym_PRIVATE_is_storyline_content})
                if (own && own->properties.contains(id)) style->removeProperty(id);
        }
        if (boxEntries) takeBoxProperties(*style, *content);
        const float vertical = m_spacingVertical;
        if (vertical > 0) {
            const PropertyValue value = PropertyValue::setNumber(vertical, quorsdk::kUnitNone);
            style->setProperty(quorsdk::kSym_margin_bottom, value);
            if (edges & TableCell::kOuterTop) style->setProperty(quorsdk::kSym_margin_top, value);
        }
        const float horizontal = m_spacingHorizontal;
        if (horizontal > 0) {
            const PropertyValue value = PropertyValue::setNumber(horizontal, quorsdk::kUnitNone);
            style->setProperty(quorsdk::kSym_margin_right, value);
            if (edges & TableCell::kOuterLeft) style->setProperty(quorsdk::kSym_margin_left, value);
        }
    }
    // A cell over the entries of the model's, from its base and on its edges, is attached
    // as the model was (the row's style chain stays as it is while the row is made).
    const quorsdk::__PropertyList *entries = style->getPropertyList().get();
    const bool like = sharesStyle || (model.set && entries && model.base == base.get() && model.edges == edges &&
                                      sameEntries(entries->properties, model.entries));
    std::unique_ptr<TableCell> cell;
    if (like) {
        cell = makeCell(style, nullptr, this, &model.attached);
    } else {
        cell = makeCell(style, nullptr, this);
        cell->restoreOuterBorders(edges);
        model.set = entries && cell->saveAttached(model.attached);
        if (model.set) {
            model.base = base.get();
            model.edges = edges;
            model.entries = entries->properties;
            model.asked = cell->layoutIdsAskedOfContent();
            model.spansSet = model.laidOutSet = false;
            // Its style is the one to share while nothing but the item's entries went into it.
            model.style = !boxEntries && itemList ? style : RenderPropertyListPtr();
            if (model.style) model.itemEntries = itemList->properties;
        }
    }
    // A content under a cell like the model is attached as the model's content was.
    const bool modelLike = attachContent(std::move(content), *cell, model.content, like) && model.set;
    // The cell the model was just taken from.
    const bool isModel = !like && model.set;
    // Such a cell, offered the model's size, lays out as the model did when neither one's
    // layout takes an answer from its content: the content's entries hold none of the ids
    // asked, and what it inherits comes from the cell's list, under which its list hangs.
    auto ignoresContent = [&]() {
        const quorsdk::__PropertyList *contentEntries = ownEntriesOf(cell->getContent());
        return model.set && contentEntries && contentEntries->parent.get() == entries &&
               cell->layoutIgnoresContent(model.asked, 0);
    };
    if (modelLike && !model.content.answered) {
        model.content.spansFromList = cell->spansFromOwnList();
        model.content.layoutIgnored = ignoresContent();
        model.content.answered = true;
    }

    // Spans (the model's for a cell like it whose spans are its list's; a caption reads the
    // row's) and width.
    const bool spansFromList =
        !caption && (like || isModel) && (modelLike ? model.content.spansFromList : cell->spansFromOwnList());
    int32_t columnSpan, rowSpan;
    if (spansFromList && model.spansSet) {
        columnSpan = model.columnSpan;
        rowSpan = model.rowSpan;
        cell->setRowSpan(rowSpan);
    } else {
        columnSpan = caption ? readTableSpan(getProperty(quorsdk::kSym_column_span, PropertyValue()), cap)
                             : readTableSpan(cell->getProperty(quorsdk::kSym_table_column_span, PropertyValue()), cap);
        rowSpan = cell->getRowSpan();
        if (spansFromList) {
            model.columnSpan = columnSpan;
            model.rowSpan = rowSpan;
            model.spansSet = true;
        }
    }
    const int64_t lastColumn = std::min<int64_t>(firstColumn + columnSpan - 1, cap);
    m_columnCursor = static_cast<int32_t>(lastColumn);
    double width = 0;
    for (int64_t c = firstColumn; c <= lastColumn; ++c)
        width += getColumnWidth(m_table->getColumn(static_cast<uint32_t>(c)), *m_table);
    const int32_t left = roundToInt(m_rowWidth);
    const int32_t right = roundToInt(static_cast<float>(m_rowWidth + width));
    const float offered = static_cast<float>(right - left);
    bool widthFits = true, heightFits = true;
    const float offeredHeight = getContentHeight();
    const bool sameLayout = modelLike ? model.content.layoutIgnored : ignoresContent();
    if (like && sameLayout && model.laidOutSet && model.offeredWidth == offered &&
        model.offeredHeight == offeredHeight) {
        cell->restoreBox(model.laidOut);
        widthFits = model.widthFits;
        heightFits = model.heightFits;
    } else {
        cell->layout(offered, offeredHeight, &widthFits, &heightFits);
        if (sameLayout) {
            model.laidOut = cell->saveBox();
            model.offeredWidth = offered;
            model.offeredHeight = offeredHeight;
            model.widthFits = widthFits;
            model.heightFits = heightFits;
            model.laidOutSet = true;
        }
    }
    if (!heightFits) {
        // Taller than the room the row has: the row does not fit here.
        result.setFlag(LayoutResult::kNothingPlaced, true);
        return false;
    }
    const float outer = cell->getOuterWidth();
    float finalWidth = offered;
    if (std::fabs(outer - offered) >= 0.0001f) finalWidth = outer > offered ? std::ceil(outer) : std::floor(outer);
    cell->setOffsets(static_cast<float>(left) + cell->resolveMarginLeft(), cell->resolveMarginTop());
    const float rowWidthBefore = m_rowWidth;
    m_rowWidth += finalWidth;
    const size_t firstRecord = m_cells.size();
    for (int64_t c = firstColumn; c <= lastColumn; ++c) {
        TableCellRecord record;
        record.cell = cell.get();
        record.width = finalWidth;
        m_cells.push_back(record);
    }

    // The content flow: the one a continuing row carries in the cell's last column, else a
    // new one over the item's children.
    const size_t index = static_cast<size_t>(lastColumn - 1);
    if (m_columnFlows.size() <= index) m_columnFlows.resize(index + 1);
    std::shared_ptr<__ContentFlowIterator> columnFlow;
    if (m_continuing && m_columnFlows[index])
        columnFlow = m_columnFlows[index];
    else
        columnFlow = m_columnFlows[index] = flow->createChildFlow(owner);

    LayoutResult cellResult;
    // A content attached as the model's was is laid out as it was.
    if (modelLike && cell->getContent()->laysOutFromAttach()) cell->useContentLayout(&model.content.layout);
    cell->doLayout(cellResult, state, columnFlow);
    const bool incomplete = cellResult.hasFlag(LayoutResult::kIncomplete);
    result.merge(std::move(cellResult));
    if (result.hasFlag(LayoutResult::kNothingPlaced)) {
        m_cells.resize(firstRecord);
        m_rowWidth = rowWidthBefore;
        return false;
    }
    if (m_continuing) cell->addEdgeBits(kEdgeTop);
    if (incomplete) m_continues = true;
    if (rowSpan >= 2) m_maxRowSpan = std::max(m_maxRowSpan, rowSpan);
    if (rowSpan == 1 || incomplete)
        m_rowHeight = std::max(m_rowHeight, cell->getMarginBoxHeight());
    addChild(cell.release());
    return true;
}

bool TableRow::attachContent(std::unique_ptr<Container> content, TableCell &cell, ContentModel &model, bool alike)
{
    if (!content) return false;
    Container *child = content.release();
    cell.addChild(child);
    const RenderPropertyListPtr &list = child->getRenderProperties();
    const quorsdk::__PropertyList *entries = list ? list->getPropertyList().get() : nullptr;
    // A table cell attaches more than a container does.
    const bool fresh = entries && list.use_count() == 1 && !child->getParent() && child->getFillOpacity() < 0 &&
                       child->getChildren().empty() && child->getKind() != TableCell::kKind;
    if (alike && fresh && model.set && typeid(*child) == *model.type &&
        sameEntries(entries->properties, model.entries)) {
        child->attachAs(&cell, model.state);
        return true;
    }
    child->setParent(&cell);
    model.set = fresh && child->saveAttachState(model.state);
    model.answered = false;
    model.layout = TableCell::ContentLayout();
    if (!model.set) return false;
    model.type = &typeid(*child);
    model.entries = entries->properties;
    return true;
}

float TableRow::heightOfRowsAbove(int32_t count) const
{
    if (!m_table || !m_table->getData() || count <= 0) return 0;
    const std::vector<TableRow *> &rows = m_table->getData()->rows;
    size_t index = rows.size();
    while (index > 0 && rows[index - 1] != this) --index;
    if (index == 0) return 0;
    // The rows that exist above this one on the page, at most count of them.
    double sum = 0;
    for (size_t i = index - 1; i > 0 && count > 0; --i, --count) sum += rows[i - 1]->getBorderBoxHeight();
    return static_cast<float>(sum);
}

void TableRow::computeRowHeight()
{
    std::vector<std::pair<TableCell *, int32_t>> ending;
    ending.reserve(m_cells.size());
    TableCell *last = nullptr;
    for (const TableCellRecord &record : m_cells) {
        if (!record.cell || record.cell == last) continue;
        last = record.cell;
        const int32_t span = record.cell->getRowSpan();
        const int32_t left = record.rowSpan < 0 ? span : record.rowSpan;
        if (left == 1 || m_continues) ending.emplace_back(record.cell, span);
    }
    // The row height already holds the margin boxes of the cells of one row (placing took them).
    for (const auto &entry : ending) {
        if (entry.second < 2) continue;
        m_rowHeight = std::max(m_rowHeight, entry.first->getMarginBoxHeight() - heightOfRowsAbove(entry.second - 1));
    }
    const float y = m_offsets.isSet(EdgeLengths::kTop) ? m_offsets.values[EdgeLengths::kTop] : 0.0f;
    m_rowHeight = static_cast<float>(roundToInt(y + m_rowHeight) - roundToInt(y));
    for (const auto &entry : ending) {
        TableCell *cell = entry.first;
        const float above = entry.second >= 2 ? heightOfRowsAbove(entry.second - 1) : 0.0f;
        const float edges = verticalEdges(*cell);
        cell->setContentSize(cell->getContentWidth(), std::max(m_rowHeight + above - edges, 0.0f));
        if (m_continues) cell->addEdgeBits(kEdgeBottom);
    }
    setContentSize(static_cast<float>(roundToInt(m_rowWidth)), m_rowHeight);
}

}  // namespace quor
