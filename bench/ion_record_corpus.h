// Generated records shared by the Ion benchmarks: the same records, written the same way,
// whatever the output form.
#ifndef FOLIMOR_BENCH_ION_RECORD_CORPUS_H
#define FOLIMOR_BENCH_ION_RECORD_CORPUS_H

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "decQuad.h"
#include "ion_timestamp.h"
#include "ion_writer.h"

namespace ionbench {

struct Record {
    int64_t id;
    std::string name;
    int kind;         // index into the vocabulary
    int tags[2];
    decQuad price;
    ION_TIMESTAMP when;
    double score;
    bool flag;
    std::vector<BYTE> data;
};

inline uint64_t next_random(uint64_t &s)
{
    s ^= s << 13;
    s ^= s >> 7;
    s ^= s << 17;
    return s;
}

inline ION_STRING S(const std::string &s) { return {(int32_t)s.size(), (BYTE *)s.data()}; }

// The 200 symbols the records pick their kind and tags from.
inline std::vector<std::string> make_vocabulary()
{
    std::vector<std::string> words;
    for (int i = 0; i < 200; i++) words.push_back("sym_" + std::to_string(i * 7919 % 1000));
    return words;
}

// The next record from the random state s.
inline Record make_record(uint64_t &s, const std::vector<std::string> &vocabulary, decContext *ctx)
{
    Record r;
    r.id = (int64_t)(next_random(s) >> (next_random(s) % 60));
    r.name = "record name " + std::to_string(next_random(s) % 100000000) + " of the corpus";
    r.kind = (int)(next_random(s) % vocabulary.size());
    r.tags[0] = (int)(next_random(s) % vocabulary.size());
    r.tags[1] = (int)(next_random(s) % vocabulary.size());
    std::string price = std::to_string(next_random(s) % 1000000) + "." + std::to_string(next_random(s) % 100);
    decQuadFromString(&r.price, price.c_str(), ctx);
    ion_timestamp_init_second(&r.when, 1990 + (int)(next_random(s) % 40), 1 + (int)(next_random(s) % 12),
                              1 + (int)(next_random(s) % 28), (int)(next_random(s) % 24),
                              (int)(next_random(s) % 60), (int)(next_random(s) % 60));
    ion_timestamp_set_local_offset(&r.when, (int)(next_random(s) % 1440) - 720);
    r.score = (double)(next_random(s) % 1000000) / 7.0;
    r.flag = next_random(s) & 1;
    r.data.resize(64 + next_random(s) % 192);
    for (BYTE &b : r.data) b = (BYTE)next_random(s);
    return r;
}

// The field names of a record, in writing order.
struct RecordFields {
    ION_STRING names[9];
    RecordFields()
    {
        static const char *kFields[] = {"id", "name", "kind", "tags", "price", "when", "score", "flag", "data"};
        for (int i = 0; i < 9; i++) names[i] = {(int32_t)std::strlen(kFields[i]), (BYTE *)kFields[i]};
    }
};

// One record as a struct of nine fields (one a list of two symbols); the errors or-ed.
inline iERR write_record(ION_WRITER *w, RecordFields &f, const std::vector<std::string> &vocabulary, const Record &r)
{
    iERR err = 0;
    ION_STRING name = S(r.name), kind = S(vocabulary[r.kind]);
    ION_STRING *fields = f.names;
    err |= ion_writer_start_container(w, tid_STRUCT);
    err |= ion_writer_write_field_name(w, &fields[0]);
    err |= ion_writer_write_int64(w, r.id);
    err |= ion_writer_write_field_name(w, &fields[1]);
    err |= ion_writer_write_string(w, &name);
    err |= ion_writer_write_field_name(w, &fields[2]);
    err |= ion_writer_write_symbol(w, &kind);
    err |= ion_writer_write_field_name(w, &fields[3]);
    err |= ion_writer_start_container(w, tid_LIST);
    for (int t : r.tags) {
        ION_STRING tag = S(vocabulary[t]);
        err |= ion_writer_write_symbol(w, &tag);
    }
    err |= ion_writer_finish_container(w);
    err |= ion_writer_write_field_name(w, &fields[4]);
    err |= ion_writer_write_decimal(w, &r.price);
    err |= ion_writer_write_field_name(w, &fields[5]);
    err |= ion_writer_write_timestamp(w, (ION_TIMESTAMP *)&r.when);
    err |= ion_writer_write_field_name(w, &fields[6]);
    err |= ion_writer_write_double(w, r.score);
    err |= ion_writer_write_field_name(w, &fields[7]);
    err |= ion_writer_write_bool(w, r.flag);
    err |= ion_writer_write_field_name(w, &fields[8]);
    err |= ion_writer_write_blob(w, (BYTE *)r.data.data(), (SIZE)r.data.size());
    err |= ion_writer_finish_container(w);
    return err;
}

// Values in one record: the struct, its 9 fields and the 2 symbols in the tags list.
const int kValuesPerRecord = 12;

// The vocabulary and records generated until the estimate, summed over the records by
// size_of, reaches target bytes.
struct Records {
    std::vector<std::string> vocabulary = make_vocabulary();
    std::vector<Record> records;
    int64_t estimate = 0;

    template <typename SizeOf>
    Records(int64_t target, SizeOf size_of)
    {
        decContext ctx;
        decContextDefault(&ctx, DEC_INIT_DECQUAD);
        uint64_t s = 0x9E3779B97F4A7C15ull;
        while (estimate < target) {
            records.push_back(make_record(s, vocabulary, &ctx));
            estimate += size_of(records.back());
        }
    }
    int64_t values() const { return (int64_t)records.size() * kValuesPerRecord; }
};

inline ION_WRITER_OPTIONS binary_options()
{
    ION_WRITER_OPTIONS options{};
    options.output_as_binary = 1;
    return options;
}

// Writes every record with a writer of the options into the buffer, finishing after each
// per_section records when per_section is not 0; the bytes written or -1 on an error.
inline int64_t write_records(const Records &c, ION_WRITER_OPTIONS options, BYTE *buffer, SIZE capacity,
                             size_t per_section = 0)
{
    ION_WRITER *w = nullptr;
    if (ion_writer_open_buffer(&w, buffer, capacity, &options)) return -1;
    RecordFields fields;
    int64_t total = 0;
    iERR err = 0;
    for (size_t i = 0; i < c.records.size() && !err; i++) {
        err |= write_record(w, fields, c.vocabulary, c.records[i]);
        if (i + 1 == c.records.size() || (per_section && (i + 1) % per_section == 0)) {
            POSITION n = 0;
            err |= ion_writer_finish(w, &n);
            total += n;
        }
    }
    err |= ion_writer_close(w);
    return err ? -1 : total;
}

// Records of about target bytes of binary Ion and the bytes the binary writer makes of
// them, finishing every 4096 records.
struct BinaryRecords : Records {
    std::vector<BYTE> bytes;

    explicit BinaryRecords(int64_t target)
        : Records(target, [](const Record &r) { return 50 + (int64_t)r.name.size() + (int64_t)r.data.size(); })
    {
        bytes.resize((size_t)(estimate * 2));
        int64_t n = write(bytes.data(), (SIZE)bytes.size());
        bytes.resize(n > 0 ? (size_t)n : 0);
    }
    int64_t write(BYTE *buffer, SIZE capacity) const
    {
        return write_records(*this, binary_options(), buffer, capacity, 4096);
    }
};

}  // namespace ionbench

#endif
