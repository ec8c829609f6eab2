// Test fixtures of opened books: Ion text books written into a temporary folder, and book
// databases made through the fragment storage.
#ifndef QUORSDK_TESTS_BOOKFIXTURES_H
#define QUORSDK_TESTS_BOOKFIXTURES_H

#include <cstdint>
#include <string>
#include <vector>

#include "IDBStorage.h"
#include "IonWriterBytes.h"
#include "NoteStorageTestSupport.h"
#include "TestTempDir.h"

namespace book_test {

// A text book: the header word, a line feed, then the entities.
inline std::string textBook(folimor_test::TempDir &dir, const std::string &entities, const char *name = "book.ion")
{
    std::string path = dir.file(name);
    folimor_test::TempDir::write(path, "ZunaroDigitalBook\n" + entities);
    return path;
}

// A new book database "book" in the folder.
inline quorsdk::SharedPtr<quorsdk::IDBStorage> bookDatabase(folimor_test::TempDir &dir)
{
    quorsdk::SharedPtr<quorsdk::IDBStorage> db;
    EXPECT_EQ(quorsdk::StorageFactory::createStorage(db, dir.path(), "book", quorsdk::kLocalSqlLiteDB, nullptr, 3), 0);
    return db;
}

// Binary Ion of one integer.
inline std::string ionInt(int64_t value)
{
    std::vector<BYTE> bytes = folimor_test::binaryIon([value](ION_WRITER *w) { ion_writer_write_int64(w, value); });
    return std::string(bytes.begin(), bytes.end());
}

inline void putFragment(const quorsdk::SharedPtr<quorsdk::IDBStorage> &db, const std::string &id,
                        const std::string &bytes)
{
    ASSERT_EQ(db->putFragment(notestorage_test::fragmentOf(id, bytes)), 0);
}

}  // namespace book_test

#endif
