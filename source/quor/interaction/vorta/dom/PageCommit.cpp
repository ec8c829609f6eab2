/*
 * Writes an edited tree of render nodes back into the stored structures of a book page. commitPage
 * walks from the section to its page template, story line and page container, gathers the
 * structures already there into a map by id, empties the container and rebuilds it from the tree.
 * For each node serialiseRenderNode takes the structure with the same id out of the map, or
 * creates one, and passes it to the writer for its type. Whatever is left in the map at the end
 * matches no written node and is marked as deleted. The order matters: gather first, then empty,
 * then rebuild, then delete.
 */
#include "interaction/vorta/dom/PageCommit.h"

#include "DocSection.h"
#include "IBookContent.h"
#include "IDigitalBook.h"
#include "ObjectFactory.h"
#include "PageLayouts.h"
#include "PropertyList.h"
#include "Resource.h"
#include "StoryLine.h"
#include "UlxId.h"
#include "interaction/vorta/dom/RenderNode.h"
#include "render/container/Container.h"
#include "render/graphics/svg/QshNodes.h"

namespace quor {

namespace {

// One limit for checking the nodes, collecting the structures and serialising, so recursion stays
// bounded in all three. With the start at depth 0, a node may sit at this depth but may not have
// children there.
constexpr int32_t kCommitMaxDepth = Container::kMaxSearchDepth;

quorsdk::PropertyValue commitSymbol(quorsdk::SymbolID id) { return quorsdk::PropertyValue::initSymbol(id); }
quorsdk::PropertyValue commitNumber(float value)
{
    return quorsdk::PropertyValue::setNumber(value, quorsdk::kUnitNone);
}
quorsdk::PropertyValue commitInteger(int32_t value)
{
    return quorsdk::PropertyValue::setInteger(value, quorsdk::kUnitNone);
}

bool isSymbolOf(const quorsdk::PropertyValue &value, quorsdk::SymbolID id)
{
    // The symbol test comes first, so a plain integer with the same payload does not match.
    return value.isSymbol() && value.getPayload() == static_cast<int32_t>(id);
}

// Structures always have a property list; the check keeps a foreign structure from crashing.
void putProperty(quorsdk::IStructure &structure, quorsdk::SymbolID id, const quorsdk::PropertyValue &value)
{
    if (structure.getPropertyList()) structure.getPropertyList()->setProperty(id, value, false);
}

// The node tree holds no node deeper than the cap below the given one.
bool nodesWithinCap(RenderNode &node, int32_t depth)
{
    const int32_t count = node.getChildCount();
    // The count includes null children, so a node at the cap fails even when its children are all
    // null. Above the cap, null children are skipped.
    if (count > 0 && depth >= kCommitMaxDepth) return false;
    for (int32_t i = 0; i < count; ++i) {
        std::shared_ptr<RenderNode> child = node.getChild(i);
        if (child && !nodesWithinCap(*child, depth + 1)) return false;
    }
    return true;
}

// The value of the object's id; 0 without one.
quorsdk::SymbolID objectIdValue(quorsdk::IUlxObject &object)
{
    quorsdk::SharedPtr<quorsdk::IUlxId> id;
    quorsdk::SymbolID value = 0;
    // Failure and a missing id both end as 0, which callers therefore cannot tell from a real id
    // of 0.
    if (object.getId(id) != 0 || !id || id->getValue(value) != 0) return 0;
    return value;
}

}  // namespace

// Gives the id under which nodes and structures are matched. The ulx_id property wins over the
// structure's own id; an unset or zero property falls back to getId(). The map keys and the id
// given to the root node must both come from here, or nodes would not find their structures again.
int32_t structureIdOf(quorsdk::IStructure &structure)
{
    quorsdk::SharedPtr<quorsdk::__PropertyList> &list = structure.getPropertyList();
    if (list) {
        quorsdk::PropertyValue id = list->getProperty(quorsdk::kSym_ulx_id);
        if (!id.isUnset() && id.getInt() != 0) return id.getInt();
    }
    return static_cast<int32_t>(structure.getId());
}

// Gathers all descendants but not the structure passed in, so the page container never lands in
// the map and is not deleted with the leftovers. If two structures share an id, the later one
// replaces the earlier entry. False means the depth cap was hit, possibly with the map partly
// filled.
bool collectStructures(StructureIdMap &map, quorsdk::IStructure &structure, int32_t depth)
{
    quorsdk::StructureVector &children = structure.getChildren();
    if (!children.empty() && depth >= kCommitMaxDepth) return false;
    for (size_t i = 0; i < children.size(); ++i) {
        quorsdk::SharedPtr<quorsdk::IStructure> child = children[i];
        if (!child) continue;
        child->registerObject();
        child->resetState();
        map[structureIdOf(*child)] = child;
        if (!collectStructures(map, *child, depth + 1)) return false;
    }
    return true;
}

bool serialiseRenderChildren(quorsdk::IDigitalBook &book, RenderNode &node, quorsdk::IStructure &parent,
                             quorsdk::IObjectFactory &factory, StructureIdMap &map, int32_t depth)
{
    // A reused structure may still carry its old children; clearing them first makes the new list
    // follow the node order exactly. This happens even when the depth test below returns false,
    // which is why commitPage checks the depth before it changes anything.
    parent.removeAllChildren();
    const int32_t count = node.getChildCount();
    if (count > 0 && depth >= kCommitMaxDepth) return false;
    for (int32_t i = 0; i < count; ++i) {
        std::shared_ptr<RenderNode> child = node.getChild(i);
        if (!child) continue;
        quorsdk::SharedPtr<quorsdk::IStructure> structure = serialiseRenderNode(book, factory, *child, map);
        // A node without a structure has nowhere to put its children: the branch is left out.
        if (!structure || structure->isDeleted()) continue;
        // The structure is attached before its own children are written, so the branch grows from
        // the top down.
        parent.appendChild(structure);
        if (!serialiseRenderChildren(book, *child, *structure, factory, map, depth + 1)) return false;
    }
    return true;
}

quorsdk::SharedPtr<quorsdk::IStructure> serialiseRenderNode(quorsdk::IDigitalBook &book,
                                                            quorsdk::IObjectFactory &factory, RenderNode &node,
                                                            StructureIdMap &map)
{
    quorsdk::SharedPtr<quorsdk::IStructure> structure;
    const int32_t id = node.getId();
    // Id 0 means the node has no id, so it is never looked up.
    StructureIdMap::iterator found = id != 0 ? map.find(id) : map.end();
    if (found != map.end()) {
        structure = found->second;
        // Taking the entry out marks the structure as used. A second node with the same id then
        // gets a new structure, and the entries that remain are the ones to delete.
        map.erase(found);
    } else {
        // A node without a stored structure has no earlier position to fall back on, so it is
        // flagged as placed and its bounds get written below.
        node.setExplicitlyPlaced(true);
    }
    if (!structure) structure = factory.createStructure();
    if (!structure) return structure;

    if (node.isExplicitlyPlaced()) {
        const Rectangle bounds = node.getBounds();
        putProperty(*structure, quorsdk::kSym_position, commitSymbol(quorsdk::kSym_fixed));
        // With a negative height the box extends upwards from y, so the top is the far edge: y 50
        // and height -20 give a top of 30. The left edge is found the same way from x and width.
        putProperty(*structure, quorsdk::kSym_top,
                    commitNumber(bounds.height < 0 ? bounds.y + bounds.height : bounds.y));
        putProperty(*structure, quorsdk::kSym_left,
                    commitNumber(bounds.width < 0 ? bounds.x + bounds.width : bounds.x));
        putProperty(*structure, quorsdk::kSym_width, commitNumber(bounds.width));
        putProperty(*structure, quorsdk::kSym_height, commitNumber(bounds.height));
    }
    quorsdk::SharedPtr<quorsdk::EventsVector> events = node.getSourceEvents();
    // A missing or empty list is replaced by a fresh empty vector, so the structure never receives
    // null and old events on a reused structure are overwritten.
    if (!events || events->empty()) events = quorsdk::SharedPtr<quorsdk::EventsVector>(new quorsdk::EventsVector());
    structure->setStyleEvents(events);
    if (structure->getPropertyList()) copyTextStyle(node, *structure->getPropertyList());

    // The type is set before the content is written. The writers' results are not used here: a
    // writer that returns false still leaves the structure in the page with its type and
    // placement.
    switch (node.getType()) {
    case kRenderNodeImage:
        putProperty(*structure, quorsdk::kSym_type, commitSymbol(quorsdk::kSym_image));
        writeImageNode(book, *structure, node);
        break;
    case kRenderNodeVector:
        putProperty(*structure, quorsdk::kSym_type, commitSymbol(quorsdk::kSym_qsh));
        writeVectorNode(book, *structure, node);
        break;
    case kRenderNodeText:
        putProperty(*structure, quorsdk::kSym_type, commitSymbol(quorsdk::kSym_text));
        writeTextNode(*structure, node);
        break;
    case kRenderNodeContainer:
        putProperty(*structure, quorsdk::kSym_type, commitSymbol(quorsdk::kSym_container));
        structure->registerObject();
        break;
    default:
        // The children tested are the ones the structure had before this commit reaches them,
        // since serialiseRenderChildren clears them only after this returns. Without children the
        // structure is marked deleted, and the caller then leaves out the node and everything
        // below it.
        if (!structure->getChildren().empty())
            structure->registerObject();
        else
            structure->markAsDeleted();
        break;
    }
    // A deleted structure must not be marked dirty as well.
    if (!structure->isDeleted()) structure->markAsDirty();
    return structure;
}

// Copies font size, style, weight and transform, each only if it has the expected kind of value. A
// property that fails its test is not cleared, so a reused structure keeps what it had.
void copyTextStyle(RenderNode &node, quorsdk::__PropertyList &properties)
{
    if (node.getType() == kRenderNodeOther) return;
    quorsdk::PropertyValue size = node.getProperty(quorsdk::kSym_font_size);
    if (size.isNumeric()) properties.setProperty(quorsdk::kSym_font_size, size, false);
    quorsdk::PropertyValue style = node.getProperty(quorsdk::kSym_font_style);
    // Both ends are included: payload 350 and 382 are copied, 349 and 383 are not. The weight
    // below has its own, narrower range, 355 to 364.
    if (style.isSymbol() && style.getPayload() >= 350 && style.getPayload() <= 382)
        properties.setProperty(quorsdk::kSym_font_style, style, false);
    quorsdk::PropertyValue weight = node.getProperty(quorsdk::kSym_font_weight);
    if (weight.isSymbol() && weight.getPayload() >= 355 && weight.getPayload() <= 364)
        properties.setProperty(quorsdk::kSym_font_weight, weight, false);
    quorsdk::PropertyValue transform = node.getProperty(quorsdk::kSym_transform);
    if (transform.isPropertyVector()) properties.setProperty(quorsdk::kSym_transform, transform, false);
}

bool writeTextNode(quorsdk::IStructure &structure, RenderNode &node)
{
    RenderTextNode *view = node.asTextNode();
    int32_t length = 0;
    const char *text = view ? view->getText(length) : nullptr;
    // Tested before the old text is removed, so a node that yields no text leaves the structure's
    // text as it was. An empty but non-null text does replace it.
    if (!text) return false;
    structure.removeTextElements();
    structure.addText(length, text);
    const uint32_t color = view->getTextColor();
    // The marker value for no colour writes nothing. Other colours keep their 32 bits through the
    // cast: 0xFF000000 is stored as -16777216.
    if (color != kNoTextColor)
        putProperty(structure, quorsdk::kSym_text_color, commitInteger(static_cast<int32_t>(color)));
    const uint32_t background = view->getBackgroundColor();
    if (background != kNoBackgroundColor)
        putProperty(structure, quorsdk::kSym_text_background_color, commitInteger(static_cast<int32_t>(background)));
    putProperty(structure, quorsdk::kSym_fit_text, commitSymbol(quorsdk::kSym_force));
    return structure.registerObject() == 0;
}

quorsdk::SharedPtr<quorsdk::IResource> createImageResource(quorsdk::IDigitalBook &book)
{
    quorsdk::SharedPtr<quorsdk::IObjectFactory> factory;
    quorsdk::SharedPtr<quorsdk::IResource> resource;
    if (book.getObjectFactory(factory) != 0 || !factory || factory->createResource(resource) != 0 || !resource)
        return quorsdk::SharedPtr<quorsdk::IResource>();
    // The resource is named by its own id, the same symbol writeImageNode puts into the structure
    // to refer to it.
    resource->setProperty(quorsdk::kSym_resource_name, commitSymbol(objectIdValue(*resource)));
    return resource;
}

bool writeImageNode(quorsdk::IDigitalBook &book, quorsdk::IStructure &structure, RenderNode &node)
{
    RenderImageNode *view = node.asImageNode();
    const char *location = view ? view->getLocation() : nullptr;
    if (!location) return false;
    // A new resource is made on each write, even when the structure already refers to one. The
    // location is tested first so that no resource is created for a node without an image.
    quorsdk::SharedPtr<quorsdk::IResource> resource = createImageResource(book);
    if (!resource) return false;
    resource->setProperty(quorsdk::kSym_location,
                          quorsdk::PropertyValue::makeString(book.getStringTable(), location, -1));
    resource->setProperty(quorsdk::kSym_format, commitSymbol(static_cast<quorsdk::SymbolID>(view->getFormat())));
    resource->setProperty(quorsdk::kSym_min_auto_shrink, commitNumber(0.01f));
    int32_t width = 0, height = 0;
    // Width and height are left off the resource when the node cannot tell its size.
    if (view->getSize(width, height)) {
        resource->setProperty(quorsdk::kSym_resource_width, commitInteger(width));
        resource->setProperty(quorsdk::kSym_resource_height, commitInteger(height));
    }
    const quorsdk::SymbolID id = objectIdValue(*resource);
    putProperty(structure, quorsdk::kSym_external_resource, commitSymbol(id));
    putProperty(structure, quorsdk::kSym_resource_name, commitSymbol(id));
    // Kept in a variable so that the structure is registered even if registering the resource
    // failed; the result is true only when both succeed.
    const bool resourceRegistered = resource->registerObject() == 0;
    return structure.registerObject() == 0 && resourceRegistered;
}

// Turns the path's floats into one flat vector of unitless numbers in the same order. A missing or
// empty path gives an unset value instead of an empty vector.
quorsdk::PropertyValue makePathValue(const QshShapeStyle &shape)
{
    const std::shared_ptr<PathCommands> commands = shape.path.getCommands();
    if (!commands || commands->empty()) return quorsdk::PropertyValue();
    quorsdk::PropertyVector values;
    values.reserve(commands->size());
    for (float value : *commands) values.push_back(commitNumber(value));
    return quorsdk::PropertyValue::makeVector(values);
}

// Codes other than 1 and 2 fall back to butt. lineJoinSymbol works alike with miter as its
// fallback, so a code of 3 gives butt here and miter there.
quorsdk::SymbolID lineCapSymbol(int32_t code)
{
    return code == 1 ? quorsdk::kSym_round : code == 2 ? quorsdk::kSym_square : quorsdk::kSym_butt;
}

quorsdk::SymbolID lineJoinSymbol(int32_t code)
{
    return code == 1 ? quorsdk::kSym_round : code == 2 ? quorsdk::kSym_bevel : quorsdk::kSym_miter;
}

bool writeVectorNode(quorsdk::IDigitalBook &book, quorsdk::IStructure &structure, RenderNode &node)
{
    RenderVectorNode *view = node.asVectorNode();
    QshObject *image = view ? view->getVectorImage() : nullptr;
    if (!image) return false;
    quorsdk::PropertyVector shapes;
    // The shapes are all built before the structure is touched, so the early return inside the
    // loop leaves its properties unchanged. Element order is kept, though skipped elements make
    // the list shorter than the element count.
    for (int32_t i = 0; i < image->getElementCount(); ++i) {
        const QshShapeStyle *shape = image->getShapeStyle(i);
        if (!shape) continue;  // a reference to a content container
        quorsdk::SharedPtr<quorsdk::__PropertyList> list = quorsdk::__PropertyList::create(&book);
        if (!list) return false;
        // Without a positive width the stroke colour is left out too.
        if (shape->strokeWidth > 0) {
            list->setProperty(quorsdk::kSym_stroke_width, commitNumber(shape->strokeWidth), false);
            list->setProperty(quorsdk::kSym_stroke_color, commitInteger(static_cast<int32_t>(shape->strokeColor)),
                              false);
        }
        // Mode 0 writes no fill at all. Modes 1 and 4 use the non-zero rule, 2 and 5 the even-odd
        // rule; another mode, such as 3, gets the fill colour but no rule.
        if (shape->paintMode != 0) {
            list->setProperty(quorsdk::kSym_fill_color, commitInteger(static_cast<int32_t>(shape->fillColor)), false);
            if (shape->paintMode == 1 || shape->paintMode == 4)
                list->setProperty(quorsdk::kSym_fill_rule, commitSymbol(quorsdk::kSym_non_zero), false);
            else if (shape->paintMode == 2 || shape->paintMode == 5)
                list->setProperty(quorsdk::kSym_fill_rule, commitSymbol(quorsdk::kSym_even_odd), false);
        }
        // Join code 0 is left unwritten rather than stored as miter; the cap below treats 0 the
        // same way.
        if (shape->lineJoin != 0)
            list->setProperty(quorsdk::kSym_stroke_linejoin, commitSymbol(lineJoinSymbol(shape->lineJoin)), false);
        if (shape->lineCap != 0)
            list->setProperty(quorsdk::kSym_stroke_linecap, commitSymbol(lineCapSymbol(shape->lineCap)), false);
        list->setProperty(quorsdk::kSym_type, commitSymbol(quorsdk::kSym_shape), false);
        list->setProperty(quorsdk::kSym_path, makePathValue(*shape), false);
        shapes.push_back(quorsdk::PropertyValue::makePropertyList(list));
    }
    putProperty(structure, quorsdk::kSym_fixed_width, commitNumber(image->getWidth()));
    putProperty(structure, quorsdk::kSym_fixed_height, commitNumber(image->getHeight()));
    putProperty(structure, quorsdk::kSym_min_auto_shrink, commitNumber(0.01f));
    putProperty(structure, quorsdk::kSym_max_auto_grow, commitNumber(100));
    // Replaces the whole list, so shapes from an earlier commit do not linger. It is written even
    // when no shape was found.
    putProperty(structure, quorsdk::kSym_shape_list, quorsdk::PropertyValue::makeVector(shapes));
    return structure.registerObject() == 0;
}

bool commitPage(quorsdk::IDigitalBook &book, int32_t sectionId, RenderNode &root)
{
    // Runs before anything is changed, because a tree found too deep halfway through would leave
    // the container emptied and only partly rebuilt.
    if (!nodesWithinCap(root, 0)) return false;
    quorsdk::SharedPtr<quorsdk::IBookContent> content;
    quorsdk::SharedPtr<quorsdk::IDocSection> section;
    if (book.getBookContent(content) != 0 || !content ||
        content->getSection(section, static_cast<quorsdk::SymbolID>(sectionId)) != 0 || !section)
        return false;

    quorsdk::ConditionalLayoutVector templates = section->getPageTemplates();
    section->registerObject();
    section->resetState();
    // A page is expected to have exactly one template; with none or several there is no single
    // story line to write to.
    if (templates.size() != 1 || !templates[0]) return false;
    quorsdk::SharedPtr<quorsdk::__PropertyList> templateList = templates[0]->getPropertyList();
    if (!templateList) return false;
    // Layout is set only when it differs from vertical, which also covers a missing or non-symbol
    // value.
    if (!isSymbolOf(templateList->getProperty(quorsdk::kSym_layout), quorsdk::kSym_vertical))
        templateList->setProperty(quorsdk::kSym_layout, commitSymbol(quorsdk::kSym_vertical), false);

    // The template names its story line by symbol, and the story line leads to the structures of
    // the page.
    quorsdk::PropertyValue storyName = templateList->getProperty(quorsdk::kSym_story_name);
    quorsdk::SharedPtr<quorsdk::IStoryLine> story;
    if (!storyName.isSymbol() ||
        content->getStoryLine(story, static_cast<quorsdk::SymbolID>(storyName.getPayload())) != 0 || !story)
        return false;
    story->registerObject();
    story->resetState();

    quorsdk::SharedPtr<quorsdk::IStructure> storyRoot = story->getStructure();
    // The page container is the first child of the story root. Later children of that root are not
    // touched.
    if (!storyRoot || storyRoot->getChildren().empty() || !storyRoot->getChildren()[0]) return false;
    quorsdk::SharedPtr<quorsdk::IStructure> pageContainer = storyRoot->getChildren()[0];

    quorsdk::SharedPtr<quorsdk::IObjectFactory> factory;
    if (book.getObjectFactory(factory) != 0 || !factory) return false;
    quorsdk::PropertyValue layout = pageContainer->getPropertyList()
                                        ? pageContainer->getPropertyList()->getProperty(quorsdk::kSym_layout)
                                        : quorsdk::PropertyValue();
    if (!isSymbolOf(layout, quorsdk::kSym_scale_fit)) {
        putProperty(*pageContainer, quorsdk::kSym_layout, commitSymbol(quorsdk::kSym_scale_fit));
        pageContainer->registerObject();
    }
    putProperty(*pageContainer, quorsdk::kSym_width, quorsdk::PropertyValue::setNumber(100, quorsdk::kUnitPercent));
    putProperty(*pageContainer, quorsdk::kSym_type, commitSymbol(quorsdk::kSym_container));

    // Must come before removeAllChildren, since the walk needs the children still attached. The
    // map's pointers then keep the detached structures alive until they are reused or deleted.
    StructureIdMap map(8);
    if (!collectStructures(map, *pageContainer)) return false;
    pageContainer->removeAllChildren();
    if (pageContainer->registerObject() != 0) return false;

    const Rectangle bounds = root.getBounds();
    // The root node stands for the page container itself, so its bounds become the container's
    // fixed size rather than a position.
    if (root.isExplicitlyPlaced()) {
        putProperty(*pageContainer, quorsdk::kSym_fixed_width, commitNumber(bounds.width));
        putProperty(*pageContainer, quorsdk::kSym_fixed_height, commitNumber(bounds.height));
    } else {
        pageContainer->resetState();
    }
    // Serialising returns false only at the depth cap, which nodesWithinCap has already tested on
    // this tree. The root is passed as the parent node, so no structure is made for it.
    serialiseRenderChildren(book, root, *pageContainer, *factory, map);
    // Its children are new: the container is written with them.
    pageContainer->markAsDirty();
    // The root takes the container's id, matching the structure it was written to.
    root.setId(structureIdOf(*pageContainer));

    // If the page held structures 11, 12 and 13 and the tree has nodes 11, 13 and a new one, then
    // 11 and 13 were taken out of the map, the new node got its own structure, and 12 is what
    // remains to be deleted here.
    for (StructureIdMap::value_type &left : map) {
        left.second->registerObject();
        // Children are detached first, because a structure nested in a removed one may have been
        // reused elsewhere in the page.
        left.second->removeAllChildren();
        left.second->markAsDeleted();
    }
    return true;
}

}  // namespace quor
