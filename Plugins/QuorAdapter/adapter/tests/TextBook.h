// Test support: the SDK started and a small text book opened from a temporary folder.
// Elements 10, 11 and 12 hold position ids 0-6, 7-9 and 10-11.
#ifndef QUORADAPTER_TESTS_TEXTBOOK_H
#define QUORADAPTER_TESTS_TEXTBOOK_H

#include <string>

#include "BookFactory.h"
#include "IDigitalBook.h"
#include "TestTempDir.h"

namespace quor_adapter_test {

class TextBook {
public:
    explicit TextBook(const char *folder) : m_dir(folder) { quorsdk::BookFactory::initialize(); }
    ~TextBook()
    {
        book.reset();
        quorsdk::BookFactory::terminate();
    }
    TextBook(const TextBook &) = delete;
    TextBook &operator=(const TextBook &) = delete;

    // True when the book is open in `book`.
    bool open()
    {
        return open("position_map::[{section_name:s1, contains:[10, 11, 12]}]\n"
                    "position_id_map::[{pid:0, eid:10}, 7, 3, 2]\n");
    }
    // True when a book of these entities (Ion text after the header line) is open in `book`.
    bool open(const std::string &entities)
    {
        book.reset();
        std::string path = m_dir.file("book.ion");
        return folimor_test::TempDir::write(path, "ZunaroDigitalBook\n" + entities) &&
               quorsdk::BookFactory::openTextBook(path.c_str(), book) == 0 && book;
    }

    quorsdk::SharedPtr<quorsdk::IDigitalBook> book;

private:
    folimor_test::TempDir m_dir;
};

}  // namespace quor_adapter_test

#endif
