/*
 * Answers requests for a book's objects by id, reading them from storage through a creator for
 * each kind. Where the book's object manager is consulted, it comes first, so a registered object
 * wins over its stored form; some kinds are then looked for in a cache before storage is read.
 * Styles, embedded fonts, resource paths and document data are loaded on first need, under a load
 * mutex of their own with flags that stop a second load. The tables have separate readers-writer
 * locks, because creators add entries to them while a load is running. Lookups report failure by a
 * non-zero result.
 */
#include "BookContent.h"

#include "AuxiliaryData.h"
#include "AuxiliaryDataCreator.h"

#include "Component.h"
#include "ComponentCreator.h"
#include "ContentIterator.h"
#include "DocSection.h"
#include "DocumentData.h"
#include "FontCreator.h"
#include "PreviewImages.h"
#include "PreviewImagesCreator.h"
#include "Resource.h"
#include "ResourceCreator.h"
#include "SectionCreator.h"
#include "SectionMetadata.h"
#include "SectionMetadataCreator.h"

#include <cctype>
#include <mutex>
#include <new>
#include <string>
#include <unordered_map>

#include "IBookStorage.h"
#include "IDBStorage.h"
#include "IDigitalBook.h"
#include "NoteFragmentProperty.h"
#include "ObjectFactory.h"
#include "ObjectManager.h"
#include "OvrStorage.h"
#include "PropertyList.h"
#include "Paragraph.h"
#include "ReadingOrderWrapper.h"
#include "SDKLog.h"
#include "SDKResult.h"
#include "StoryLine.h"
#include "StructureCreator.h"
#include "StyleCreator.h"
#include "TextBlockCreator.h"
#include "SymbolTable.h"
#include "UlxObject.h"

namespace quorsdk {

namespace {

// kResultNoStyle is also the answer for id 0 in the lookups of structures, sections, resources and
// other kinds, not just styles.
enum { kResultNoStyle = 2, kResultNeedsDatabase = 19 };

// The element styles a book gets when it mentions the element without defining it.
struct DefaultStyle {
    const char *element;
    bool monospace;
    SymbolID line;  // underline or strikethrough, else 0
    double fontSize, margin;  // em; 0 for none
};

// The margin of a row counts only together with a font size. The h1 row gives font size 2em, bold,
// and top and bottom margins of 0.67em; the ins row gives a solid underline and nothing else.
const DefaultStyle kDefaultStyles[] = {
    {"code", true, 0, 0, 0},       {"samp", true, 0, 0, 0},        {"ins", false, kSym_underline, 0, 0},
    {"del", false, kSym_strikethrough, 0, 0}, {"h1", false, 0, 2, 0.67},     {"h2", false, 0, 1.5, 0.83},
    {"h3", false, 0, 1.17, 1},     {"h4", false, 0, 1, 1.33},      {"h5", false, 0, 0.83, 1.67},
    {"h6", false, 0, 0.67, 2.33},
};

// Works byte by byte. The cast to unsigned char is needed because tolower is undefined for
// negative values, which a plain char holding a non-ASCII byte may have.
std::string lowerCase(const char *text)
{
    std::string copy(text);
    for (char &c : copy) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return copy;
}

}  // namespace

// Nothing is read here: the flags start as false and the first request for styles, fonts, resource
// paths or document data starts its load.
BookContent::BookContent(IDigitalBook *book, const SharedPtr<IBookStorage> &storage)
    : m_storage(storage), m_stylesLoaded(false), m_stylesReady(false), m_resourcePathsLoaded(false),
      m_resourcePathsReady(false), m_fontsLoaded(false), m_fontsReady(false), m_book(book), m_documentDataLoaded(false),
      m_documentDataLoadResult(0)
{
}

BookContent::~BookContent() {}

// ---- objects by id

template <class T, class Creator>
int BookContent::lookUp(SharedPtr<T> &out, SymbolID id, SymbolID type, WeakCache<T> &cache, boost::shared_mutex &lock,
                        const char *kind)
{
    // Searches three places in order: the object manager, the cache of this kind, then storage.
    // Only an object parsed from storage is entered in the cache.
    if (id == 0) return kResultNoStyle;
    SharedPtr<ObjectManager> manager;
    SharedPtr<IUlxObject> held;
    // A registered object ends the search at once, so changes not yet saved are seen instead of
    // the stored entity.
    if (m_book && m_book->getObjectManager(manager) == 0 && manager && manager->findObject(id, held) == 0) {
        out = boost::dynamic_pointer_cast<T>(held);
        return 0;
    }
    {
        // The inner scope gives the shared lock back before storage is read. The exclusive lock
        // further down is on the same mutex and could not be had while this thread still held the
        // shared one.
        boost::shared_lock<boost::shared_mutex> shared(lock);
        auto found = cache.find(static_cast<int32_t>(id));
        if (found != cache.end()) {
            // The cache does not keep objects alive. An entry whose object has gone gives an empty
            // pointer here; the object is then read again and its entry replaced.
            SharedPtr<T> live = found->second.lock();
            if (live) {
                out = live;
                return 0;
            }
        }
    }
    if (!m_storage) return 1;
    SharedPtr<IObjectStream> entity;
    int rc = m_storage->getObjectOfType(entity, type, id);
    if (rc != 0) return rc;
    SharedPtr<__ISimpleIStream> stream;
    if (!entity || entity->getStream(stream) != 0 || !stream) return kResultNotFound;
    SharedPtr<T> made;
    Creator creator(m_book);
    rc = creator.create(stream, made);
    // A creator that reports success but makes nothing counts as failure 4, so an empty pointer is
    // not cached.
    if (rc != 0 || !made) {
        if (rc == 0) rc = 4;
        sdkLog(0, __FILE__, __LINE__, "%s:Failed to parse the %s : %d (Error Code:%d)\r", kLogError, kind,
               static_cast<int>(id), rc);
        return rc;
    }
    {
        // Parsing is done by now, so the exclusive lock covers just the map update and other
        // lookups are not held up by a slow read.
        std::lock_guard<boost::shared_mutex> exclusive(lock);
        cache[static_cast<int32_t>(id)] = made;
    }
    out = made;
    return 0;
}

int BookContent::getStructure(SharedPtr<IStructure> &out, SymbolID id)
{
    return lookUp<IStructure, StructureCreator>(out, id, kSym_structure, m_structures, m_structuresLock, "structure");
}

int BookContent::getStoryLine(SharedPtr<IStoryLine> &out, SymbolID id)
{
    return lookUp<IStoryLine, StoryLineCreator>(out, id, kSym_storyline, m_storyLines, m_storyLinesLock, "storyline");
}

namespace {
// The section creator with the argument order of the other creators.
class SectionReader {
public:
    explicit SectionReader(IDigitalBook *book) : m_creator(book) {}
    int create(const SharedPtr<__ISimpleIStream> &stream, SharedPtr<IDocSection> &out)
    {
        return m_creator.create(out, stream);
    }

private:
    SectionCreator m_creator;
};

// A result of 0 promises a non-empty stream: success from storage without an entity or a stream is
// turned into not found. Errors from storage are passed on unchanged, and missing storage gives 1.
int entityStream(IBookStorage *storage, SymbolID type, SymbolID id, SharedPtr<__ISimpleIStream> &stream)
{
    if (!storage) return 1;
    SharedPtr<IObjectStream> entity;
    int rc = storage->getObjectOfType(entity, type, id);
    if (rc != 0) return rc;
    if (!entity || entity->getStream(stream) != 0 || !stream) return kResultNotFound;
    return 0;
}
}  // namespace

int BookContent::getSection(SharedPtr<IDocSection> &out, SymbolID id)
{
    return lookUp<IDocSection, SectionReader>(out, id, kSym_section, m_sections, m_sectionsLock, "section");
}

namespace {
// Reads one stored entity of a type through its creator; `what` names it in the stream
// failure, `parsed` in the parse failure.
template <class T, class Creator>
int readEntity(IDigitalBook *book, IBookStorage *storage, SharedPtr<T> &out, SymbolID id, SymbolID type,
               const char *what, const char *parsed)
{
    // Unlike lookUp, this asks neither the object manager nor a cache: each call that gets this
    // far opens the entity and parses it again.
    if (id == 0) return kResultNoStyle;
    SharedPtr<__ISimpleIStream> stream;
    int rc = entityStream(storage, type, id, stream);
    if (rc != 0) {
        sdkLog(0, __FILE__, __LINE__, "%s:Failed to get the %s stream for: %d (Error Code:%d)\r", kLogError, what,
               static_cast<int>(id), rc);
        return rc;
    }
    rc = Creator(book).create(out, stream);
    if (rc != 0)
        sdkLog(0, __FILE__, __LINE__, "%s:Failed to parse the %s : %d (Error Code:%d)\r", kLogError, parsed,
               static_cast<int>(id), rc);
    return rc;
}
}  // namespace

int BookContent::getComponent(SharedPtr<IComponent> &out, SymbolID id)
{
    return readEntity<IComponent, ComponentCreator>(m_book, m_storage.get(), out, id, kSym_component, "component",
                                                    "Component");
}

int BookContent::getComponentLayout(SharedPtr<IComponentLayout> &out, SymbolID id)
{
    return readEntity<IComponentLayout, LayoutsCreator>(m_book, m_storage.get(), out, id, kSym_component_layout,
                                                        "component layout", "ComponentLayout");
}

int BookContent::createContentIterator(const Vector<int32_t> &sections, SharedPtr<IContentIterator> &out)
{
    return ContentIterator::create(m_book, sections, out);
}

int BookContent::createReadingOrderIterator(const SharedPtr<IReadingOrder> &order, SharedPtr<IContentIterator> &out)
{
    return ContentIterator::createForReadingOrder(m_book, order, out);
}

int BookContent::getSectionMetadata(SymbolID sectionId, SharedPtr<ISectionMetadata> &out)
{
    SharedPtr<__ISimpleIStream> stream;
    // Whatever keeps the stream from being opened is reported as not found, while an error of the
    // parse itself is passed on.
    if (entityStream(m_storage.get(), kSym_section_metadata, sectionId, stream) != 0) return kResultNotFound;
    SectionMetadataCreator creator(m_book);
    return creator.parseSectionMetadata(sectionId, out, stream);
}

// Looks among the registered objects first and then in storage. What is parsed is not cached, so
// two calls for the same stored id parse it twice.
int BookContent::getAuxiliaryData(SharedPtr<IAuxiliaryData> &out, SymbolID id)
{
    if (id == 0) return kResultNoStyle;
    SharedPtr<ObjectManager> manager;
    SharedPtr<IUlxObject> held;
    if (m_book && m_book->getObjectManager(manager) == 0 && manager && manager->findObject(id, held) == 0) {
        out = boost::dynamic_pointer_cast<IAuxiliaryData>(held);
        return 0;
    }
    SharedPtr<__ISimpleIStream> stream;
    int rc = entityStream(m_storage.get(), kSym_auxiliary_data, id, stream);
    if (rc != 0) return rc;
    AuxiliaryDataCreator creator(m_book);
    return creator.parseAuxiliaryData(0, out, stream);
}

// Finds the auxiliary data that belongs to an object, and makes it when there is none. For an
// object named "c1" the id looked up is that of the symbol "c1-ad".
int BookContent::getAuxiliaryDataFor(SymbolID objectId, SharedPtr<IAuxiliaryData> &out)
{
    if (objectId == 0) return kResultNoStyle;
    SymbolID auxiliaryId = getAuxiliaryDataId(objectId, m_book);
    if (auxiliaryId == 0) return 1;
    // Any failure leads on to making new data, not just a missing entity.
    if (getAuxiliaryData(out, auxiliaryId) == 0) return 0;
    SharedPtr<IObjectFactory> factory;
    int rc = m_book ? m_book->getObjectFactory(factory) : 1;
    if (rc != 0 || !factory) return rc;
    ObjectFactory *objects = dynamic_cast<ObjectFactory *>(factory.get());
    if (!objects) return 15;
    SharedPtr<AuxiliaryData> made;
    rc = objects->createAuxiliaryDataWithId(auxiliaryId, objectId, made);
    if (rc == 0) {
        // Registration puts the new data into the object manager and marks it dirty, so the next
        // call finds it there through getAuxiliaryData. The object must already be held by a
        // shared pointer, as it is here.
        made->registerObject();
        out = made;
    }
    return rc;
}

// Tries the small block cache first; on a miss the content entity is parsed and the cache keeps
// the result. Failures of storage and of the parse both end as not found, because only the empty
// block is tested.
int BookContent::getTextBlock(SharedPtr<__TextBlock> &out, SymbolID id)
{
    if (id == 0) return kResultNoStyle;
    SharedPtr<__TextBlock> block = m_textBlocks.findTextBlock(static_cast<int32_t>(id));
    if (!block) {
        SharedPtr<IObjectStream> entity;
        if (m_storage && m_storage->getObjectOfType(entity, kSym_content, id) == 0)
            block = m_textBlocks.loadTextBlock(m_book, static_cast<int32_t>(id), entity);
    }
    if (!block) return kResultNotFound;
    out = block;
    return 0;
}

// ---- resources

int BookContent::getResource(SharedPtr<IResource> &out, SymbolID id)
{
    // Like lookUp this prefers a registered object, but it keeps no cache, so each read from
    // storage makes a new resource object.
    if (id == 0) return kResultNoStyle;
    SharedPtr<ObjectManager> manager;
    SharedPtr<IUlxObject> held;
    if (m_book && m_book->getObjectManager(manager) == 0 && manager && manager->findObject(id, held) == 0) {
        out = boost::dynamic_pointer_cast<IResource>(held);
        return 0;
    }
    if (!m_storage) return 1;
    SharedPtr<IObjectStream> entity;
    // The entity is fetched by id alone, without a type, which is why its type has to be checked
    // below.
    int rc = m_storage->getObject(entity, id);
    if (rc == 0 && !entity) rc = kResultNotFound;
    if (rc != 0) {
        sdkLog(0, __FILE__, __LINE__, "%s:Error retrieving object stream for the resource: %d\r", kLogError,
               static_cast<int>(id));
        return rc;
    }
    SymbolID type = entity->getType();
    // External resources, plug-ins and entities with type 0 go on to the parser. An id that
    // belongs to, say, a section ends here with 1.
    if (type != kSym_external_resource && type != kSym_plugin && type != 0) return 1;
    SharedPtr<__ISimpleIStream> stream;
    if (entity->getStream(stream) != 0 || !stream) return kResultNotFound;
    SharedPtr<IResource> made;
    rc = ResourceCreator(m_book).create(made, stream);
    if (rc != 0) {
        sdkLog(0, __FILE__, __LINE__, "%s:Failed to parse the resource : %d (Error Code:%d)\r", kLogError,
               static_cast<int>(id), rc);
        return rc;
    }
    out = made;
    return 0;
}

int BookContent::lookupResource(SharedPtr<IResource> &out, SymbolID id)
{
    if (id == 0) return kResultNoStyle;
    return getResource(out, id);
}

int BookContent::getResourceProperties(SharedPtr<__PropertyList> &out, SymbolID id)
{
    if (id == 0) return kResultNoStyle;
    SharedPtr<IResource> resource;
    // Both tests are needed: getResource answers 0 with an empty pointer when the registered
    // object of that id is not a resource.
    if (getResource(resource, id) != 0 || !resource) return kResultNoStyle;
    out = resource->getPropertyList();
    return 0;
}

// ---- gradients

int BookContent::getGradient(SharedPtr<__GradientDefinition> &out, SymbolID id)
{
    if (id == 0) return kResultNoStyle;
    {
        // The shared lock ends with this scope. addGradient takes the same mutex exclusively, so
        // calling it with the shared lock held would block this thread for good.
        boost::shared_lock<boost::shared_mutex> shared(m_gradientsLock);
        for (const auto &entry : m_gradients) {
            // The first entry with the id wins. Entries are appended and not replaced, so adding a
            // gradient under an id already present does not change what is found.
            if (entry.first == static_cast<int32_t>(id)) {
                out = entry.second;
                return 0;
            }
        }
    }
    SharedPtr<__ISimpleIStream> stream;
    if (entityStream(m_storage.get(), kSym_gradient, id, stream) != 0) return kResultNotFound;
    SharedPtr<__GradientDefinition> gradient;
    if (GradientCreator(m_book).parseGradient(gradient, stream) != 0 || !gradient) return kResultNotFound;
    addGradient(id, gradient);
    out = gradient;
    return 0;
}

void BookContent::addGradient(SymbolID id, const SharedPtr<__GradientDefinition> &gradient)
{
    std::lock_guard<boost::shared_mutex> exclusive(m_gradientsLock);
    m_gradients.emplace_back(static_cast<int32_t>(id), gradient);
}

// ---- embedded fonts

void BookContent::addEmbeddedFont(const EmbeddedFontRecord &font)
{
    std::lock_guard<boost::shared_mutex> exclusive(m_fontsLock);
    m_fonts.push_back(font);
}

// Two flags mark the load: m_fontsLoaded says it has begun, m_fontsReady that it has ended.
// Callers test the second, so a half-filled list does not look finished to them.
void BookContent::loadEmbeddedFonts()
{
    ScopedMutexLock lock(&m_fontsLoadMutex);
    if (m_fontsLoaded) return;
    // Set first: a failed load is not tried again.
    m_fontsLoaded = true;
    ObjectStreamVector fonts;
    if (m_storage && m_storage->getObjectsByType(fonts, kSym_font) == 0) {
        FontCreator creator(m_book);
        for (const SharedPtr<IObjectStream> &font : fonts) {
            SharedPtr<__ISimpleIStream> stream;
            // A font without a stream, or one that fails to parse, is left out and the others are
            // still loaded.
            if (!font || font->getStream(stream) != 0 || !stream) continue;
            SharedPtr<EmbeddedFontRecord> record;
            // addEmbeddedFont takes m_fontsLock, which is separate from the load mutex held here.
            if (creator.create(record, stream) == 0 && record) addEmbeddedFont(*record);
        }
    }
    m_fontsReady = true;
}

int BookContent::getEmbeddedFonts(const Vector<EmbeddedFontRecord> **out)
{
    if (!out) return 1;
    // Threads that come during the load wait for it on the load mutex.
    if (!m_fontsReady) loadEmbeddedFonts();
    {
        boost::shared_lock<boost::shared_mutex> shared(m_fontsLock);
    }
    *out = &m_fonts;
    // The caller receives the address of the member list itself, not a copy, so the pointer must
    // not be used after this content is gone.
    return 0;
}

// ---- preview images

int BookContent::getPreviewImages(SymbolID sectionId, SymbolID orientation, SharedPtr<IPreviewImages> &out)
{
    // One section id may have several stored entities, so they are parsed in turn until one
    // matches both section and orientation. Nothing is cached, and an entity that cannot be read
    // is passed over.
    if (!m_storage) return kResultNotFound;
    ObjectStreamVector streams;
    if (m_storage->getObjects(streams, kSym_preview_images, sectionId) != 0 || streams.empty()) return kResultNotFound;
    PreviewImagesCreator creator(m_book);
    for (const SharedPtr<IObjectStream> &entity : streams) {
        SharedPtr<__ISimpleIStream> stream;
        if (!entity || entity->getStream(stream) != 0 || !stream) continue;
        SharedPtr<IPreviewImages> images;
        if (creator.parsePreviewImages(stream, images) != 0 || !images) continue;
        // Preset to 0 so that a getter which sets nothing cannot leave the value of an earlier
        // entity in the comparison.
        SymbolID section = 0, side = 0;
        images->getSectionName(section);
        images->getOrientation(side);
        if (section == sectionId && side == orientation) {
            out = images;
            return 0;
        }
    }
    return kResultNotFound;
}

// ---- styles

bool BookContent::findStyle(SymbolID styleId, SharedPtr<__PropertyList> &out) const
{
    // On a miss out stays as it was, which lets getStyle call this twice with the same pointer and
    // test it once at the end.
    boost::shared_lock<boost::shared_mutex> lock(m_stylesLock);
    auto found = m_styles.find(static_cast<int32_t>(styleId));
    if (found == m_styles.end()) return false;
    out = found->second;
    return true;
}

void BookContent::addStyle(SymbolID styleId, const SharedPtr<__PropertyList> &style)
{
    std::lock_guard<boost::shared_mutex> lock(m_stylesLock);
    // A later style replaces an earlier one with the same id, unlike addGradient, where the
    // earlier one stays in front.
    m_styles[static_cast<int32_t>(styleId)] = style;
}

// Makes sure the style groups are loaded, looks in the table, and only then tries a single stored
// style entity with that id. Other failures, such as an unreadable entity, also end as
// kResultNoStyle, the value addDefaultStyles tests for.
int BookContent::getStyle(SharedPtr<__PropertyList> &out, SymbolID styleId)
{
    if (!m_stylesLoaded) {
        loadStyles();
    } else if (!m_stylesReady) {
        // Another thread is loading: wait for it. The loading thread itself re-enters.
        ScopedMutexLock wait(&m_stylesLoadMutex);
    }
    // Tested after the load, so even a call with id 0 brings the styles in.
    if (styleId == 0) return kResultNoStyle;
    SharedPtr<__PropertyList> style;
    if (!findStyle(styleId, style) && m_storage) {
        SharedPtr<IObjectStream> entity;
        SharedPtr<__ISimpleIStream> stream;
        if (m_storage->getObjectOfType(entity, kSym_style, styleId) == 0 && entity && entity->getStream(stream) == 0 &&
            stream) {
            StyleCreator creator(m_book);
            // The creator hands no style back. The second lookup relies on it having put the style
            // into the table, and that also spares later calls the read from storage.
            if (creator.create(stream) == 0) findStyle(styleId, style);
        }
    }
    if (!style) return kResultNoStyle;
    out = style;
    return 0;
}

void BookContent::loadStyles()
{
    // The mutex has to let its holder lock it again: addDefaultStyles calls getStyle, which waits
    // on this same mutex while m_stylesReady is still false.
    ScopedMutexLock lock(&m_stylesLoadMutex);
    if (m_stylesLoaded) return;
    // Set first: the default styles below ask getStyle again.
    m_stylesLoaded = true;
    ObjectStreamVector groups;
    if (m_storage && m_storage->getObjectsByType(groups, kSym_style_group) == 0) {
        StyleCreator creator(m_book);
        for (const SharedPtr<IObjectStream> &group : groups) {
            SharedPtr<__ISimpleIStream> stream;
            if (!group || group->getStream(stream) != 0 || !stream) continue;
            // A group that fails is tried once more from a newly opened stream, since the first
            // attempt may have used up part of the old one. The result of the second attempt is
            // not looked at.
            if (creator.createStyleGroup(stream) != 0) {
                SharedPtr<__ISimpleIStream> again;
                if (group->getStream(again) == 0 && again) creator.createStyleGroup(again);
            }
        }
    }
    // Must follow the groups: a default is added only for an element that has no style yet, so the
    // book's own definitions have to be in the table first.
    addDefaultStyles();
    m_stylesReady = true;
}

void BookContent::addDefaultStyles()
{
    ISymbolTable *symbols = m_book ? m_book->getSymbolTable() : nullptr;
    if (!symbols) return;
    for (const DefaultStyle &d : kDefaultStyles) {
        SymbolID id = symbols->findSymbol(d.element, -1);
        // The symbol is looked up and not added, so an element name that the symbol table does not
        // know gets no default style.
        if (id == 0) continue;
        SharedPtr<__PropertyList> existing;
        // Anything but kResultNoStyle means that the book defines the style itself, and it is left
        // untouched.
        if (getStyle(existing, id) != kResultNoStyle) continue;
        SharedPtr<__PropertyList> style = __PropertyList::create(m_book);
        if (!style) continue;
        style->setProperty(kSym_style_name, PropertyValue::initSymbol(id), true);
        if (d.monospace)
            style->setProperty(kSym_font_family, PropertyValue::makeString(style->getStringTable(), "monospace", -1),
                               true);
        if (d.line) style->setProperty(d.line, PropertyValue::initSymbol(kSym_solid), true);
        // Headings only: the rows without a font size get neither the bold weight nor the margins.
        if (d.fontSize > 0) {
            style->setProperty(kSym_font_size, PropertyValue::fromDouble(d.fontSize, kUnitEm), true);
            style->setProperty(kSym_font_weight, PropertyValue::initSymbol(kSym_bold), true);
            style->setProperty(kSym_margin_top, PropertyValue::fromDouble(d.margin, kUnitEm), true);
            style->setProperty(kSym_margin_bottom, PropertyValue::fromDouble(d.margin, kUnitEm), true);
        }
        addStyle(id, style);
    }
}

// ---- reading orders

int BookContent::addReadingOrder(SymbolID name, const ImmutableString &title, const SectionIdVector &sections)
{
    // The order is built before the lock is taken. Names are not compared, so a second order of
    // the same name is appended as well; running out of memory gives 17.
    try {
        SharedPtr<IReadingOrder> order(new ReadingOrderWrapper(name, title, sections, m_book));
        std::lock_guard<boost::shared_mutex> lock(m_readingOrdersLock);
        m_readingOrders.emplace_back(static_cast<int32_t>(name), order);
    } catch (const std::bad_alloc &) {
        return 17;
    }
    return 0;
}

std::size_t BookContent::readingOrderCount() const
{
    boost::shared_lock<boost::shared_mutex> lock(m_readingOrdersLock);
    return m_readingOrders.size();
}

Vector<std::pair<int32_t, SharedPtr<IReadingOrder>>> BookContent::getReadingOrders() const
{
    // The list is copied while the lock is held, so the caller can walk the result without a lock.
    // The reading orders in it are shared, not copied.
    boost::shared_lock<boost::shared_mutex> lock(m_readingOrdersLock);
    return m_readingOrders;
}

// A single order is the default whatever its name. Among several, the first one named default is
// taken, else the first in the list: [a, default] gives default, and [a, b] gives a.
int BookContent::getDefaultReadingOrder(SharedPtr<IReadingOrder> &out)
{
    {
        boost::shared_lock<boost::shared_mutex> lock(m_readingOrdersLock);
        if (m_readingOrders.size() == 1) {
            out = m_readingOrders.front().second;
            return 0;
        }
        if (m_readingOrders.size() > 1) {
            for (const auto &entry : m_readingOrders) {
                if (entry.first == static_cast<int32_t>(kSym_default)) {
                    out = entry.second;
                    return 0;
                }
            }
            out = m_readingOrders.front().second;
            return 0;
        }
    }
    // None yet: make the empty default one. The list is checked again under the
    // exclusive lock, so two threads that both found none add only one.
    SharedPtr<IReadingOrder> order;
    try {
        // Built before the exclusive lock is taken; if another thread has added an order by then,
        // this one is dropped and the other is returned.
        order = SharedPtr<IReadingOrder>(new ReadingOrderWrapper(kSym_default, ImmutableString(), SectionIdVector(), m_book));
    } catch (const std::bad_alloc &) {
        return 17;
    }
    std::lock_guard<boost::shared_mutex> lock(m_readingOrdersLock);
    if (m_readingOrders.empty()) m_readingOrders.emplace_back(static_cast<int32_t>(kSym_default), order);
    out = m_readingOrders.front().second;
    return 0;
}

// ---- resource paths

void BookContent::loadResourcePaths()
{
    // Reads the path table from the first resource_path entity. Only when that query fails or
    // finds none are the external_resource entities read instead, one path entry at a time.
    ScopedMutexLock lock(&m_resourcePathsLoadMutex);
    if (m_resourcePathsLoaded) return;
    // Set first: a failed load is not tried again. Each complete entry comes back through
    // the book's addResourcePath.
    m_resourcePathsLoaded = true;
    ObjectStreamVector streams;
    ResourcePathCreator creator(m_book);
    if (m_storage && m_storage->getObjectsByType(streams, kSym_resource_path) == 0 && !streams.empty()) {
        SharedPtr<__ISimpleIStream> stream;
        if (streams.front() && streams.front()->getStream(stream) == 0 && stream) creator.parseResourcePathRoot(stream);
    } else if (m_storage) {
        // Drops whatever the first query may have left, so that the list holds just the external
        // resources.
        streams.clear();
        if (m_storage->getObjectsByType(streams, kSym_external_resource) == 0) {
            for (const SharedPtr<IObjectStream> &entry : streams) {
                SharedPtr<__ISimpleIStream> stream;
                if (entry && entry->getStream(stream) == 0 && stream) creator.parseResourcePathEntry(stream);
            }
        }
    }
    // Set last: until then getResourceIdForPath goes through the load mutex, and so does not
    // search a table that is still being filled.
    m_resourcePathsReady = true;
}

// Enters a path under its exact text and, if that has capitals, under its lower-case form too.
// "Images/A.jpg" for resource 7 makes two entries, "Images/A.jpg" and "images/a.jpg", both giving
// 7.
void BookContent::addResourcePath(const char *path, int32_t resourceId)
{
    IStringTable *strings = m_book ? m_book->getStringTable() : nullptr;
    if (!path || !strings) return;
    int32_t pathId = 0;
    strings->getId(pathId, path, -1, true);
    std::string lower = lowerCase(path);
    if (lower == path) {
        std::lock_guard<boost::shared_mutex> lock(m_resourcePathsLock);
        // A path that is already lower case overwrites an existing entry, so it takes precedence
        // over an alias left by a path with capitals.
        m_resourcePaths[pathId] = resourceId;
        return;
    }
    int32_t lowerId = 0;
    strings->getId(lowerId, lower.c_str(), static_cast<int32_t>(lower.size()), true);
    std::lock_guard<boost::shared_mutex> lock(m_resourcePathsLock);
    // emplace keeps an entry that is already there. For a path with capitals the first resource
    // therefore stays, under both forms, and the later one is only logged.
    if (!m_resourcePaths.emplace(pathId, resourceId).second)
        sdkLog(0, __FILE__, __LINE__, "%s:Duplicate entry in the map %s  with id %d\r", kLogWarn, path, pathId);
    if (!m_resourcePaths.emplace(lowerId, resourceId).second)
        sdkLog(0, __FILE__, __LINE__, "%s:Duplicate entry in the map %s with id %d\r", kLogWarn, lower.c_str(), lowerId);
}

int BookContent::getResourceIdForPath(int32_t &out, const char *path)
{
    if (!path) return kResultNotFound;
    // Threads that come during the load wait for it on the load mutex.
    if (!m_resourcePathsReady) loadResourcePaths();
    IStringTable *strings = m_book ? m_book->getStringTable() : nullptr;
    if (!strings) return kResultNotFound;
    int32_t id = 0;
    // With false as the last argument the text is only looked up; an id still 0 afterwards means
    // that the string table does not know it.
    strings->getId(id, path, -1, false);
    // The lower-case form is tried only when the exact text has no id. "IMAGES/A.JPG", unknown as
    // a string, is found this way through the entry "images/a.jpg".
    if (id == 0) {
        std::string lower = lowerCase(path);
        strings->getId(id, lower.c_str(), static_cast<int32_t>(lower.size()), false);
    }
    if (id == 0) return kResultNotFound;
    boost::shared_lock<boost::shared_mutex> lock(m_resourcePathsLock);
    auto found = m_resourcePaths.find(id);
    if (found == m_resourcePaths.end()) return kResultNotFound;
    out = found->second;
    return 0;
}

// ---- symbols and stored ids

int BookContent::findSymbolId(int32_t &out, const char *name)
{
    ISymbolTable *symbols = m_book ? m_book->getSymbolTable() : nullptr;
    // out is written in either case: it becomes 0 when the table, the name or the symbol is
    // missing.
    out = symbols && name ? static_cast<int32_t>(symbols->findSymbol(name, -1)) : 0;
    return out == 0 ? kResultNotFound : 0;
}

int32_t BookContent::addSymbol(const char *name, int32_t length)
{
    ISymbolTable *symbols = m_book ? m_book->getSymbolTable() : nullptr;
    if (!symbols || !name) return 0;
    // A length of 0 or less is passed on as -1, the value this code uses elsewhere for
    // zero-terminated names, so 0 does not mean an empty name.
    return static_cast<int32_t>(symbols->addSymbol(name, length > 0 ? length : -1));
}

// Lists the names of the objects of one type as they stand now: the ids in the database, less
// those of objects marked deleted in memory, plus those registered but not yet stored. This works
// only over storage of type kOvrStorage with a local SQLite database; anything else gives
// kResultNeedsDatabase.
int BookContent::getStoredIdsOfType(SymbolID type, std::vector<std::string> &ids)
{
    if (!m_storage || m_storage->getStorageType() != kOvrStorage) return kResultNeedsDatabase;
    SharedPtr<IDBStorage> db;
    // The cast has no check of its own and depends on the storage type tested above.
    static_cast<OvrStorage *>(m_storage.get())->getDBStorage(db);
    if (!db || db->type() != kLocalSqlLiteDB) return kResultNeedsDatabase;
    ISymbolTable *symbols = m_book ? m_book->getSymbolTable() : nullptr;
    int32_t length = 0;
    const char *typeName = symbols ? symbols->getSymbolName(type, &length) : nullptr;
    if (!typeName || length <= 0) return kResultNotFound;

    SharedPtr<IFragmentProperty> property(
        new NoteFragmentProperty("element_type", std::string(typeName, static_cast<std::size_t>(length))));
    std::vector<std::string> stored;
    int rc = db->getFragmentIdsByProperty(property, stored);
    if (rc != 0) return mapStorageError(rc);
    // Appended to what the caller passed in, and those earlier names take part in the merge below
    // too.
    ids.insert(ids.end(), stored.begin(), stored.end());

    SharedPtr<ObjectManager> manager;
    // m_book cannot be null here, since without a book there would have been no type name. Without
    // an object manager the stored ids are already the answer.
    if (m_book->getObjectManager(manager) != 0 || !manager) return 0;
    // Membership through a hash index, so the walk stays linear in ids and objects.
    std::unordered_map<std::string, std::size_t> index;
    for (std::size_t i = 0; i < ids.size(); ++i) index.emplace(ids[i], i);
    // Deletions are only marked during the walk. Erasing at once would shift the later names and
    // make the positions in index wrong.
    std::vector<bool> removed(ids.size(), false);
    {
        SharedPtr<ObjectManager::ReadView> view = manager->getReadView();
        // With a, b and c stored, b deleted in memory and d new, the walk marks b and appends d;
        // the compaction below then leaves a, c, d.
        for (const auto &entry : view->objects()) {
            const SharedPtr<IUlxObject> &object = entry.second;
            if (!object || object->getObjectType() != type) continue;
            SharedPtr<IUlxId> id;
            if (object->getId(id) != 0 || !id) continue;
            std::string name = id->toString();
            if (name.empty()) continue;
            auto found = index.find(name);
            if (object->isDeleted()) {
                if (found != index.end() && !removed[found->second]) removed[found->second] = true;
            } else if (found == index.end() || removed[found->second]) {
                // The position is taken before the push, so it is that of the new name. ids and
                // removed must grow together, as both are indexed by it.
                index[name] = ids.size();
                ids.push_back(name);
                removed.push_back(false);
            }
        }
    }
    std::size_t kept = 0;
    // No self-move: it may leave the text empty.
    for (std::size_t i = 0; i < ids.size(); ++i) {
        if (removed[i]) continue;
        if (kept != i) ids[kept] = std::move(ids[i]);
        ++kept;
    }
    // Cuts off the tail, whose names were either removed or moved forward.
    ids.resize(kept);
    return 0;
}

// ---- document data

int BookContent::loadDocumentDataOnce()
{
    // Tested once without the lock for speed and again under it, because another thread may have
    // finished the load in between. The outcome of the load goes to m_documentDataLoadResult; the
    // return value here is 0 even when the load failed.
    if (m_documentDataLoaded) return 0;
    ScopedMutexLock lock(&m_documentDataMutex);
    if (m_documentDataLoaded || m_documentDataLoading) return 0;
    // Covers a call that comes back on the same thread during the load: it returns at once instead
    // of starting a second load. This too needs a mutex its holder can lock again.
    m_documentDataLoading = true;
    m_documentDataLoadResult = loadDocumentData();
    // Set after the load, whatever its result: a failed load is not retried.
    m_documentDataLoaded = true;
    return 0;
}

// Both callers in this file hold m_documentDataMutex, which guards m_documentData; a new caller
// must do the same.
int BookContent::loadDocumentData()
{
    if (m_documentData) return 0;
    if (!m_storage) return 1;
    ObjectStreamVector streams;
    int rc = m_storage->getObjectsByType(streams, kSym_document_data);
    if (rc != 0) return rc;
    // A book without stored document data is no error: the result is 0 and m_documentData stays
    // empty, so callers have to test the pointer as well.
    if (streams.empty() || !streams.front()) return 0;
    SharedPtr<__ISimpleIStream> stream;
    if (streams.front()->getStream(stream) != 0 || !stream) return kResultNotFound;
    return DocumentDataCreator(m_book).create(m_documentData, stream);
}

int BookContent::getDocumentData(SharedPtr<IDocumentData> &out)
{
    ScopedMutexLock lock(&m_documentDataMutex);
    int rc = 0;
    if (!m_documentData) {
        rc = loadDocumentData();
        // Whether the load failed or found nothing, the caller gets a new object and 0. The object
        // is kept, so later calls return the same one and do not go back to storage.
        if (!m_documentData) {
            m_documentData.reset(new DocumentData(m_book, true));
            out = m_documentData;
            return 0;
        }
    }
    out = m_documentData;
    return rc;
}

}  // namespace quorsdk
