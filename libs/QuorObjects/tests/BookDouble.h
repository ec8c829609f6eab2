// Test double of an opened book: its own string table, a book symbol table over the master
// table, and book content that answers the styles it was given.
#ifndef QUORSDK_TESTS_BOOKDOUBLE_H
#define QUORSDK_TESTS_BOOKDOUBLE_H

#include <map>
#include <string>

#include "IBookContent.h"
#include "IDigitalBook.h"
#include "PropertyList.h"
#include "StringTable.h"
#include "SymbolTable.h"

namespace quorsdk_test {

class ContentDouble : public quorsdk::IBookContent {
public:
    int getStyle(quorsdk::SharedPtr<quorsdk::__PropertyList> &out, quorsdk::SymbolID styleId) override
    {
        ++styleRequests;
        auto it = styles.find(styleId);
        if (styleId == 0 || it == styles.end()) {
            out.reset();
            return 2;
        }
        out = it->second;
        return 0;
    }
    std::map<quorsdk::SymbolID, quorsdk::SharedPtr<quorsdk::__PropertyList>> styles;
    int styleRequests = 0;
};

// Needs the SDK started (SymbolTable::initialize) while it lives.
class BookDouble : public quorsdk::IDigitalBook {
public:
    BookDouble()
        : m_strings(quorsdk::StringTable::create()),
          m_symbols(new quorsdk::VersionedSymbolTable(&m_holder)),
          m_content(new ContentDouble())
    {
        m_symbols->importSharedTable(quorsdk::SymbolTable::getMasterSymbolTable());
    }
    ~BookDouble() override
    {
        m_content.reset();
        delete m_symbols;
        m_strings->release();
    }

    int getBookStorage(quorsdk::SharedPtr<quorsdk::IBookStorage> &) override { return 1; }
    int getBookContent(quorsdk::SharedPtr<quorsdk::IBookContent> &out) override
    {
        if (!m_content) return 18;
        out = m_content;
        return 0;
    }
    quorsdk::ISymbolTable *getSymbolTable() override { return m_symbols; }
    quorsdk::IStringTable *getStringTable() override { return m_strings; }

    quorsdk::VersionedSymbolTable *symbols() { return m_symbols; }
    quorsdk::StringTable *strings() { return m_strings; }
    ContentDouble *content() { return static_cast<ContentDouble *>(m_content.get()); }
    void dropContent() { m_content.reset(); }
    // Replaces the content (taken over).
    void setContent(ContentDouble *content) { m_content.reset(content); }

    // A new list owned by this book, registered as the style of that name.
    quorsdk::SharedPtr<quorsdk::__PropertyList> addStyle(const char *name)
    {
        quorsdk::SymbolID id = m_symbols->addSymbol(name, -1);
        quorsdk::SharedPtr<quorsdk::__PropertyList> style = quorsdk::__PropertyList::create(this);
        content()->styles[id] = style;
        return style;
    }
    quorsdk::SymbolID symbol(const char *name) { return m_symbols->addSymbol(name, -1); }
    quorsdk::PropertyValue string(const char *text)
    {
        return quorsdk::PropertyValue::makeString(m_strings, text, -1);
    }

private:
    quorsdk::IonOwnerHolder m_holder;
    quorsdk::StringTable *m_strings;
    quorsdk::VersionedSymbolTable *m_symbols;
    quorsdk::SharedPtr<quorsdk::IBookContent> m_content;
};

}  // namespace quorsdk_test

#endif
