// SDK books for adapter tests: one that has none of its parts and one that answers as the
// book it wraps. Tests derive from them and override the requests they script or count.
#ifndef QUORADAPTER_TESTING_SDKBOOKFAKES_H
#define QUORADAPTER_TESTING_SDKBOOKFAKES_H

#include "IDigitalBook.h"

namespace quortest {

// Refuses its storage (1), content (18) and position information (1); has no tables.
class PartlessBook : public quorsdk::IDigitalBook {
public:
    int getBookStorage(quorsdk::SharedPtr<quorsdk::IBookStorage> &) override { return 1; }
    int getBookContent(quorsdk::SharedPtr<quorsdk::IBookContent> &) override { return 18; }
    int getBookPositionInfo(quorsdk::SharedPtr<quorsdk::IBookPositionInfo> &) override { return 1; }
    quorsdk::ISymbolTable *getSymbolTable() override { return nullptr; }
    quorsdk::IStringTable *getStringTable() override { return nullptr; }
};

class ForwardingBook : public quorsdk::IDigitalBook {
public:
    explicit ForwardingBook(quorsdk::SharedPtr<quorsdk::IDigitalBook> inner) : m_inner(inner) {}
    int getMetadata(quorsdk::SharedPtr<quorsdk::IMetadata> &out) override { return m_inner->getMetadata(out); }
    int getCategorisedMetadata(const char *name, quorsdk::SharedPtr<quorsdk::ICategorisedMetadata> &out) override
    {
        return m_inner->getCategorisedMetadata(name, out);
    }
    int getBookStorage(quorsdk::SharedPtr<quorsdk::IBookStorage> &out) override { return m_inner->getBookStorage(out); }
    int getBookContent(quorsdk::SharedPtr<quorsdk::IBookContent> &out) override { return m_inner->getBookContent(out); }
    int getBookPositionInfo(quorsdk::SharedPtr<quorsdk::IBookPositionInfo> &out) override
    {
        return m_inner->getBookPositionInfo(out);
    }
    int getBookNavigationInfo(quorsdk::SharedPtr<quorsdk::IBookNavigationInfo> &out) override
    {
        return m_inner->getBookNavigationInfo(out);
    }
    quorsdk::ISymbolTable *getSymbolTable() override { return m_inner->getSymbolTable(); }
    quorsdk::IStringTable *getStringTable() override { return m_inner->getStringTable(); }

protected:
    quorsdk::SharedPtr<quorsdk::IDigitalBook> m_inner;
};

} // namespace quortest

#endif
