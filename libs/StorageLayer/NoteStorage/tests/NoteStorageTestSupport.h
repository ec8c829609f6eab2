// Test helpers for fragment storages: fragments made from texts, and a second SQLite
// connection that reads or locks a book database behind the storage's back.
#ifndef QUORSDK_TESTS_NOTESTORAGETESTSUPPORT_H
#define QUORSDK_TESTS_NOTESTORAGETESTSUPPORT_H

#include <algorithm>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>
#include <sqlite3.h>

#include "Fragment.h"
#include "IDBStorage.h"
#include "NoteFragmentProperty.h"

namespace notestorage_test {

// A vector of pairs, so a key can occur more than once and the order is kept.
typedef std::vector<std::pair<std::string, std::string>> Properties;

inline quorsdk::SharedPtr<quorsdk::IPayload> payloadOf(const std::string &bytes, int type = quorsdk::kPayloadObject)
{
    // At least one byte is requested, so an empty text still gets a buffer; the payload's size
    // stays 0.
    void *buffer = quorsdk::sdkAlloc(bytes.size() ? bytes.size() : 1, __FILE__, __LINE__);
    std::memcpy(buffer, bytes.data(), bytes.size());
    quorsdk::SharedPtr<quorsdk::IPayload> payload;
    quorsdk::createNotePayload(payload, buffer, static_cast<int>(bytes.size()), type);
    return payload;
}

// Builds a fragment ready for putFragment. Without properties it is the "bare" write of the branch
// tests, which leaves committed properties in place.
inline quorsdk::SharedPtr<quorsdk::IFragment> fragmentOf(const std::string &id, const std::string &bytes,
                                                         const Properties &properties = Properties(),
                                                         int type = quorsdk::kPayloadObject)
{
    quorsdk::NoteFragment *fragment = new quorsdk::NoteFragment(id, payloadOf(bytes, type));
    for (const auto &p : properties)
        fragment->addProperty(
            quorsdk::SharedPtr<quorsdk::IFragmentProperty>(new quorsdk::NoteFragmentProperty(p.first, p.second)));
    return quorsdk::SharedPtr<quorsdk::IFragment>(fragment);
}

inline std::string bytesOf(const quorsdk::SharedPtr<quorsdk::IFragment> &fragment, int *type = nullptr)
{
    quorsdk::SharedPtr<quorsdk::IPayload> payload;
    fragment->getPayload(payload);
    if (!payload) return "<none>";
    if (type) *type = payload->getType();
    return std::string(reinterpret_cast<const char *>(payload->getData()), static_cast<std::size_t>(payload->getSize()));
}

inline std::vector<std::string> sorted(std::vector<std::string> v)
{
    std::sort(v.begin(), v.end());
    return v;
}

// A connection of its own to a database file.
class RawDatabase {
public:
    explicit RawDatabase(const std::string &path)
    {
        // Without SQLITE_OPEN_CREATE a wrong path fails the test instead of making an empty
        // database. No busy timeout is set, so a lock held by the storage shows at once as
        // SQLITE_BUSY.
        EXPECT_EQ(sqlite3_open_v2(path.c_str(), &m_db, SQLITE_OPEN_READWRITE, nullptr), SQLITE_OK) << path;
    }
    // SQLite may hand out a handle even when the open fails, and it accepts null, so the close
    // needs no condition.
    ~RawDatabase() { sqlite3_close_v2(m_db); }
    // A copy would close the same connection twice.
    RawDatabase(const RawDatabase &) = delete;
    RawDatabase &operator=(const RawDatabase &) = delete;

    // Returns SQLite's own code, to be compared with SQLITE_OK and not with the storage's kDB
    // results.
    int exec(const std::string &sql) { return sqlite3_exec(m_db, sql.c_str(), nullptr, nullptr, nullptr); }

    // Every row, its columns joined with '|' (NULL as "~"), sorted; the parameters are bound
    // as texts.
    std::vector<std::string> rows(const std::string &sql, const std::vector<std::string> &parameters = {})
    {
        std::vector<std::string> out;
        sqlite3_stmt *statement = nullptr;
        // Bad SQL is recorded as a test failure and gives no rows, so a caller expecting an empty
        // list still fails.
        if (sqlite3_prepare_v2(m_db, sql.c_str(), -1, &statement, nullptr) != SQLITE_OK) {
            ADD_FAILURE() << sql << ": " << sqlite3_errmsg(m_db);
            return out;
        }
        // SQLite counts parameters from 1.
        for (std::size_t i = 0; i < parameters.size(); ++i)
            sqlite3_bind_text(statement, static_cast<int>(i + 1), parameters[i].c_str(), -1, SQLITE_TRANSIENT);
        while (sqlite3_step(statement) == SQLITE_ROW) {
            std::string row;
            for (int i = 0; i < sqlite3_column_count(statement); ++i) {
                if (i) row += '|';
                // The text is fetched before its length, because sqlite3_column_bytes then counts
                // the bytes of that text form. A row of 'a' and NULL becomes "a|~".
                const unsigned char *text = sqlite3_column_text(statement, i);
                row += text ? std::string(reinterpret_cast<const char *>(text), sqlite3_column_bytes(statement, i))
                            : std::string("~");
            }
            out.push_back(row);
        }
        sqlite3_finalize(statement);
        // Sorting the joined texts makes comparisons independent of the order in which SQLite
        // finds the rows.
        std::sort(out.begin(), out.end());
        return out;
    }

    bool hasTable(const std::string &name)
    {
        return !rows("select name from sqlite_master where type='table' and name=?", {name}).empty();
    }

    // The connection still belongs to this object, whose destructor closes it.
    sqlite3 *handle() const { return m_db; }

private:
    sqlite3 *m_db = nullptr;
};

}  // namespace notestorage_test

#endif
