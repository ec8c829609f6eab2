/*
 * Turns SDK values into Ion through the Ion library's writer and passes the bytes to an SDK output
 * stream. Each write puts out the field name, if there is one, and then the value;
 * writePropertyValue picks the form by type and recurses through property lists, vectors and
 * conditions. The library fills one fixed buffer, which the output handler empties into the
 * stream. A writer must be opened before values are written and closed to finish the output; after
 * a binary close without symbol table the library writer is kept and reused by the next open.
 * Library errors are all reported as kIonWriterFailed.
 */
#include "IonWriter.h"

#include <cstring>
#include <new>

#include "ICondition.h"
#include "PropertyList.h"
#include "SDKLog.h"
#include "StringTable.h"
#include "SymbolTable.h"
#include "WriterCreation.h"
#include "ion_symbol_table.h"

namespace quorsdk {

namespace {

// Answered by the output handler when the stream takes fewer bytes than given.
constexpr iERR kShortWrite = 40;

// An address for empty texts: writeIonString refuses a null pointer, so a length of 0 still needs
// something to point at.
BYTE g_emptyText[1] = {0};

int ionResult(iERR err)
{
    return err == IERR_OK ? 0 : kIonWriterFailed;
}

// Ties the float and the integer type of one unit to the symbol written for it. Pixels have no
// row, since px is what writeMeasure falls back to.
struct UnitSymbol {
    uint32_t floatType;
    uint32_t intType;
    SymbolID unit;
};

const UnitSymbol kUnitSymbols[] = {
    {kFloatPoint, kIntPoint, kSym_pt},          {kFloatPercent, kIntPercent, kSym_percent},
    {kFloatEm, kIntEm, kSym_em},                {kFloatEx, kIntEx, kSym_ex},
    {kFloatLh, kIntLh, kSym_lh},                {kFloatGridlines, kIntGridlines, kSym_gridlines},
    {kFloatRem, kIntRem, kSym_rem},             {kFloatCh, kIntCh, kSym_ch},
    {kFloatVw, kIntVw, kSym_vw},                {kFloatVh, kIntVh, kSym_vh},
    {kFloatVMin, kIntVMin, kSym_vmin},          {kFloatVMax, kIntVMax, kSym_vmax},
};

}  // namespace

IIonWriter::~IIonWriter() {}

// Only stores its arguments; the library writer is made by open. The options are copied, the two
// tables are plain pointers that must outlive this object.
IonWriter::IonWriter(ION_SYMBOL_TABLE *symbolTable, IStringTable *stringTable, const ION_WRITER_OPTIONS &options)
    : m_writer(nullptr), m_options(options), m_symbolTable(symbolTable), m_stringTable(stringTable)
{
    m_output.stream = nullptr;
}

IonWriter::~IonWriter()
{
    // A kept writer's section is handed out: closing it writes nothing.
    if (m_kept) ion_writer_close(m_kept);
    // Derived parts are already destroyed here, so this is the plain close and anything a derived
    // close adds is not written. It clears m_writer unless finishing failed, which is the case
    // handled next.
    if (m_writer) IonWriter::close();
    if (m_writer) {
        // The output could not be finished (a container left open, a failed write): the Ion
        // writer is freed all the same.
        ion_writer_detach_symbol_table(m_writer);
        ion_writer_close(m_writer);
        m_writer = nullptr;
    }
}

// ---- opening and closing

iERR IonWriter::outputHandler(ION_USER_STREAM *user)
{
    auto *state = static_cast<OutputState *>(user->handler_state);
    if (!state) return kShortWrite;
    iERR result = IERR_OK;
    BYTE *start = state->buffer;
    // The first call can come with no position set, and then there is nothing to write and the
    // buffer is merely handed over. With the position 100 bytes in, 100 bytes go to the stream.
    if (user->curr && user->curr > start && user->curr <= start + kOutputBufferSize) {
        int length = static_cast<int>(user->curr - start);
        // A missing stream counts as taking 0 bytes, so output after the stream was let go is an
        // error and not lost silently.
        int written = state->stream ? state->stream->write(start, length) : 0;
        if (written != length) result = kShortWrite;
    }
    // The whole buffer is offered again even after a short write; the error is carried by the
    // result alone.
    user->curr = start;
    user->limit = start + kOutputBufferSize;
    return result;
}

int IonWriter::open(const SharedPtr<__ISimpleOStream> &stream)
{
    if (m_writer || !stream) return kIonWriterFailed;
    // The shared pointer keeps the stream alive, while the handler uses the raw pointer beside it.
    // Both must change together.
    m_stream = stream;
    m_output.stream = stream.get();
    if (m_kept) {
        // Finished like a new writer's end: the next value begins a section of its own.
        m_writer = m_kept;
        m_kept = nullptr;
        // closeWithoutSymbolTable detached the table, so it has to be set again for each reuse. If
        // that fails, the library writer stays in m_writer, where the destructor frees it.
        if (!m_symbolTable || ion_writer_set_symbol_table(m_writer, m_symbolTable) != IERR_OK) return kIonWriterFailed;
        return 0;
    }
    ION_WRITER *writer = nullptr;
    // The library keeps the address of m_output for its callbacks, so this object must stay where
    // it is while a library writer exists. The class is not copyable for the same reason.
    if (ion_writer_open_stream(&writer, &IonWriter::outputHandler, &m_output, &m_options) != IERR_OK || !writer)
        return kIonWriterFailed;
    m_writer = writer;
    if (!m_symbolTable || ion_writer_set_symbol_table(m_writer, m_symbolTable) != IERR_OK) return kIonWriterFailed;
    return 0;
}

// The pending section is emitted (with the caller's table) before the table is detached:
// detached first, the values would go out without the table that gives their symbols.
int IonWriter::close()
{
    if (!m_writer) return kIonWriterFailed;
    // On failure m_writer is left set, which lets the destructor see that the library writer still
    // has to be freed.
    if (ion_writer_finish(m_writer, nullptr) != IERR_OK) return kIonWriterFailed;
    ion_writer_detach_symbol_table(m_writer);
    iERR err = ion_writer_close(m_writer);
    m_writer = nullptr;
    return ionResult(err);
}

// The symbol ids in the pending values are already given; detaching first only leaves the
// table out of the section.
int IonWriter::closeWithoutSymbolTable()
{
    if (!m_writer) return kIonWriterFailed;
    // Text output has no separate table to leave out in this way, and only binary writers are
    // kept.
    if (!m_options.output_as_binary) return close();
    ion_writer_detach_symbol_table(m_writer);
    if (ion_writer_finish(m_writer, nullptr) != IERR_OK) return kIonWriterFailed;
    ION_WRITER *finished = m_writer;
    // From here the writer counts as closed, whatever the flush gives, so a new open is possible.
    m_writer = nullptr;
    // Every byte goes to this stream now; the writer is let go of it.
    iERR err = ion_writer_flush(finished);
    // The kept writer still points at m_output. With the stream cleared, a stray callback before
    // the next open fails instead of reaching the finished stream.
    m_output.stream = nullptr;
    m_stream.reset();
    // A writer made with an encoding table of its own starts each section from it: not kept.
    if (err != IERR_OK || m_options.encoding_psymbol_table) {
        // The writer is closed in either case; the flush error wins, and the result of closing
        // matters only when the flush went well.
        iERR closed = ion_writer_close(finished);
        return ionResult(err != IERR_OK ? err : closed);
    }
    m_kept = finished;
    return 0;
}

// ---- names and annotations

bool IonWriter::symbolText(SymbolID id, ION_STRING *out)
{
    return ionSymbolText(m_symbolTable, id, out);
}

namespace {

// Ids beyond this are always written by their text.
constexpr SymbolID kDirectIdLimit = 1 << 20;
// The system symbols ($ion_1_0 among them) keep the text path.
constexpr SymbolID kLastSystemId = 9;

}  // namespace

// Decides between the fast path by id and the path by text, and remembers the answer per id. False
// is a correct answer for any id, since the text path gives the same output, so every doubtful
// case ends there.
bool IonWriter::writesIdDirectly(SymbolID id)
{
    if (!m_options.output_as_binary || id <= kLastSystemId || id >= kDirectIdLimit || !m_symbolTable) return false;
    const std::size_t slot = static_cast<std::size_t>(id);
    // Slot value 0 means undecided and goes on to the lookup below.
    if (slot < m_directIds.size() && m_directIds[slot] != 0) return m_directIds[slot] == 1;
    ION_STRING text;
    if (!symbolText(id, &text)) return false;  // not known: the id may be given a text later
    // A text "$<digits>" would be looked up as the id it names: kept on the text path.
    SID found = 0;
    // An id whose text is found under another id must go by text, because the library would
    // resolve that text to the other id.
    const bool direct = text.length > 0 && text.value[0] != '$' &&
                        ion_symbol_table_find_by_name(m_symbolTable, &text, &found) == IERR_OK && found == id;
    try {
        // Grows a little past the id to save repeated resizing: the first use of id 300 makes 364
        // slots. The id limit above keeps the table near one megabyte at most.
        if (slot >= m_directIds.size()) m_directIds.resize(slot + 64, 0);
        m_directIds[slot] = direct ? 1 : 2;
    } catch (const std::bad_alloc &) {
        // Without memory for the answer the text path still works; nothing is recorded, so the
        // next call tries again.
        return false;
    }
    return direct;
}

int IonWriter::addAnnotation(ION_STRING *annotation)
{
    if (!m_writer || !annotation || !annotation->value) return kIonWriterFailed;
    iERR err = ion_writer_add_annotation(m_writer, annotation);
    if (err == IERR_INVALID_STATE && m_symbolTable) {
        // Annotations given by id are pending: this one joins them by its id.
        SID found = 0;
        // Same rule as in writesIdDirectly: a text starting with $ could name an id. If no direct
        // id is found, the library's first error stands and 20 is returned.
        if (annotation->length > 0 && annotation->value[0] != '$' &&
            ion_symbol_table_find_by_name(m_symbolTable, annotation, &found) == IERR_OK && found > 0 &&
            writesIdDirectly(found))
            err = ion_writer_add_annotation_sid(m_writer, found);
    }
    return ionResult(err);
}

int IonWriter::addAnnotationSymbol(SymbolID id)
{
    ION_STRING text;
    // The text is fetched even when the id could be written directly, so an id without text is
    // refused and the fallback has its text ready.
    if (!m_writer || !symbolText(id, &text)) return kIonWriterFailed;
    // Annotations given by text pending before it: it joins them by its text.
    if (writesIdDirectly(id) && ion_writer_add_annotation_sid(m_writer, id) == IERR_OK) return 0;
    return ionResult(ion_writer_add_annotation(m_writer, &text));
}

int IonWriter::writeFieldName(ION_STRING *name)
{
    if (!m_writer || !name || !name->value) return kIonWriterFailed;
    return ionResult(ion_writer_write_field_name(m_writer, name));
}

int IonWriter::writeFieldSid(SymbolID field)
{
    // No field name is wanted, as for list elements. This succeeds even on a closed writer, so
    // callers check m_writer themselves.
    if (field == 0) return 0;
    if (!m_writer) return kIonWriterFailed;
    if (writesIdDirectly(field)) return ionResult(ion_writer_write_field_sid(m_writer, field));
    ION_STRING text;
    if (!symbolText(field, &text)) return kIonWriterFailed;
    return ionResult(ion_writer_write_field_name(m_writer, &text));
}

// ---- containers

int IonWriter::startContainer(SymbolID field, ION_TYPE type)
{
    if (!m_writer) return kIonWriterFailed;
    // The library holds the name for the next value, so it must come directly before the container
    // it belongs to.
    writeFieldSid(field);
    return ionResult(ion_writer_start_container(m_writer, type));
}

int IonWriter::finishContainer()
{
    if (!m_writer) return kIonWriterFailed;
    return ionResult(ion_writer_finish_container(m_writer));
}

// ---- scalars

int IonWriter::writeFloat(SymbolID field, float value)
{
    if (!m_writer) return kIonWriterFailed;
    writeFieldSid(field);
    // Widening to double is exact, so the float nearest to 0.1 goes out as about
    // 0.100000001490116, not as 0.1.
    return ionResult(ion_writer_write_double(m_writer, static_cast<double>(value)));
}

int IonWriter::writeInt(SymbolID field, int32_t value)
{
    if (!m_writer) return kIonWriterFailed;
    writeFieldSid(field);
    return ionResult(ion_writer_write_int(m_writer, value));
}

int IonWriter::writeBool(SymbolID field, bool value)
{
    if (!m_writer) return kIonWriterFailed;
    writeFieldSid(field);
    return ionResult(ion_writer_write_bool(m_writer, value ? TRUE : FALSE));
}

int IonWriter::writeString(SymbolID field, const char *text, int32_t length)
{
    return writeText(field, text, length, false);
}

int IonWriter::writeText(SymbolID field, const char *text, int32_t length, bool asSymbol)
{
    // Tested before the writer and before the field name: a null text leaves no name behind and
    // gives 0 even when nothing is open.
    if (!text) return 0;
    if (!m_writer) return kIonWriterFailed;
    writeFieldSid(field);
    ION_STRING value;
    // A negative length is treated like 0. The cast below drops const only because ION_STRING
    // holds a pointer to non-const bytes.
    value.length = length > 0 ? length : 0;
    value.value = length > 0 ? reinterpret_cast<BYTE *>(const_cast<char *>(text)) : g_emptyText;
    return writeIonString(&value, asSymbol);
}

int IonWriter::writeIonString(ION_STRING *text, bool asSymbol)
{
    if (!m_writer || !text || !text->value) return kIonWriterFailed;
    return ionResult(asSymbol ? ion_writer_write_symbol(m_writer, text) : ion_writer_write_string(m_writer, text));
}

int IonWriter::writeSymbol(SymbolID field, SymbolID symbol)
{
    if (!m_writer) return kIonWriterFailed;
    if (writesIdDirectly(symbol)) {
        writeFieldSid(field);
        return ionResult(ion_writer_write_symbol_sid(m_writer, symbol));
    }
    ION_STRING text;
    // The text is looked up before the field name is written. The other way round, a symbol
    // without text would leave a name pending that the next value would take.
    if (!symbolText(symbol, &text)) return kIonWriterFailed;
    writeFieldSid(field);
    return ionResult(ion_writer_write_symbol(m_writer, &text));
}

int IonWriter::writeBlob(SymbolID field, const void *bytes, int32_t length)
{
    // Null bytes are accepted only with a length of 0, which writes an empty blob.
    if (!m_writer || length < 0 || (!bytes && length > 0)) return kIonWriterFailed;
    writeFieldSid(field);
    if (length == 0) {
        // The library writes only non-empty blobs in one call.
        iERR err = ion_writer_start_lob(m_writer, tid_BLOB);
        if (err == IERR_OK) err = ion_writer_finish_lob(m_writer);
        return ionResult(err);
    }
    return ionResult(ion_writer_write_blob(m_writer, static_cast<BYTE *>(const_cast<void *>(bytes)), length));
}

// ---- property values

int IonWriter::writeMeasure(SymbolID field, const PropertyValue &value)
{
    uint32_t type = value.getType();
    SymbolID unit = 0;
    for (const UnitSymbol &entry : kUnitSymbols)
        if (entry.floatType == type || entry.intType == type) unit = entry.unit;
    if (unit == 0) {
        // writePropertyValue sends only unit types here, so this is for other callers and for
        // types missing in the table. The value is still written, with px as its unit.
        sdkLog(0, __FILE__, __LINE__, "%s:Unexpected PropertyValue type: [%d]\r", kLogError, static_cast<int>(type));
        unit = kSym_px;
    }
    int rc = startContainer(field, tid_STRUCT);
    if (rc) return rc;
    // Relies on the numbering of the types: the float types with units end at kFloatVMax and the
    // integer ones lie above it. A float of 1.5 in em becomes {value: 1.5, unit: em}.
    rc = type > kFloatVMax ? writeInt(kSym_value, value.getInt()) : writeFloat(kSym_value, value.getFloat());
    if (rc) return rc;
    rc = writeSymbol(kSym_unit, unit);
    if (rc) return rc;
    return finishContainer();
}

// Chooses the Ion form from the value's type and, for integers, from the field as well. A result
// of 0 does not mean that something was written: unset values, empty collections and unsupported
// types give 0 without output.
int IonWriter::writePropertyValue(SymbolID field, const PropertyValue &value)
{
    uint32_t type = value.getType();
    if (type == kUnset) {
        sdkLog(0, __FILE__, __LINE__, "%s:The property value is unset [type:%d]. skip writing!\r", kLogWarn,
               static_cast<int>(type));
        return 0;
    }
    if (value.isFloatKind()) {
        if (type >= kFloatPoint && type <= kFloatVMax) return writeMeasure(field, value);
        return writeFloat(field, value.getFloat());
    }
    if (type == kBool) return writeBool(field, value.getPayload() != 0);
    if (type == kString) {
        int32_t length = 0;
        // The payload is the string's id in the string table. If the table is missing or has no
        // such text, the null text makes writeString write nothing.
        const char *text = m_stringTable ? m_stringTable->getText(value.getPayload(), &length) : nullptr;
        return writeString(field, text, length);
    }
    if (value.isIntegerKind()) {
        // These three fields store symbols or pairs packed in an integer, so the field is tested
        // before the type. Tested later, they would go out as bare numbers. Other render values
        // continue to the general integer forms.
        if (field == kSym_render) {
            if (value.getInt() == 0) return writeSymbol(field, kSym_block);
            if (value.getInt() == 1) return writeSymbol(field, kSym_inline);
        }
        if (field == kSym_float) return writeSides(field, value);
        if (field == kSym_keep_together) return writeFirstLast(field, value);
        if (type >= kIntPoint && type <= kIntVMax) return writeMeasure(field, value);
        return writeInt(field, value.getInt());
    }
    if (type == kSymbol) return writeSymbol(field, value.getPayload());
    if (type == kPropertyVector) {
        PropertyVector *values = nullptr;
        if (!value.getPropertyVector(&values)) return kIonWriterNoVector;
        return writePropertyVector(field, *values);
    }
    if (type == kPropertyList) return writePropertyList(field, value.getPropertyList(), true);
    if (type == kCondition) return writeCondition(field, value.getCondition());
    if (type == kBlob) {
        int32_t length = 0;
        const unsigned char *bytes = value.getBlobData(&length);
        // A blob without data is written as an empty blob, so the field is still present in the
        // output.
        return writeBlob(field, bytes, bytes ? length : 0);
    }
    // References, timestamps and core lists are not written.
    return 0;
}

int IonWriter::writePropertyList(SymbolID field, const SharedPtr<__PropertyList> &list, bool asStruct)
{
    if (!list) return 0;
    __PropertyList::PropertyMap properties;
    try {
        // Works on a copy of the map, so the loop does not depend on the list staying unchanged
        // while nested values are written.
        properties = list->properties;
    } catch (const std::bad_alloc &) {
        return kIonWriterFailed;
    }
    // An empty list leaves out the field altogether instead of writing an empty struct.
    if (properties.empty()) return 0;
    if (asStruct) {
        if (startContainer(field, tid_STRUCT)) return kIonWriterFailed;
    } else {
        writeFieldSid(field);
    }
    for (const auto &entry : properties) {
        int rc = writePropertyValue(entry.first, entry.second);
        // Stops at the first failure with the struct still open. The output cannot be finished
        // from there, and the destructor covers that case.
        if (rc) return rc;
    }
    if (asStruct && finishContainer()) return kIonWriterFailed;
    return 0;
}

int IonWriter::writePropertyVector(SymbolID field, const PropertyVector &values)
{
    if (values.empty()) return 0;
    if (startContainer(field, tid_LIST)) return kIonWriterFailed;
    for (const PropertyValue &element : values) {
        // Elements have no field name, hence 0. An element that writes nothing, such as an unset
        // one, is skipped, so the list can be shorter than the vector and later elements move up.
        int rc = writePropertyValue(0, element);
        if (rc) return rc;
    }
    return finishContainer() ? kIonWriterFailed : 0;
}

// The field name goes out only with a value: a condition without one leaves nothing behind
// that the next value would pick up.
int IonWriter::writeCondition(SymbolID field, ICondition *condition)
{
    if (!condition) return kIonWriterNoCondition;
    ConditionVector *operands = condition->getOperands();
    if (operands && !operands->empty()) {
        if (startContainer(field, tid_SEXP)) return kIonWriterFailed;
        for (ICondition *operand : *operands) {
            // Operands nest to any depth: x and a condition of y and 1 give (x (y 1)). A null
            // operand returns 1 and breaks off the whole expression.
            int rc = writeCondition(0, operand);
            if (rc) return rc;
        }
        return finishContainer() ? kIonWriterFailed : 0;
    }
    PropertyValue literal = condition->getValue();
    // Returns before writePropertyValue, which would log a warning for an unset value.
    if (literal.isUnset()) return 0;
    return writePropertyValue(field, literal);
}

int IonWriter::writeSides(SymbolID field, const PropertyValue &value)
{
    int32_t sides = value.getInt();
    // A single side is written as a bare symbol, and so is center, whose two bits count as one
    // value. No side writes nothing. Other combinations become a list.
    switch (sides) {
    case 0: return 0;
    case 0x01: return writeSymbol(field, kSym_left);
    case 0x02: return writeSymbol(field, kSym_right);
    case 0x10: return writeSymbol(field, kSym_top);
    case 0x20: return writeSymbol(field, kSym_bottom);
    case 0x44: return writeSymbol(field, kSym_center);
    default: break;
    }
    if (startContainer(field, tid_LIST)) return kIonWriterFailed;
    const struct {
        int32_t bits;
        SymbolID symbol;
    } order[] = {{0x10, kSym_top}, {0x20, kSym_bottom}, {0x01, kSym_left}, {0x02, kSym_right}, {0x44, kSym_center}};
    for (const auto &side : order) {
        // Tests for shared bits, and the output follows the order of the table, not of the bits:
        // 0x11 gives [top, left].
        if (!(sides & side.bits)) continue;
        int rc = writeSymbol(0, side.symbol);
        if (rc) return rc;
    }
    return finishContainer() ? kIonWriterFailed : 0;
}

int IonWriter::writeFirstLast(SymbolID field, const PropertyValue &value)
{
    int32_t pair = value.getInt();
    if (pair == 0) return 0;
    if (startContainer(field, tid_STRUCT)) return kIonWriterFailed;
    int rc = 0;
    // Each half is a count from 1 to 15, and a zero half is left out: 50 is 0x32 and gives {first:
    // 2, last: 3}, while 0x30 gives {last: 3}.
    if (pair & 0x0F) rc = writeInt(kSym_first, pair & 0x0F);
    if (!rc && ((pair >> 4) & 0x0F)) rc = writeInt(kSym_last, (pair >> 4) & 0x0F);
    if (rc) return rc;
    return finishContainer() ? kIonWriterFailed : 0;
}

// ---- creation

int adoptOpenedWriter(SharedPtr<IIonWriter> &out, IonWriter *writer, const SharedPtr<__ISimpleOStream> &stream)
{
    if (!writer) return kIonWriterFailed;
    // Ownership is taken before the stream is opened, so if open fails, the writer is deleted when
    // this pointer goes out of scope.
    SharedPtr<IIonWriter> held;
    try {
        held = SharedPtr<IIonWriter>(writer);
    } catch (const std::bad_alloc &) {
        return kIonWriterFailed;
    }
    int rc = writer->open(stream);
    if (rc) return rc;
    // Assigned only after a successful open, so the caller's pointer keeps its old value on
    // failure.
    out = held;
    return 0;
}

int createIonWriter(SharedPtr<IIonWriter> &out, ION_SYMBOL_TABLE *symbolTable, IStringTable *stringTable,
                    const SharedPtr<__ISimpleOStream> &stream, ION_WRITER_OPTIONS options)
{
    IonWriter *writer = new IonWriter(symbolTable, stringTable, options);
    return adoptOpenedWriter(out, writer, stream);
}

}  // namespace quorsdk
