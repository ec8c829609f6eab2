// Test fixture of a text book opened for its navigation info, with the book factory running
// for each test.
#ifndef QUORSDK_TESTS_NAVIGATIONFIXTURES_H
#define QUORSDK_TESTS_NAVIGATIONFIXTURES_H

#include <gtest/gtest.h>

#include <string>

#include "BookFactory.h"
#include "BookFixtures.h"
#include "BookNavigationInfo.h"
#include "IDigitalBook.h"

namespace book_test {

class NavigationBookTest : public testing::Test {
protected:
    explicit NavigationBookTest(const char *dirPrefix) : m_dir(dirPrefix) {}

    void SetUp() override { quorsdk::BookFactory::initialize(); }
    void TearDown() override
    {
        m_info = nullptr;
        m_shared.reset();
        m_book.reset();
        quorsdk::BookFactory::terminate();
    }

    // Opens the book and takes its navigation info; null when the book does not open.
    quorsdk::BookNavigationInfo *openBook(const std::string &entities, const char *file = "book.ion")
    {
        m_shared.reset();
        std::string path = textBook(m_dir, entities, file);
        if (quorsdk::BookFactory::openTextBook(path.c_str(), m_book) != 0 || !m_book) return nullptr;
        EXPECT_EQ(m_book->getBookNavigationInfo(m_shared), 0);
        m_info = static_cast<quorsdk::BookNavigationInfo *>(m_shared.get());
        return m_info;
    }

    folimor_test::TempDir m_dir;
    quorsdk::SharedPtr<quorsdk::IDigitalBook> m_book;
    quorsdk::SharedPtr<quorsdk::IBookNavigationInfo> m_shared;
    quorsdk::BookNavigationInfo *m_info = nullptr;
};

}  // namespace book_test

#endif
