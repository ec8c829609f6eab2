// Symbol tables: definition, import, lookup in both directions, cloning.
#include <algorithm>
#include <atomic>
#include <charconv>
#include <climits>
#include <cstring>
#include <map>
#include <mutex>
#include <string>

#include "ion_alloc_internal.h"
#include "ion_catalog.h"
#include "ion_errors_internal.h"
#include "ion_helpers.h"
#include "ion_reader_impl.h"
#include "ion_symbol_table_impl.h"

namespace {

// Indexed by id minus one: make_system_once defines kSystemTexts[sid - 1] under sid, so the order
// of the entries fixes the system ids, and inserting or moving a text renumbers those behind it.
const char *const kSystemTexts[ION_SYS_SYMBOL_MAX_ID] = {
    ION_SYS_STR_ION,     ION_SYS_STR_IVM,     ION_SYS_STR_SYMBOL_TABLE,
    ION_SYS_STR_NAME,    ION_SYS_STR_VERSION, ION_SYS_STR_IMPORTS,
    ION_SYS_STR_SYMBOLS, ION_SYS_STR_MAX_ID,  ION_SYS_STR_SHARED_SYMBOL_TABLE,
};

// Tables up to this max id are searched linearly until locked.
constexpr SID kLinearMaxId = 15;
// Smallest slot count of the by-id array. Slot 0 is never filled, so 15 slots cover ids 1 to 14.
constexpr int32_t kMinLookupSize = 15;
// The by-id array never grows beyond this many slots per symbol held (plus a base),
// so a huge declared max id or a stray large id cannot demand gigabytes.
constexpr int64_t kByIdBase = 4096;
// With 10 symbols held the limit is 4096 + 4 * 10 = 4136 slots, so id 4135 still gets a slot,
// while id 4136 is only counted in sparse_count and found by walking the symbols.
constexpr int64_t kByIdPerSymbol = 4;

// The system table lives in a static block that is never freed.
constexpr size_t kSystemBlockSize = 2048;
alignas(ION_ALLOC_ALIGNMENT) BYTE g_system_block[kSystemBlockSize];
std::once_flag g_system_once;
// Stays null until the table is complete and locked. The release store in make_system_once pairs
// with the acquire loads, so a thread that sees the pointer also sees the finished table.
std::atomic<ION_SYMBOL_TABLE *> g_system_table{nullptr};
// Written only inside the call_once and read after it has returned, so it needs no atomic of its
// own.
iERR g_system_error = IERR_OK;
// Serialises the only allocations made in the system table's owner after creation.
std::mutex g_system_owner_mutex;

// Made-up "$<id>" texts of locked (shareable) tables, kept for the life of the process.
struct MadeUpTexts {
    std::mutex mutex;
    // Callers keep pointers into these strings. Map nodes do not move on insertion, so entries may
    // be added, but none may be changed or erased.
    std::map<SID, std::string> texts;
};

MadeUpTexts &made_up_texts()
{
    static MadeUpTexts *store = new MadeUpTexts;   // never destroyed: texts outlive exit handlers
    return *store;
}

// by_id stands for both structures: by_name may be used only while by_id is set, and drop_lookup
// clears the two together.
bool has_lookup(const ION_SYMBOL_TABLE *t) { return t->by_id != nullptr; }

bool text_is_empty(const ION_STRING *s) { return !s || !s->value || s->length <= 0; }

// No text at all; an empty text ('') is a text and may name a symbol.
bool text_is_missing(const ION_STRING *s) { return !s || !s->value || s->length < 0; }

// Hashes the text alone, so a key needs no id. The arithmetic wraps as unsigned, and the mask
// keeps 24 bits so that the int is never negative: "ab" gives 97 * 65599 + 98 = 6363201.
int hash_symbol(void *key, void *)
{
    const ION_STRING *s = &((ION_SYMBOL *)key)->value;
    uint32_t h = 0;
    for (int32_t i = 0; i < s->length; i++) h = h * 65599u + s->value[i];
    return (int)(h & 0xFFFFFFu);
}

// Tells equal (0) from different (1) only and gives no order, so it cannot serve for sorting. It
// must agree with hash_symbol: equal texts have equal hashes.
int compare_symbols(void *a, void *b, void *)
{
    return ion_string_equals(&((ION_SYMBOL *)a)->value, &((ION_SYMBOL *)b)->value) ? 0 : 1;
}

// Grows with the symbol count, so an id refused a slot now may get one once more symbols are held.
int64_t by_id_limit(const ION_SYMBOL_TABLE *t)
{
    return kByIdBase + kByIdPerSymbol * (int64_t)t->symbols._count;
}

ION_SYMBOL *find_text_linear(ION_SYMBOL_TABLE *t, ION_STRING *text)
{
    ION_COLLECTION_FOR_EACH(&t->symbols, node) {
        auto *sym = (ION_SYMBOL *)ION_COLLECTION_NODE_DATA(node);
        if (ion_string_equals(&sym->value, text)) return sym;
    }
    return nullptr;
}

// Returns the earliest definition of the id, the same answer the by-id array gives when an id was
// defined twice.
ION_SYMBOL *find_sid_linear(ION_SYMBOL_TABLE *t, SID sid)
{
    ION_COLLECTION_FOR_EACH(&t->symbols, node) {
        auto *sym = (ION_SYMBOL *)ION_COLLECTION_NODE_DATA(node);
        if (sym->sid == sid) return sym;
    }
    return nullptr;
}

// Returns the table to linear search by forgetting the structures. Nothing is freed here, as their
// memory was allocated in the table's owner.
void drop_lookup(ION_SYMBOL_TABLE *t)
{
    t->by_id = nullptr;
    t->by_id_max = 0;
    t->sparse_count = 0;
    std::memset(&t->by_name, 0, sizeof(t->by_name));
}

// Enters a record into the built lookup structures.
iERR enter_symbol(ION_SYMBOL_TABLE *t, ION_SYMBOL *sym)
{
    // Indexed by text first, because this step can refuse a repeated text. Failing here leaves the
    // array and the sparse count untouched.
    ION_CHECK(ion_index_add(&t->by_name, sym, sym));
    SID sid = sym->sid;
    // A record without an id can be found by its text but takes no slot.
    if (sid <= 0) return IERR_OK;
    if (sid > t->by_id_max) {
        int64_t need = (int64_t)sid + 1;
        if (need > by_id_limit(t)) {
            // The symbol is already in by_name; the count tells the search by id that an empty
            // slot or an id past the array does not yet mean unknown.
            t->sparse_count++;
            return IERR_OK;
        }
        // At least doubles the slots, so ids arriving in sequence do not resize the array each
        // time. With by_id_max 14, id 15 needs 16 slots and gets max(30, 15, 16) = 30, making
        // by_id_max 29.
        int64_t count = std::max<int64_t>({2 * (int64_t)t->by_id_max + 2, kMinLookupSize, need});
        void *array = t->by_id;
        iERR err = ion_index_resize_array(&array, t->by_id_max + 1, (int32_t)count,
                                          (int32_t)sizeof(ION_SYMBOL *), TRUE, t->owner);
        if (err) {
            // Takes the text out of the index again, since append_symbol is about to remove the
            // record and the index must not keep a pointer to it.
            ion_index_remove(&t->by_name, sym, nullptr);
            return ion_fail(err);
        }
        t->by_id = (ION_SYMBOL **)array;
        t->by_id_max = (SID)(count - 1);
    }
    if (!t->by_id[sid]) t->by_id[sid] = sym;   // the first definition of an id answers for it
    return IERR_OK;
}

// Builds the lookup of a large table on first use; a failed build leaves linear search.
void ensure_lookup(ION_SYMBOL_TABLE *t)
{
    // A locked table is left as it is, so that looking something up never modifies it;
    // ion_symbol_table_lock has built its lookup beforehand. Small tables stay linear, as max_id
    // 15 does not pass the test and 16 does.
    if (!has_lookup(t) && !t->is_locked && t->max_id > kLinearMaxId)
        (void)ion_symbol_table_build_lookup(t);
}

ION_SYMBOL *find_text(ION_SYMBOL_TABLE *t, ION_STRING *text)
{
    ensure_lookup(t);
    if (has_lookup(t)) {
        // A temporary record carrying only the text is enough as a key, because hash_symbol and
        // compare_symbols read nothing but value.
        ION_SYMBOL key{};
        key.value = *text;
        return (ION_SYMBOL *)ion_index_find(&t->by_name, &key);
    }
    return find_text_linear(t, text);
}

// "$<digits>" as an id; 0 for anything else or a number beyond the id range.
SID parse_dollar_id(const ION_STRING *text)
{
    // Folds the -1 for "not an id" and the id of "$0" into 0, so that callers have one value
    // meaning no usable id.
    SID sid = ion_symbol_table_sid_of_id_text(text);
    return sid > 0 ? sid : 0;
}

// Writes no terminating zero; the returned length is the only end mark. The longest text for a
// positive id is "$2147483647", 11 bytes, which fits the caller's 16.
SIZE format_made_up(SID sid, char *buf, size_t size)
{
    buf[0] = '$';
    auto res = std::to_chars(buf + 1, buf + size, sid);
    return (SIZE)(res.ptr - buf);
}

iERR made_up_text(ION_SYMBOL_TABLE *t, SID sid, hOWNER owner, ION_STRING *p_name)
{
    char buf[16];
    SIZE len = format_made_up(sid, buf, sizeof buf);
    // A locked table may be in use by several threads, so without an explicit owner the text goes
    // to the mutex-guarded store instead of being allocated in the table's owner. Each id is
    // stored once, and repeated requests return the same bytes.
    if (!owner && t->is_locked) {
        MadeUpTexts &store = made_up_texts();
        std::lock_guard<std::mutex> lock(store.mutex);
        auto it = store.texts.find(sid);
        if (it == store.texts.end()) it = store.texts.emplace(sid, std::string(buf, (size_t)len)).first;
        p_name->value = (BYTE *)it->second.data();
        p_name->length = len;
        return IERR_OK;
    }
    // An unlocked table pays for the text from its own owner, where each request allocates a new
    // copy that lasts as long as that owner.
    if (!owner) owner = t->owner;
    BYTE *bytes = (BYTE *)ion_allocation_alloc_with_owner(owner, len);
    if (!bytes) return ion_fail(IERR_NO_MEMORY);
    std::memcpy(bytes, buf, (size_t)len);
    p_name->value = bytes;
    p_name->length = len;
    return IERR_OK;
}

// Zeroes a table's record and opens its collections in owner.
iERR init_table(ION_SYMBOL_TABLE *t, hOWNER owner)
{
    std::memset(t, 0, sizeof(*t));
    t->owner = owner;
    ION_CHECK(ion_collection_open(owner, &t->import_list, sizeof(ION_SYMBOL_TABLE_IMPORT)));
    return ion_collection_open(owner, &t->symbols, sizeof(ION_SYMBOL));
}

// Without an owner the table becomes its own: the record is allocated as an owner block, and
// everything it later allocates hangs on it. That is what the owner == t tests look for, here and
// in ion_symbol_table_close.
iERR new_table(ION_SYMBOL_TABLE **p_table, hOWNER owner)
{
    ION_SYMBOL_TABLE *t;
    if (owner) {
        t = (ION_SYMBOL_TABLE *)ion_allocation_alloc_with_owner(owner, sizeof(ION_SYMBOL_TABLE));
    } else {
        t = (ION_SYMBOL_TABLE *)ion_allocation_alloc_owner(sizeof(ION_SYMBOL_TABLE));
        owner = t;
    }
    if (!t) return ion_fail(IERR_NO_MEMORY);
    iERR err = init_table(t, owner);
    if (err) {
        // Only a self-owned table can be released here. In a borrowed owner the memory stays until
        // that owner is freed.
        if (owner == t) ion_free_owner(t);
        return ion_fail(err);
    }
    *p_table = t;
    return IERR_OK;
}

// Runs once under call_once and returns normally even on failure, so a failure is not retried:
// g_system_error keeps the reason and g_system_table stays null for good.
void make_system_once()
{
    auto *block = (ION_ALLOCATION_CHAIN *)g_system_block;
    ion_allocation_init_block(block, kSystemBlockSize);
    auto *t = (ION_SYMBOL_TABLE *)ion_allocation_alloc_from_block(
        block, (SIZE)ION_ALLOC_ROUND(sizeof(ION_SYMBOL_TABLE)));
    if (!t) {
        g_system_error = IERR_NO_MEMORY;
        return;
    }
    // The table is its own owner and, two lines on, its own system table, so code following either
    // pointer ends here.
    iERR err = init_table(t, t);
    t->version = ION_SYSTEM_VERSION;
    t->system_symbol_table = t;
    ION_STRING name = {(int32_t)std::strlen(ION_SYS_STR_ION), (BYTE *)ION_SYS_STR_ION};
    if (!err) err = ion_string_copy_to_owner(t, &t->name, &name);
    for (SID sid = 1; !err && sid <= ION_SYS_SYMBOL_MAX_ID; sid++) {
        const char *text = kSystemTexts[sid - 1];
        ION_STRING s = {(int32_t)std::strlen(text), (BYTE *)text};
        err = ion_symbol_table_define_symbol(t, &s, sid, t, nullptr);
    }
    // Locked before it is published: locking builds the lookup, and from then on threads only read
    // the table.
    if (!err) err = ion_symbol_table_lock(t);
    if (err) {
        g_system_error = err;
        return;
    }
    g_system_table.store(t, std::memory_order_release);
}

struct CloneContext {
    ION_SYMBOL_TABLE *original;
    ION_SYMBOL_TABLE *clone;
    // False when original and clone share an owner; their strings then point at the same bytes,
    // which live equally long for both.
    bool copy_texts;
};

// Shares or duplicates the bytes as the context says. A null value has no bytes to copy, so the
// string is taken over as it stands and null stays null.
iERR copy_text(CloneContext *ctx, ION_STRING *dst, ION_STRING *src)
{
    if (!ctx->copy_texts || !src->value) {
        *dst = *src;
        return IERR_OK;
    }
    return ion_string_copy_to_owner(ctx->clone->owner, dst, src);
}

iERR copy_import(void *context, void *dst, void *src, int32_t)
{
    auto *ctx = (CloneContext *)context;
    auto *d = (ION_SYMBOL_TABLE_IMPORT *)dst;
    auto *s = (ION_SYMBOL_TABLE_IMPORT *)src;
    *d = *s;
    return copy_text(ctx, &d->name, &s->name);
}

iERR copy_symbol(void *context, void *dst, void *src, int32_t)
{
    auto *ctx = (CloneContext *)context;
    auto *d = (ION_SYMBOL *)dst;
    auto *s = (ION_SYMBOL *)src;
    *d = *s;
    // Symbols the original defined itself must count as the clone's own, or
    // ion_symbol_table_get_local_symbol would not report them. Symbols from imported tables keep
    // pointing at the table that defined them.
    if (d->owning_table == ctx->original) d->owning_table = ctx->clone;
    return copy_text(ctx, &d->value, &s->value);
}

// The copy starts unlocked, outside any catalog and without a lookup, which is built when first
// needed. Ids, max_id and the order of symbols and imports are kept. p_clone is set only on
// success.
iERR clone_into(ION_SYMBOL_TABLE *original, ION_SYMBOL_TABLE **p_clone, hOWNER owner)
{
    ION_SYMBOL_TABLE *clone = nullptr;
    ION_CHECK(new_table(&clone, owner));
    // Compares the clone's final owner, not the argument: with a null owner the clone owns itself,
    // so it needs copies of the texts to outlive the original.
    bool copy_texts = clone->owner != original->owner;
    CloneContext ctx{original, clone, copy_texts};
    iERR err = IERR_OK;
    if (ion_symbol_table_classify(original) != ist_LOCAL) {
        clone->version = original->version;
        err = copy_text(&ctx, &clone->name, &original->name);
    }
    clone->max_id = original->max_id;
    clone->system_symbol_table = original->system_symbol_table;
    if (!err) err = ion_collection_copy(&clone->import_list, &original->import_list, copy_import, &ctx);
    if (!err) err = ion_collection_copy(&clone->symbols, &original->symbols, copy_symbol, &ctx);
    if (err) {
        if (clone->owner == clone) ion_free_owner(clone);
        return ion_fail(err);
    }
    *p_clone = clone;
    return IERR_OK;
}

// A text goes bare only if it starts with an ASCII letter, '_' or '$', continues with those or
// digits, and is not a keyword. So "a1" is bare, while "1a", "a-b", the empty text and any byte
// from 0x80 up need quotes.
bool needs_quotes_bytes(const BYTE *p, int32_t n)
{
    if (n <= 0) return true;
    auto is_letter = [](BYTE c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); };
    BYTE first = p[0];
    if (!is_letter(first) && first != '_' && first != '$') return true;
    for (int32_t i = 1; i < n; i++) {
        BYTE c = p[i];
        if (!is_letter(c) && !(c >= '0' && c <= '9') && c != '_' && c != '$') return true;
    }
    static const char *const kKeywords[] = {"null", "true", "false", "nan"};
    for (const char *kw : kKeywords) {
        // Length and case must match exactly: "nan" is quoted, "nano" and "NaN" are not.
        if ((size_t)n == std::strlen(kw) && std::memcmp(p, kw, (size_t)n) == 0) return true;
    }
    return false;
}

}  // namespace

// ---- internal operations ----

ION_SYMBOL_TABLE_TYPE ion_symbol_table_classify(const ION_SYMBOL_TABLE *table)
{
    if (!table) return ist_EMPTY;
    // Having a name is what separates shared tables from local ones, so naming a table through
    // ion_symbol_table_set_name changes its type.
    if (text_is_empty(&table->name)) return ist_LOCAL;
    static const ION_STRING ivm = {(int32_t)std::strlen(ION_SYS_STR_IVM), (BYTE *)ION_SYS_STR_IVM};
    if (table->version == ION_SYSTEM_VERSION && ion_string_equals(&table->name, &ivm)) return ist_SYSTEM;
    return ist_SHARED;
}

iERR ion_symbol_table_open(ION_SYMBOL_TABLE **p_table, hOWNER owner, ION_SYMBOL_TABLE *system)
{
    if (!p_table) return ion_fail(IERR_INVALID_ARG);
    ION_SYMBOL_TABLE *t = nullptr;
    ION_CHECK(new_table(&t, owner));
    if (system) {
        t->system_symbol_table = system;
        // The new table holds no symbols yet, so numbering starts at offset 0 and the system
        // symbols keep their ids. They keep their owning table too, so has_local_symbols stays
        // clear and further imports remain possible.
        iERR err = ion_symbol_table_import_symbols(t, system);
        if (err) {
            if (t->owner == t) ion_free_owner(t);
            return ion_fail(err);
        }
    }
    *p_table = t;
    return IERR_OK;
}

// Does not look for a repeated text while no lookup exists, so the caller must know the text is
// new or accept that a later build_lookup fails on it.
iERR ion_symbol_table_append_symbol(ION_SYMBOL_TABLE *table, ION_STRING *text, SID sid,
                                    ION_SYMBOL_TABLE *owning_table, ION_SYMBOL **p_sym)
{
    if (!table || text_is_missing(text) || sid < 0) return ion_fail(IERR_INVALID_ARG);
    if (table->is_locked) return ion_fail(IERR_SYMBOL_TABLE_LOCKED);
    // the readers' check; a sequence cut off at the end of the text is refused too
    int32_t pending = 0;
    ION_CHECK(ion_reader_binary_validate_utf8(text->value, text->length, &pending));
    if (pending) return ion_fail(IERR_INVALID_UTF8_TEXT);
    auto *sym = (ION_SYMBOL *)ion_collection_append(&table->symbols);
    if (!sym) return ion_fail(IERR_NO_MEMORY);
    iERR err = ion_string_copy_to_owner(table->owner, &sym->value, text);
    if (!err) {
        sym->sid = sid;
        sym->owning_table = owning_table;
        sym->add_count = 0;
        // Text and id must be in place by now, since the index hashes the text and the array is
        // filled by id. The lookup keeps the record's address, not a copy.
        if (has_lookup(table)) err = enter_symbol(table, sym);
    }
    if (err) {
        // Takes the half-made record out again; max_id and has_local_symbols are raised only after
        // this point, so a failed call leaves them unchanged.
        ion_collection_remove(&table->symbols, sym);
        return ion_fail(err);
    }
    if (sid > table->max_id) table->max_id = sid;
    if (owning_table == table) table->has_local_symbols = TRUE;
    if (p_sym) *p_sym = sym;
    return IERR_OK;
}

// Only the text must be unique. Another text under an id already in use is accepted as a second
// record; the id keeps answering with the first one, while both texts lead to the id.
iERR ion_symbol_table_define_symbol(ION_SYMBOL_TABLE *table, ION_STRING *text, SID sid,
                                    ION_SYMBOL_TABLE *owning_table, ION_SYMBOL **p_sym)
{
    if (!table || text_is_missing(text) || sid <= 0) return ion_fail(IERR_INVALID_ARG);
    if (table->is_locked) return ion_fail(IERR_SYMBOL_TABLE_LOCKED);
    ION_SYMBOL *existing = find_text(table, text);
    if (existing) {
        if (existing->sid != sid) return ion_fail(IERR_DUPLICATE_SYMBOL);
        if (p_sym) *p_sym = existing;
        return IERR_OK;
    }
    return ion_symbol_table_append_symbol(table, text, sid, owning_table, p_sym);
}

iERR ion_symbol_table_append_import(ION_SYMBOL_TABLE *table, ION_STRING *name, int32_t version,
                                    int32_t max_id)
{
    if (!table) return ion_fail(IERR_INVALID_ARG);
    if (table->is_locked) return ion_fail(IERR_SYMBOL_TABLE_LOCKED);
    auto *imp = (ION_SYMBOL_TABLE_IMPORT *)ion_collection_append(&table->import_list);
    if (!imp) return ion_fail(IERR_NO_MEMORY);
    // Sets the name to a defined empty state first, so an import without a name does not keep
    // whatever the new record held.
    ion_string_init(&imp->name);
    if (name && name->value) {
        iERR err = ion_string_copy_to_owner(table->owner, &imp->name, name);
        if (err) {
            ion_collection_remove(&table->import_list, imp);
            return ion_fail(err);
        }
    }
    imp->version = version;
    imp->max_id = max_id;
    return IERR_OK;
}

// Works from the number of symbols held, not from max_id. table and shared must differ, as the
// loop would otherwise append to the collection it is walking.
iERR ion_symbol_table_import_symbols(ION_SYMBOL_TABLE *table, ION_SYMBOL_TABLE *shared)
{
    if (!table || !shared || table == shared) return ion_fail(IERR_INVALID_ARG);
    if (table->is_locked) return ion_fail(IERR_SYMBOL_TABLE_LOCKED);
    // Imports must come before the table's own symbols.
    if (table->has_local_symbols) return ion_fail(IERR_HAS_LOCAL_SYMBOLS);
    int64_t offset = table->symbols._count;
    ION_COLLECTION_FOR_EACH(&shared->symbols, node) {
        auto *sym = (ION_SYMBOL *)ION_COLLECTION_NODE_DATA(node);
        // Skips records without an id and those left above a max_id that was lowered later.
        if (sym->sid <= 0 || sym->sid > shared->max_id) continue;
        // With 9 symbols held, shared ids 1, 2, 3 would become 10, 11, 12. If the second text is
        // already held under another id, offset drops to 8 and the third becomes 11. The 64-bit
        // sum lets the range check come after the addition.
        int64_t sid = offset + sym->sid;
        if (sid > INT32_MAX) return ion_fail(IERR_NUMERIC_OVERFLOW);
        iERR err = ion_symbol_table_define_symbol(table, &sym->value, (SID)sid, sym->owning_table,
                                                  nullptr);
        if (err == IERR_DUPLICATE_SYMBOL) {
            offset--;   // the text is already here: later symbols close the gap
            continue;
        }
        if (err) return ion_fail(err);
    }
    return IERR_OK;
}

// The exact text wins over the "$<digits>" reading: if "$10" was itself defined as symbol 12, the
// answer is 12. Otherwise the id is 10 even when no record has it, so a positive id can come back
// with a null record.
iERR ion_symbol_table_find_symbol_by_name(ION_SYMBOL_TABLE *table, ION_STRING *name,
                                          SID *p_sid, ION_SYMBOL **p_sym)
{
    if (!table || !name || !p_sid) return ion_fail(IERR_INVALID_ARG);
    SID sid = 0;
    ION_SYMBOL *sym = text_is_missing(name) ? nullptr : find_text(table, name);
    if (sym) {
        sid = sym->sid;
    } else if (!text_is_empty(name)) {
        sid = parse_dollar_id(name);
        if (sid > 0) ION_CHECK(ion_symbol_table_find_symbol_by_sid(table, sid, &sym));
    }
    *p_sid = sid;
    if (p_sym) *p_sym = sym;
    return IERR_OK;
}

iERR ion_symbol_table_find_symbol_by_text(ION_SYMBOL_TABLE *table, ION_STRING *text, SID *p_sid,
                                          ION_SYMBOL **p_sym)
{
    if (!table || !text || !p_sid) return ion_fail(IERR_INVALID_ARG);
    ION_SYMBOL *sym = text_is_missing(text) ? nullptr : find_text(table, text);
    *p_sid = sym ? sym->sid : 0;
    if (p_sym) *p_sym = sym;
    return IERR_OK;
}

// Leading zeros are accepted, so "$007" gives 7, while "$" alone gives -1.
SID ion_symbol_table_sid_of_id_text(const ION_STRING *text)
{
    if (!text || !text->value || text->length <= 1 || text->value[0] != '$') return -1;
    int64_t v = 0;
    for (int32_t i = 1; i < text->length; i++) {
        BYTE c = text->value[i];
        if (c < '0' || c > '9') return -1;
        v = v * 10 + (c - '0');
        // Checked after every digit, so v never gets near the 64-bit limit however long the text
        // is. "$2147483647" passes and "$2147483648" gives -1.
        if (v > INT32_MAX) return -1;
    }
    return (SID)v;
}

// An unknown id is not an error: the call succeeds with a null record, also for zero and negative
// ids.
iERR ion_symbol_table_find_symbol_by_sid(ION_SYMBOL_TABLE *table, SID sid, ION_SYMBOL **p_sym)
{
    if (!table || !p_sym) return ion_fail(IERR_INVALID_ARG);
    *p_sym = nullptr;
    if (sid <= 0) return IERR_OK;
    ensure_lookup(table);
    if (!has_lookup(table)) {
        *p_sym = find_sid_linear(table, sid);
    } else {
        if (sid <= table->by_id_max) *p_sym = table->by_id[sid];
        // An empty slot is final only when no symbol was left out of the array; otherwise the walk
        // is needed, even for ids within the array, which may have grown past a symbol skipped
        // earlier.
        if (!*p_sym && table->sparse_count > 0) *p_sym = find_sid_linear(table, sid);
    }
    return IERR_OK;
}

iERR ion_symbol_table_build_lookup(ION_SYMBOL_TABLE *table)
{
    if (!table) return ion_fail(IERR_INVALID_ARG);
    SID largest = 0;
    ION_COLLECTION_FOR_EACH(&table->symbols, node) {
        auto *sym = (ION_SYMBOL *)ION_COLLECTION_NODE_DATA(node);
        // max_id alone is not enough, since ion_symbol_table_set_max_sid can put it below ids
        // still held.
        largest = std::max(largest, sym->sid);
    }
    int64_t size = table->max_id >= kMinLookupSize - 1 ? (int64_t)table->max_id + 1 : kMinLookupSize;
    size = std::max<int64_t>(size, (int64_t)largest + 1);
    // Applies the limit last, then the minimum. A declared max_id of 1000000 with 10 symbols asks
    // for 1000001 slots and gets 4136; max_id 20 gets 21.
    size = std::max<int64_t>(std::min(size, by_id_limit(table)), kMinLookupSize);

    drop_lookup(table);
    void *array = nullptr;
    ION_CHECK(ion_index_resize_array(&array, 0, (int32_t)size, (int32_t)sizeof(ION_SYMBOL *),
                                     FALSE, table->owner));
    ION_INDEX_OPTIONS options{};
    options._memory_owner = table->owner;
    options._compare_fn = compare_symbols;
    options._hash_fn = hash_symbol;
    options._initial_size = (int32_t)size;
    iERR err = ion_index_open(&table->by_name, &options);
    if (err) {
        drop_lookup(table);
        return ion_fail(err);
    }
    // Must be set before the loop, because enter_symbol compares ids with by_id_max and writes
    // into by_id. It also relies on unused slots being null.
    table->by_id = (ION_SYMBOL **)array;
    table->by_id_max = (SID)(size - 1);
    table->sparse_count = 0;
    ION_COLLECTION_FOR_EACH(&table->symbols, node) {
        err = enter_symbol(table, (ION_SYMBOL *)ION_COLLECTION_NODE_DATA(node));
        if (err) {
            // One failure discards both structures, so the table is never left with a partly
            // filled lookup that would miss symbols.
            drop_lookup(table);
            return ion_fail(err);
        }
    }
    return IERR_OK;
}

iERR ion_symbol_table_make_system(ION_SYMBOL_TABLE **p_table)
{
    if (!p_table) return ion_fail(IERR_INVALID_ARG);
    // Concurrent first callers wait here until the one creating the table is done, then all read
    // the same result.
    std::call_once(g_system_once, make_system_once);
    ION_SYMBOL_TABLE *system = g_system_table.load(std::memory_order_acquire);
    if (!system) return ion_fail(g_system_error ? g_system_error : IERR_NO_MEMORY);
    *p_table = system;
    return IERR_OK;
}

iERR ion_symbol_table_find_by_sid_in_owner(ION_SYMBOL_TABLE *table, SID sid, hOWNER owner,
                                           ION_STRING *p_name)
{
    if (!table || sid < 0 || !p_name) return ion_fail(IERR_INVALID_ARG);
    // Id 0 has no text; the call succeeds and p_name keeps what the caller put there.
    if (sid == 0) return IERR_OK;
    ION_SYMBOL *sym = nullptr;
    ION_CHECK(ion_symbol_table_find_symbol_by_sid(table, sid, &sym));
    if (sym) {
        *p_name = sym->value;
        return IERR_OK;
    }
    return made_up_text(table, sid, owner, p_name);
}

iERR ion_symbol_table_import_from_catalog(ION_SYMBOL_TABLE *table, ION_CATALOG *catalog,
                                          ION_SYMBOL_TABLE_IMPORT *import)
{
    if (!table || !import || text_is_empty(&import->name)) return ion_fail(IERR_INVALID_ARG);
    if (table->is_locked) return ion_fail(IERR_SYMBOL_TABLE_LOCKED);
    if (table->has_local_symbols) return ion_fail(IERR_HAS_LOCAL_SYMBOLS);
    // Without a catalog no import can be resolved, so this reports the same error as a search
    // without a match.
    if (!catalog) return ion_fail(IERR_IMPORT_NOT_FOUND);
    ION_SYMBOL_TABLE *match = nullptr;
    ION_CHECK(ion_catalog_find_best_match(catalog, &import->name, import->version, &match));
    if (!match) return ion_fail(IERR_IMPORT_NOT_FOUND);
    return ion_symbol_table_add_import(table, match);
}

// ---- public operations ----

iERR ion_symbol_table_open_local(ION_SYMBOL_TABLE **p_table, hOWNER owner)
{
    if (!p_table) return ion_fail(IERR_INVALID_ARG);
    ION_SYMBOL_TABLE *system = nullptr;
    ION_CHECK(ion_symbol_table_make_system(&system));
    return ion_symbol_table_open(p_table, owner, system);
}

iERR ion_symbol_table_get_system_table(ION_SYMBOL_TABLE **p_table, int32_t version)
{
    if (!p_table) return ion_fail(IERR_INVALID_ARG);
    // There is a single system table, so any other version is refused rather than answered with
    // the nearest one.
    if (version != ION_SYSTEM_VERSION) return ion_fail(IERR_UNSUPPORTED_VERSION);
    return ion_symbol_table_make_system(p_table);
}

iERR ion_symbol_table_clone(ION_SYMBOL_TABLE *original, ION_SYMBOL_TABLE **p_clone, hOWNER owner)
{
    if (!original || !p_clone) return ion_fail(IERR_INVALID_ARG);
    // Cloning into the system table's owner allocates from memory all threads share, hence the
    // mutex. The null test comes first because before creation both sides would be null, and a
    // self-owned clone needs no lock.
    if (owner && owner == g_system_table.load(std::memory_order_acquire)) {
        std::lock_guard<std::mutex> lock(g_system_owner_mutex);
        return clone_into(original, p_clone, owner);
    }
    return clone_into(original, p_clone, owner);
}

iERR ion_symbol_table_clone_in_place(ION_SYMBOL_TABLE *original, ION_SYMBOL_TABLE **p_clone)
{
    if (!original || !p_clone) return ion_fail(IERR_INVALID_ARG);
    // The shared owner means texts are not duplicated, and closing the clone frees nothing: it
    // lives until the original's owner is released.
    return ion_symbol_table_clone(original, p_clone, original->owner);
}

iERR ion_symbol_table_close(ION_SYMBOL_TABLE *table)
{
    if (!table) return ion_fail(IERR_INVALID_ARG);
    if (table == g_system_table.load(std::memory_order_acquire)) return IERR_OK;   // process-wide, never freed
    if (table->catalog) {
        ION_CATALOG *catalog = table->catalog;
        // The catalog must let go of the table before its memory is freed. If the release fails,
        // the table is neither detached nor freed.
        ION_CHECK(ion_catalog_release_symbol_table(catalog, table));
        table->catalog = nullptr;
    }
    // A table in someone else's owner is only detached here; its memory goes with that owner.
    if (table->owner == table) ion_free_owner(table);
    return IERR_OK;
}

iERR ion_symbol_table_lock(ION_SYMBOL_TABLE *table)
{
    if (!table) return ion_fail(IERR_INVALID_ARG);
    if (table->is_locked) return IERR_OK;
    // Built now whatever the size, because ensure_lookup leaves locked tables alone. A failed
    // build, for example on a repeated text, leaves the table unlocked. A table with no symbols
    // and no max_id has nothing to index.
    if (!has_lookup(table) && (table->max_id > 0 || table->symbols._count > 0))
        ION_CHECK(ion_symbol_table_build_lookup(table));
    table->is_locked = TRUE;
    return IERR_OK;
}

iERR ion_symbol_table_is_locked(ION_SYMBOL_TABLE *table, BOOL *p_is_locked)
{
    if (!table || !p_is_locked) return ion_fail(IERR_INVALID_ARG);
    *p_is_locked = table->is_locked ? TRUE : FALSE;
    return IERR_OK;
}

iERR ion_symbol_table_get_type(ION_SYMBOL_TABLE *table, ION_SYMBOL_TABLE_TYPE *p_type)
{
    // A null table is an error here, so ist_EMPTY is never the result of this call, unlike
    // ion_symbol_table_classify.
    if (!table || !p_type) return ion_fail(IERR_INVALID_ARG);
    *p_type = ion_symbol_table_classify(table);
    return IERR_OK;
}

iERR ion_symbol_table_get_name(ION_SYMBOL_TABLE *table, ION_STRING *p_name)
{
    if (!table || !p_name) return ion_fail(IERR_INVALID_ARG);
    *p_name = table->name;
    return IERR_OK;
}

iERR ion_symbol_table_get_version(ION_SYMBOL_TABLE *table, int32_t *p_version)
{
    if (!table || !p_version) return ion_fail(IERR_INVALID_ARG);
    *p_version = table->version;
    return IERR_OK;
}

iERR ion_symbol_table_get_imports(ION_SYMBOL_TABLE *table, ION_COLLECTION **p_imports)
{
    if (!table || !p_imports) return ion_fail(IERR_INVALID_ARG);
    *p_imports = &table->import_list;
    return IERR_OK;
}

iERR ion_symbol_table_get_max_sid(ION_SYMBOL_TABLE *table, SID *p_max_id)
{
    if (!table || !p_max_id) return ion_fail(IERR_INVALID_ARG);
    SID max_id = table->max_id;
    // A table that has no ids yet reports the range of its system table, if one is recorded.
    if (max_id <= 0 && table->system_symbol_table) max_id = table->system_symbol_table->max_id;
    *p_max_id = max_id;
    return IERR_OK;
}

iERR ion_symbol_table_set_name(ION_SYMBOL_TABLE *table, ION_STRING *name)
{
    if (!table || text_is_empty(name)) return ion_fail(IERR_INVALID_ARG);
    if (table->is_locked) return ion_fail(IERR_SYMBOL_TABLE_LOCKED);
    // Copied into a local first, so the old name survives if the allocation fails.
    ION_STRING copy = ION_STRING_INIT;
    ION_CHECK(ion_string_copy_to_owner(table->owner, &copy, name));
    table->name = copy;
    return IERR_OK;
}

iERR ion_symbol_table_set_version(ION_SYMBOL_TABLE *table, int32_t version)
{
    if (!table || version < 0) return ion_fail(IERR_INVALID_ARG);
    if (table->is_locked) return ion_fail(IERR_SYMBOL_TABLE_LOCKED);
    table->version = version;
    return IERR_OK;
}

iERR ion_symbol_table_set_max_sid(ION_SYMBOL_TABLE *table, SID max_id)
{
    if (!table || max_id < 0) return ion_fail(IERR_INVALID_ARG);
    if (table->is_locked) return ion_fail(IERR_SYMBOL_TABLE_LOCKED);
    // May go below ids already in use; the symbols stay. Those above it are then refused by
    // ion_symbol_table_get_symbol and skipped when the table is imported, and new ids step over
    // them. The lookup is not rebuilt.
    table->max_id = max_id;
    return IERR_OK;
}

iERR ion_symbol_table_add_import(ION_SYMBOL_TABLE *table, ION_SYMBOL_TABLE *shared)
{
    if (!table || !shared || table == shared) return ion_fail(IERR_INVALID_ARG);
    // import_symbols makes these checks too, but only after the import record has been appended;
    // testing here keeps a refused import out of import_list.
    if (table->is_locked) return ion_fail(IERR_SYMBOL_TABLE_LOCKED);
    if (table->has_local_symbols) return ion_fail(IERR_HAS_LOCAL_SYMBOLS);
    ION_CHECK(ion_symbol_table_append_import(table, &shared->name, shared->version, shared->max_id));
    return ion_symbol_table_import_symbols(table, shared);
}

iERR ion_symbol_table_add_import_from_catalog(ION_SYMBOL_TABLE *table,
                                              ION_SYMBOL_TABLE_IMPORT *import)
{
    if (!table) return ion_fail(IERR_INVALID_ARG);
    return ion_symbol_table_import_from_catalog(table, table->catalog, import);
}

iERR ion_symbol_table_find_by_name(ION_SYMBOL_TABLE *table, ION_STRING *name, SID *p_sid)
{
    if (!table || text_is_empty(name) || !p_sid) return ion_fail(IERR_INVALID_ARG);
    return ion_symbol_table_find_symbol_by_name(table, name, p_sid, nullptr);
}

iERR ion_symbol_table_find_by_sid(ION_SYMBOL_TABLE *table, SID sid, ION_STRING *p_name)
{
    return ion_symbol_table_find_by_sid_in_owner(table, sid, nullptr, p_name);
}

iERR ion_symbol_table_get_symbol(ION_SYMBOL_TABLE *table, SID sid, ION_SYMBOL **p_sym)
{
    // Stricter than ion_symbol_table_find_symbol_by_sid: an id above max_id is an error, while a
    // gap within the range, or id 0, succeeds with a null record.
    if (!table || !p_sym || sid < 0 || sid > table->max_id) return ion_fail(IERR_INVALID_ARG);
    return ion_symbol_table_find_symbol_by_sid(table, sid, p_sym);
}

iERR ion_symbol_table_get_local_symbol(ION_SYMBOL_TABLE *table, SID sid, ION_SYMBOL **p_sym)
{
    ION_CHECK(ion_symbol_table_get_symbol(table, sid, p_sym));
    // A symbol that came from an import is reported as null, not as an error.
    if (*p_sym && (*p_sym)->owning_table != table) *p_sym = nullptr;
    return IERR_OK;
}

iERR ion_symbol_table_add_symbol(ION_SYMBOL_TABLE *table, ION_STRING *name, SID *p_sid)
{
    if (!table || text_is_empty(name)) return ion_fail(IERR_INVALID_ARG);
    return ion_symbol_table_add_text(table, name, p_sid);
}

namespace {

// The id of the text, found by find() or added; the symbol's add count goes up (for a
// symbol found, only with count_found).
template <class Find>
iERR add_found_or_new(ION_SYMBOL_TABLE *table, ION_STRING *name, SID *p_sid, Find find, bool count_found = true)
{
    if (!table || text_is_missing(name)) return ion_fail(IERR_INVALID_ARG);
    SID sid = 0;
    ION_SYMBOL *sym = nullptr;
    // Three outcomes: a record with its id, an id without a record (by name, "$50" when nothing is
    // defined there), or 0 for unknown. The second returns 50 without adding or counting anything.
    ION_CHECK(find(table, name, &sid, &sym));
    if (sid == 0) {
        // Only adding needs an unlocked table; texts already held are still answered when it is
        // locked. By name, "$0" also arrives here, as its id counts as none, and is added as a
        // plain text.
        if (table->is_locked) return ion_fail(IERR_SYMBOL_TABLE_LOCKED);
        // max_id + 1, stepping over ids still held after max_id was lowered
        int64_t next = (int64_t)table->max_id + 1;
        for (;;) {
            if (next > INT32_MAX) return ion_fail(IERR_NUMERIC_OVERFLOW);
            ION_SYMBOL *taken = nullptr;
            ION_CHECK(ion_symbol_table_find_symbol_by_sid(table, (SID)next, &taken));
            if (!taken) break;
            next++;
        }
        // the text is known to be new: append without looking it up again
        ION_CHECK(ion_symbol_table_append_symbol(table, name, (SID)next, table, &sym));
        sid = sym->sid;
    } else if (!count_found) {
        // Forgetting the record is what skips the count below; the id is still returned.
        sym = nullptr;
    }
    // Atomic because symbols found in a locked table can be counted by several threads at once.
    // Relaxed order is enough, as no other data depends on the count.
    if (sym) __atomic_fetch_add(&sym->add_count, 1, __ATOMIC_RELAXED);
    if (p_sid) *p_sid = sid;
    return IERR_OK;
}

}  // namespace

iERR ion_symbol_table_add_text(ION_SYMBOL_TABLE *table, ION_STRING *name, SID *p_sid)
{
    return add_found_or_new(table, name, p_sid, ion_symbol_table_find_symbol_by_name);
}

iERR ion_symbol_table_intern_text(ION_SYMBOL_TABLE *table, ION_STRING *name, SID *p_sid)
{
    // Differs from add_text only in the search: for "$10" not held as a text, add_text answers 10,
    // while this adds a new symbol whose text is "$10".
    return add_found_or_new(table, name, p_sid, ion_symbol_table_find_symbol_by_text);
}

iERR ion_symbol_table_find_or_add_symbol(ION_SYMBOL_TABLE *table, ION_STRING *name, SID *p_sid)
{
    if (!table || text_is_empty(name)) return ion_fail(IERR_INVALID_ARG);
    return add_found_or_new(table, name, p_sid, ion_symbol_table_find_symbol_by_name, false);
}

BOOL ion_symbol_table_needs_quotes(const ION_STRING *text)
{
    // A missing text gets no quotes, whereas an empty one with a non-null value does, so null and
    // '' stay distinct.
    if (!text || !text->value) return FALSE;
    return needs_quotes_bytes(text->value, text->length) ? TRUE : FALSE;
}

BOOL ion_symbol_table_needs_quotes_cstr(const char *text)
{
    if (!text) return FALSE;
    size_t n = std::strlen(text);
    // Answered before the narrowing cast, which could not hold the length. Quoting is correct for
    // any text, so the bytes need not be examined.
    if (n > INT32_MAX) return TRUE;
    return needs_quotes_bytes((const BYTE *)text, (int32_t)n) ? TRUE : FALSE;
}

const char *ion_symbol_table_type_name(ION_SYMBOL_TABLE_TYPE type)
{
    switch (type) {
    case ist_EMPTY: return "ist_EMPTY";
    case ist_LOCAL: return "ist_LOCAL";
    case ist_SHARED: return "ist_SHARED";
    case ist_SYSTEM: return "ist_SYSTEM";
    default: return ion_helpers_bad_value_name(type, "Bad ION_SYMBOL_TABLE_TYPE");
    }
}
