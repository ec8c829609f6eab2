/*
 * Extends the plain Ion writer so that chosen containers carry a stable id field. Annotations come
 * first and set the state that later calls read: the depths that need ids, the latest annotation,
 * and whether a numeric id is wanted too. Opening a container pushes an entry on two parallel
 * stacks, symbol fields written inside it may supply its name or id, and finishing it generates a
 * random id if one is still owed. The names and ids gathered on the way go out as a trailer struct
 * just before the base writer closes.
 */
#include "QuorCanonicalIonWriter.h"

#include <b64/decode.h>

#include <charconv>
#include <cstring>
#include <mutex>

#include "RandomUuid.h"
#include "WriterCreation.h"
#include "ion_symbol_table.h"

namespace quorsdk {

namespace {

// 22 characters of 6 bits carry 132 bits: the 16 bytes of a UUID with 4 bits left over.
constexpr int kCompactIdLength = 22;
constexpr int kNotCompactId = 19;

// The result points at the caller's characters without copying them, so text must be
// NUL-terminated and must outlive the ION_STRING.
ION_STRING literal(const char *text)
{
    ION_STRING s;
    s.length = static_cast<SIZE>(std::strlen(text));
    s.value = reinterpret_cast<BYTE *>(const_cast<char *>(text));
    return s;
}

// Entities whose annotation makes the containers opened at this depth need an id.
bool isEntityAnnotation(SymbolID id)
{
    switch (id) {
    case kSym_external_resource:
    case kSym_storyline:
    case kSym_section:
    case kSym_nav_container:
    case kSym_nav_unit:
    case kSym_book_metadata:
    case kSym_structure:
        return true;
    default:
        return false;
    }
}

// Lists whose elements need ids.
bool hasIdentifiedElements(SymbolID field, SymbolID lastAnnotation)
{
    switch (field) {
    case kSym_style_events:
    case kSym_reading_orders:
    case kSym_shape_list:
    case kSym_categorised_metadata:
    case kSym_clip_path_list:
        return true;
    case kSym_metadata:
        return lastAnnotation != kSym_auxiliary_data;
    default:
        return false;
    }
}

// Entity annotation and the name field that names it.
bool isEntityName(SymbolID annotation, SymbolID field)
{
    return (annotation == kSym_nav_container && field == kSym_nav_container_name) ||
           (annotation == kSym_section && field == kSym_section_name) ||
           (annotation == kSym_storyline && field == kSym_story_name) ||
           (annotation == kSym_external_resource && field == kSym_resource_name);
}

bool isCompactIdCharacter(unsigned char c)
{
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '_' ||
           c == '+' || c == '/';
}

}  // namespace

QuorCanonicalIonWriter::QuorCanonicalIonWriter(ION_SYMBOL_TABLE *symbolTable, IStringTable *stringTable,
                                               const ION_WRITER_OPTIONS &options)
    : IonWriter(symbolTable, stringTable, options), m_writeId(false), m_lastAnnotation(0)
{
}

QuorCanonicalIonWriter::~QuorCanonicalIonWriter() {}

int QuorCanonicalIonWriter::addAnnotationSymbol(SymbolID id)
{
    // A pending request for the numeric id lasts only until the next annotation, so a storyline
    // annotation followed by a different, non-structure one no longer asks for it.
    m_writeId = false;
    if (isEntityAnnotation(id)) {
        m_idDepths.insert(depth());
        if (id == kSym_structure || id == kSym_storyline) m_writeId = true;
    }
    m_lastAnnotation = id;
    // These two annotations update the state above but are not written to the output; the caller
    // still gets success.
    if (id == kSym_structure || id == kSym_nav_unit) return 0;
    return IonWriter::addAnnotationSymbol(id);
}

int QuorCanonicalIonWriter::startContainer(SymbolID field, ION_TYPE type)
{
    // True means nothing is owed at finish, either because this depth needs no id or, later,
    // because writeStableId has written one. The depth is read before the base call opens the
    // container.
    m_hasId.push_back(m_idDepths.count(depth()) == 0);
    if (type == tid_LIST && hasIdentifiedElements(field, m_lastAnnotation)) m_idDepths.insert(depth());
    m_nameStack.push_back(0);
    int rc = IonWriter::startContainer(field, type);
    // Both stacks must match the open containers, so a failed open takes its two entries back.
    if (rc) {
        m_hasId.pop_back();
        m_nameStack.pop_back();
    }
    return rc;
}

int QuorCanonicalIonWriter::finishContainer()
{
    // The id is a field of the container being finished, so it has to be written before the base
    // class closes it. An error here returns early, with the container still open and its stack
    // entries in place.
    if (!m_hasId.empty() && !m_hasId.back()) {
        SymbolID generated = 0;
        {
            std::unique_lock<boost::shared_mutex> lock(m_lock);
            unsigned char uuid[16];
            char text[37];
            generateRandomUuid(uuid);
            formatUuid(uuid, text);
            if (addSymbolText(text, &generated)) return kIonWriterFailed;
        }
        // The generated text is 36 characters long, so writeStableId does not take it for a
        // compact id and writes it as it stands.
        int rc = writeStableId(generated);
        if (rc) return rc;
    }
    if (!m_hasId.empty()) {
        m_hasId.pop_back();
        m_nameStack.pop_back();
    }
    int d = depth();
    if (d != 0)
        m_idDepths.erase(d + 1);
    else
        m_idDepths.clear();
    return IonWriter::finishContainer();
}

// Decides by field and latest annotation. That annotation is not reset when containers open or
// close, so an entity's name field is recognised only if no other annotation was added after the
// entity's own.
int QuorCanonicalIonWriter::writeSymbol(SymbolID field, SymbolID symbol)
{
    if (field == kSym_ulx_id && m_lastAnnotation != kSym_auxiliary_data) return writeStableId(symbol);
    if (field == kSym_id) return writeIdField(symbol);
    if (m_lastAnnotation == kSym_document_data && field == kSym_reading_order_name) {
        if (!m_nameStack.empty()) m_nameStack.back() = symbol;
        return IonWriter::writeSymbol(field, symbol);
    }
    if (isEntityName(m_lastAnnotation, field)) {
        // The name must be on the stack before writeStableId runs, since that call reads it to
        // pair name and id. The name field itself is still written afterwards.
        if (!m_nameStack.empty()) m_nameStack.back() = symbol;
        int rc = writeStableId(symbol);
        if (rc) return rc;
    }
    return IonWriter::writeSymbol(field, symbol);
}

// The container's stable id under "mulx_id" (its long form for a compact id), preceded by
// `id` when an annotation asked for one.
int QuorCanonicalIonWriter::writeStableId(SymbolID symbol)
{
    if (!m_writer) return kIonWriterFailed;
    if (m_writeId) {
        // Cleared before writing, so one annotation yields at most one numeric id.
        m_writeId = false;
        int rc = writeIdField(symbol);
        if (rc) return rc;
    }
    SymbolID stable = symbol;
    SymbolID converted = 0;
    // Any failure to convert, including a failed symbol insertion, falls back to the symbol as
    // given.
    if (convertCompactId(symbol, &converted) == 0) stable = converted;
    ION_STRING text;
    if (!symbolText(stable, &text)) return kIonWriterFailed;
    ION_STRING name = literal("mulx_id");
    if (writeFieldName(&name)) return kIonWriterFailed;
    // From here finishContainer will not generate an id for this container.
    if (!m_hasId.empty()) m_hasId.back() = true;
    // Zero means no name was recorded. The map is keyed by stable id, so a second name for the
    // same id replaces the first.
    if (!m_nameStack.empty() && m_nameStack.back() != 0) m_nameMap[stable] = m_nameStack.back();
    return writeIonString(&text, true);
}

// Writes the symbol's number, not its text, and remembers it for the trailer's position map.
int QuorCanonicalIonWriter::writeIdField(SymbolID symbol)
{
    m_idSet.insert(symbol);
    return IonWriter::writeInt(kSym_id, symbol);
}

int QuorCanonicalIonWriter::addSymbolText(const char *text, SymbolID *out)
{
    ION_STRING s = literal(text);
    SID sid = 0;
    if (!m_symbolTable || ion_symbol_table_add_symbol(m_symbolTable, &s, &sid) != IERR_OK || sid <= 0)
        return kIonWriterFailed;
    *out = sid;
    return 0;
}

// Turns a 22-character base64 id into UUID text and registers that as a symbol. Nonzero means out
// was not set.
int QuorCanonicalIonWriter::convertCompactId(SymbolID id, SymbolID *out)
{
    ION_STRING text;
    if (!out || !symbolText(id, &text) || text.length != kCompactIdLength) return kNotCompactId;
    char code[kCompactIdLength + 2];
    for (int i = 0; i < kCompactIdLength; ++i) {
        unsigned char c = text.value[i];
        if (!isCompactIdCharacter(c)) return kNotCompactId;
        // Both spellings are accepted: '-' and '/' decode to 63, '_' and '+' to 62.
        code[i] = c == '-' ? '/' : c == '_' ? '+' : static_cast<char>(c);
    }
    // Two pad characters bring the length to 24, a whole number of 4-character base64 groups.
    code[kCompactIdLength] = '=';
    code[kCompactIdLength + 1] = '=';
    char bytes[sizeof code];
    base64::base64_decodestate state;
    base64::base64_init_decodestate(&state);
    int count = base64::base64_decode_block(code, static_cast<int>(sizeof code), bytes, &state);
    if (count != 16) return kNotCompactId;
    char uuid[37];
    formatUuid(reinterpret_cast<unsigned char *>(bytes), uuid);
    return addSymbolText(uuid, out);
}

// Errors here are not reported: the close goes on as for the plain writer.
void QuorCanonicalIonWriter::writeTrailer()
{
    if (!m_writer) return;
    ION_STRING annotation = literal("mulx_editing_data");
    ION_STRING nameMap = literal("name_mulx_id_map");
    ION_STRING positionMap = literal("position_id_mulx_id_map");
    ION_STRING lastId = literal("last_element_id");

    ion_writer_add_annotation(m_writer, &annotation);
    ion_writer_start_container(m_writer, tid_STRUCT);

    ion_writer_write_field_name(m_writer, &nameMap);
    ion_writer_start_container(m_writer, tid_STRUCT);
    // The pairs are turned round here: the name becomes the field and the stable id its value.
    // Entries whose text cannot be found are left out.
    for (const auto &entry : m_nameMap) {
        ION_STRING name;
        ION_STRING stable;
        if (!symbolText(entry.second, &name) || !symbolText(entry.first, &stable)) continue;
        ion_writer_write_field_name(m_writer, &name);
        ion_writer_write_symbol(m_writer, &stable);
    }
    ion_writer_finish_container(m_writer);

    ion_writer_write_field_name(m_writer, &positionMap);
    ion_writer_start_container(m_writer, tid_STRUCT);
    for (SymbolID id : m_idSet) {
        SymbolID stable = id;
        SymbolID converted = 0;
        if (convertCompactId(id, &converted) == 0) stable = converted;
        ION_STRING value;
        if (!symbolText(stable, &value)) continue;
        char digits[16];
        // The field name is the id in decimal, so 854 becomes "854" with length 3. to_chars adds
        // no terminator, hence the length taken from end.ptr.
        std::to_chars_result end = std::to_chars(digits, digits + sizeof digits, id);
        ION_STRING name;
        name.length = static_cast<SIZE>(end.ptr - digits);
        name.value = reinterpret_cast<BYTE *>(digits);
        ion_writer_write_field_name(m_writer, &name);
        ion_writer_write_symbol(m_writer, &value);
    }
    ion_writer_finish_container(m_writer);

    if (!m_idSet.empty()) {
        ion_writer_write_field_name(m_writer, &lastId);
        // rbegin() relies on the set being ordered; the field is omitted when no numeric id was
        // written.
        ion_writer_write_int(m_writer, *m_idSet.rbegin());
    }
    ion_writer_finish_container(m_writer);
}

// Call it once the containers are finished, because the trailer starts wherever the writer
// currently stands.
int QuorCanonicalIonWriter::close()
{
    if (!m_writer) return kIonWriterFailed;
    writeTrailer();
    return IonWriter::close();
}

int createQuorCanonicalIonWriter(SharedPtr<IIonWriter> &out, ION_SYMBOL_TABLE *symbolTable,
                                 IStringTable *stringTable, const SharedPtr<__ISimpleOStream> &stream,
                                 ION_WRITER_OPTIONS options)
{
    QuorCanonicalIonWriter *writer = new QuorCanonicalIonWriter(symbolTable, stringTable, options);
    // Ownership passes on here, even on failure, so writer must not be deleted afterwards.
    return adoptOpenedWriter(out, writer, stream);
}

}  // namespace quorsdk
