/*
 * Keeps the book and its symbol and string tables for derived creators; without a book both tables
 * are null.
 */
#include "AbstractCreator.h"

#include "IDigitalBook.h"

namespace quorsdk {

AbstractCreator::AbstractCreator(IDigitalBook *book)
    : m_book(book), m_symbolTable(book ? book->getSymbolTable() : nullptr),
      m_stringTable(book ? book->getStringTable() : nullptr)
{
}

AbstractCreator::~AbstractCreator() {}

}  // namespace quorsdk
