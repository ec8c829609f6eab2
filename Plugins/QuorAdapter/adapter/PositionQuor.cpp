/*
 * Translates between framework and SDK positions in both directions. Going in, fromSdk asks the
 * book for the id and serialises the position into the long form; going back,
 * createQuorPositionFromVeskPosition parses that text and needs the book only as a fallback. A
 * lookup that returns an error yields an empty text, an invalid id or a default position instead
 * of an exception, so callers have to check the value.
 */
#include "PositionQuor.h"

#include <boost/make_shared.hpp>

#include "BookPositionInfo.h"
#include "IDigitalBook.h"
#include "SDKLog.h"

namespace Vesk {
namespace Plugin {
namespace {

const char kConversionFailed[] = "Failed to create Quor Position from Vesk Position. Returning empty Quor position.";

// The book's position lookups load their maps on first use, so the SDK declares them
// non-const; they leave the book as it is.
quorsdk::SharedPtr<quorsdk::IBookPositionInfo> positionInfo(quorsdk::IDigitalBook const& book)
{
    quorsdk::SharedPtr<quorsdk::IBookPositionInfo> info;
    // Cleared on failure, so that callers need to test just the pointer.
    if (const_cast<quorsdk::IDigitalBook&>(book).getBookPositionInfo(info) != 0) info.reset();
    return info;
}

void logConversionFailure(int line)
{
    quorsdk::sdkLog(0, __FILE__, line, "%s:%s\r", "ERROR:", kConversionFailed);
}

boost::shared_ptr<std::string> longForm(quorsdk::Position const& position)
{
    return boost::make_shared<std::string>(quorsdk::__SerializedPosition(position).text());
}

boost::shared_ptr<std::string> longFormOfId(int64_t shortPosition, quorsdk::IDigitalBook const& book)
{
    quorsdk::SharedPtr<quorsdk::IBookPositionInfo> info = positionInfo(book);
    // A book without position info gives an empty text unlogged; only a failed id lookup is
    // logged.
    if (!info) return boost::make_shared<std::string>();
    quorsdk::Position found;
    // The narrowing turns a short form of -1 into 4294967295, and the lookup's answer decides what
    // follows.
    if (info->getPositionFromPositionId(static_cast<uint32_t>(shortPosition), found) != 0) {
        logConversionFailure(__LINE__);
        return boost::make_shared<std::string>();
    }
    return longForm(found);
}

Types::Position fromSdk(quorsdk::Position const& position, quorsdk::IDigitalBook const& book)
{
    double x = 0.0, y = 0.0;
    quorsdk::getPoint(position.value, x, y);
    quorsdk::SharedPtr<quorsdk::IBookPositionInfo> info = positionInfo(book);
    uint32_t id = 0;
    // Id and long form stand or fall together: without an id the text is left empty as well, while
    // the point is kept.
    if (!info || info->getPositionIdFromPosition(position, id) != 0)
        return Types::Position(Types::Position::kInvalidPosition, boost::make_shared<std::string>(), x, y);
    return Types::Position(static_cast<int64_t>(id), longForm(position), x, y);
}

// A parsed long form stands for a position when its element or the first value byte is set.
bool isSet(quorsdk::Position const& position)
{
    if (position.elementId != 0) return true;
    const quorsdk::TaggedValue& value = position.value.tagged;
    const unsigned char* bytes = static_cast<const unsigned char*>(value.data());
    // The size and pointer tests come first, since an empty value has no first byte to read.
    return value.size() > 0 && bytes && bytes[0] != 0;
}

}  // namespace

PositionQuor::PositionQuor(int64_t shortPosition, boost::shared_ptr<std::string> longPosition, double x, double y)
    : Types::Position(shortPosition, longPosition ? longPosition : boost::make_shared<std::string>(), x, y)
{
}

// The lookup runs in the initialiser list because the base takes its text on construction; the
// book is not needed afterwards.
PositionQuor::PositionQuor(int64_t shortPosition, quorsdk::IDigitalBook const& book, double x, double y)
    : Types::Position(shortPosition, longFormOfId(shortPosition, book), x, y)
{
}

PositionQuor::PositionQuor(quorsdk::Position const& position, quorsdk::IDigitalBook const& book)
    : Types::Position(fromSdk(position, book))
{
}

PositionQuor::PositionQuor(PositionQuor const& other) : Types::Position(other) {}

PositionQuor& PositionQuor::operator=(PositionQuor const& other)
{
    Types::Position::operator=(other);
    return *this;
}

PositionQuor::~PositionQuor() {}

quorsdk::Position PositionQuor::createQuorPositionFromVeskPosition(Types::Position const& position,
                                                                   quorsdk::IDigitalBook const& book)
{
    boost::shared_ptr<std::string> text = position.getLongPosition();
    if (text) {
        quorsdk::Position parsed;
        // Every answer but 0 is a failed parse (a short or foreign form), never read further.
        if (quorsdk::__SerializedPosition(*text).toPosition(parsed) == 0 && isSet(parsed)) {
            // A value of any length but two words counts as an offset.
            parsed.value.kind = parsed.value.tagged.size() == 8 ? quorsdk::PositionValue::kPair
                                                                : quorsdk::PositionValue::kOffset;
            // A usable long form wins without a look at the short id, even if the two disagree.
            // Eight value bytes make a pair; four, for instance, an offset.
            return parsed;
        }
    }
    quorsdk::Position result;
    quorsdk::SharedPtr<quorsdk::IBookPositionInfo> info = positionInfo(book);
    if (info && info->getPositionFromPositionId(static_cast<uint32_t>(position.getShortPosition()), result) != 0) {
        logConversionFailure(__LINE__);
        // Drops anything the failed lookup may have written.
        result = quorsdk::Position();
    }
    return result;
}

}  // namespace Plugin
}  // namespace Vesk
