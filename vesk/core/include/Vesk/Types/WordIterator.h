#pragma once

#include <Vesk/Core/Export.h>
#include <Vesk/Types/Position.h>

#include <boost/shared_ptr.hpp>

#include <string>

namespace Vesk {
namespace Types {

// One word of a book: its start and end positions, its text and a flag the book defines.
class Word {
public:
    Word(boost::shared_ptr<Position> start, boost::shared_ptr<Position> end,
         boost::shared_ptr<std::string> text, bool flag)
        : m_start(start), m_end(end), m_text(text), m_flag(flag)
    {
    }

    boost::shared_ptr<Position> getStart() const { return m_start; }
    boost::shared_ptr<Position> getEnd() const { return m_end; }
    boost::shared_ptr<std::string> getText() const { return m_text; }
    bool getFlag() const { return m_flag; }

private:
    boost::shared_ptr<Position> m_start;
    boost::shared_ptr<Position> m_end;
    boost::shared_ptr<std::string> m_text;
    bool m_flag;
};

// Walks the words of a book; supplied by the book implementation.
class VESK_CORE_API WordIterator {
public:
    virtual bool moveToFirst() = 0;
    virtual bool moveToLast() = 0;
    virtual bool hasNext() = 0;
    virtual boost::shared_ptr<Word> next() = 0;
    virtual bool hasPrevious() = 0;
    virtual boost::shared_ptr<Word> previous() = 0;
    virtual bool seek(Position const& position) = 0;
    virtual ~WordIterator();
};

} // namespace Types
} // namespace Vesk
