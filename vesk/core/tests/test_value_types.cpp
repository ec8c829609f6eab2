/*
 * Pins the behaviour of small value types: positions, colours, rectangles, properties, exceptions,
 * byte buffers and plain UI handles. Many of the tests copy or change a value and then check what
 * is shared and what is kept apart: positions share their long form, properties clone their value,
 * and exceptions carry their own text. Each test builds the objects it changes, so none depends on
 * another having run first.
 */
#include <Vesk/Core/Exception.h>
#include <Vesk/Core/UIHandle.h>
#include <Vesk/Types/Buffer.h>
#include <Vesk/Types/Color.h>
#include <Vesk/Types/Position.h>
#include <Vesk/Types/PositionRange.h>
#include <Vesk/Types/Property.h>
#include <Vesk/Types/Rect25D.h>

#include <boost/make_shared.hpp>
#include <gtest/gtest.h>

#include <cstring>

using Vesk::Types::Color;
using Vesk::Types::Position;

namespace {

// Takes y before x, the reverse of the Position constructor, which matches the rank the two have
// in compare. Each call makes a new string, so two positions share a long form only when one is
// copied from the other.
Position pos(int64_t shortPosition, double y, double x, std::string const& text = "")
{
    return Position(shortPosition, boost::make_shared<std::string>(text), x, y);
}

} // namespace

TEST(VeskPosition, DefaultIsInvalidWithEmptyLongForm)
{
    Position p;
    EXPECT_FALSE(static_cast<bool>(p));
    EXPECT_EQ(-1, p.getShortPosition());
    ASSERT_TRUE(p.getLongPosition());
    EXPECT_EQ("", *p.getLongPosition());
    EXPECT_EQ(-1, Position::kInvalidPosition);
}

TEST(VeskPosition, ValidityFollowsShortPositionOnly)
{
    EXPECT_TRUE(static_cast<bool>(pos(0, 0, 0)));
    EXPECT_FALSE(static_cast<bool>(pos(-1, 5, 7)));
}

TEST(VeskPosition, OrderTable)
{
    struct Case {
        Position a, b;
        int expected; // sign of a.compare(b)
    };
    Case const cases[] = {
        {pos(7, 1.0, 500.0), pos(7, 2.0, 0.0), -1},  // y decides before x
        {pos(7, 0.0, 3.0), pos(7, 1e-17, 3.0), 0},   // within the epsilon
        {pos(7, 1.0, 1.0), pos(8, 0.0, 0.0), -1},    // short position first
        {pos(5000000000LL, 0, 0), pos(1, 0, 0), 1},  // all 64 bits compare
        {pos(4294967297LL, 0, 0), pos(1, 0, 0), 1},  // equal low 32 bits are not equal
        {pos(-2, 0, 0), pos(1, 0, 0), -1},           // signed
        {pos(7, 3.0, 1.0), pos(7, 3.0, 2.0), -1},    // then x
        {pos(7, 3.0, 1.0, "a"), pos(7, 3.0, 1.0, "b"), 0}, // long form ignored
    };
    for (Case const& c : cases) {
        int const got = c.a.compare(c.b);
        // Only the sign of compare is relied on: the expression turns any positive result into 1,
        // any negative one into -1 and leaves 0.
        EXPECT_EQ(c.expected, (got > 0) - (got < 0)) << c.a.getShortPosition() << " vs " << c.b.getShortPosition();
        // The six operators must agree with that sign, so == also accepts differences within the
        // epsilon and ignores the long form.
        EXPECT_EQ(c.expected < 0, c.a < c.b);
        EXPECT_EQ(c.expected <= 0, c.a <= c.b);
        EXPECT_EQ(c.expected > 0, c.a > c.b);
        EXPECT_EQ(c.expected >= 0, c.a >= c.b);
        EXPECT_EQ(c.expected == 0, c.a == c.b);
        EXPECT_EQ(c.expected != 0, c.a != c.b);
    }
}

TEST(VeskPosition, CopiesShareTheLongForm)
{
    Position a = pos(3, 1, 2, "abc");
    Position b(a);
    Position c;
    c = a;
    *b.getLongPosition() = "changed";
    // Copy construction and assignment both copy the pointer and not the string, so a write
    // through b shows in a.
    EXPECT_EQ("changed", *a.getLongPosition());
    EXPECT_EQ(a.getLongPosition().get(), c.getLongPosition().get());
    EXPECT_EQ(3, c.getShortPosition());
    EXPECT_EQ(2.0, c.getX());
    EXPECT_EQ(1.0, c.getY());
}

TEST(VeskPosition, RangeKeepsStartAndEnd)
{
    Vesk::Types::PositionRange r(pos(1, 0, 0), pos(9, 0, 0));
    EXPECT_EQ(1, r.getStart().getShortPosition());
    EXPECT_EQ(9, r.getEnd().getShortPosition());
    Vesk::Types::PositionRange empty;
    EXPECT_FALSE(static_cast<bool>(empty.getStart()));
}

TEST(VeskColor, BytesPackInEveryOrder)
{
    // The casts select the byte constructor, which divides by 255. The float constructor would
    // keep 255 as it is.
    Color c((unsigned char)255, (unsigned char)0, (unsigned char)128, (unsigned char)255);
    EXPECT_EQ(1.0f, c.getRed());
    EXPECT_EQ(0.0f, c.getGreen());
    EXPECT_EQ(128 / 255.0f, c.getBlue());
    EXPECT_EQ(1.0f, c.getAlpha());
    EXPECT_EQ(128, c.getBlueAsUInt8());
    // The letters of an order run from the highest byte to the lowest. With red FF, green 00, blue
    // 80 and alpha FF, RGBA reads FF 00 80 FF and BGRA reads 80 00 FF FF.
    EXPECT_EQ(0xFF0080FFu, c.get32BitRepresentation(Color::RGBA));
    EXPECT_EQ(0x8000FFFFu, c.get32BitRepresentation(Color::BGRA));
    EXPECT_EQ(0xFFFF0080u, c.get32BitRepresentation(Color::ARGB));
    EXPECT_EQ(0xFF8000FFu, c.get32BitRepresentation(Color::ABGR));
}

TEST(VeskColor, ConstantsPack)
{
    for (Color::ByteOrder order : {Color::RGBA, Color::BGRA, Color::ARGB, Color::ABGR})
        EXPECT_EQ(0xFFFFFFFFu, Color::s_white.get32BitRepresentation(order));
    EXPECT_EQ(0x000000FFu, Color::s_black.get32BitRepresentation(Color::RGBA));
    EXPECT_EQ(0xFF000000u, Color::s_black.get32BitRepresentation(Color::ARGB));
    EXPECT_EQ(0xFF0000FFu, Color::s_red.get32BitRepresentation(Color::RGBA));
    EXPECT_EQ(0x00FF00FFu, Color::s_green.get32BitRepresentation(Color::RGBA));
    EXPECT_EQ(0x0000FFFFu, Color::s_blue.get32BitRepresentation(Color::RGBA));
}

TEST(VeskColor, FloatsAreKeptAndBytesClamp)
{
    Color c(1.5f, 0.5f, -0.25f, 1.0f);
    // The float getters return what was passed in, even outside 0 to 1; only the conversion to
    // bytes clamps. 1.5 becomes 255, -0.25 becomes 0, and 0.5 * 255 = 127.5 rounds up to 128.
    EXPECT_EQ(1.5f, c.getRed());
    EXPECT_EQ(255, c.getRedAsUInt8());
    EXPECT_EQ(128, c.getGreenAsUInt8());
    EXPECT_EQ(0, c.getBlueAsUInt8());
    EXPECT_EQ(255, c.getAlphaAsUInt8());
}

TEST(VeskColor, EveryByteRoundTrips)
{
    // All 256 values are tried because b / 255.0f is often inexact, and cutting off the fraction
    // on the way back could give the value one below.
    for (int b = 0; b <= 255; ++b) {
        unsigned char const v = static_cast<unsigned char>(b);
        Color c(v, v, v, v);
        ASSERT_EQ(b, c.getRedAsUInt8());
        ASSERT_EQ(b, c.getGreenAsUInt8());
        ASSERT_EQ(b, c.getBlueAsUInt8());
        ASSERT_EQ(b, c.getAlphaAsUInt8());
    }
}

TEST(VeskColor, EqualityTolerance)
{
    Color a(0.5f, 0.25f, 0.125f, 1.0f);
    EXPECT_TRUE(a == Color(0.5f, 0.25f + 1e-8f, 0.125f, 1.0f));
    // A shift of 1e-6 in a single channel is already enough to make two colours differ.
    EXPECT_TRUE(a != Color(0.5f, 0.25f + 1e-6f, 0.125f, 1.0f));
    Color b = Color::s_black;
    b = a;
    EXPECT_TRUE(b == a);
}

TEST(VeskRect25D, DefaultLargestAndPointTest)
{
    Vesk::Types::Rect25D d;
    EXPECT_EQ(0, d.getX());
    EXPECT_EQ(0u, d.getWidth());
    EXPECT_EQ(0u, d.getZ());
    Vesk::Types::Rect25D big = Vesk::Types::Rect25D::largest();
    // The largest signed 32-bit number, although the getter returns an unsigned value.
    EXPECT_EQ(2147483647u, big.getWidth());
    EXPECT_EQ(2147483647u, big.getHeight());

    Vesk::Types::Rect25D r(10, 20, 30, 40, 1);
    // The left and top edges belong to the rectangle, the right and bottom ones do not. Here x
    // runs from 10 up to but not including 10 + 30 = 40, and y from 20 up to but not including 20
    // + 40 = 60.
    EXPECT_TRUE(r.contains(10.0f, 20.0f));
    EXPECT_TRUE(r.contains(39.5f, 59.5f));
    EXPECT_FALSE(r.contains(40.0f, 30.0f));
    EXPECT_FALSE(r.contains(9.9f, 30.0f));
    EXPECT_FALSE(r.contains(20.0f, 60.0f));
}

TEST(VeskProperty, CopyClonesTheValue)
{
    Vesk::Types::Property p("zoom", 2.5);
    Vesk::Types::Property q(p);
    q.setValue(std::string("x"));
    EXPECT_EQ("zoom", q.getName());
    // q now holds a string. Had the two shared one value, this any_cast to double would throw.
    EXPECT_EQ(2.5, boost::any_cast<double>(p.getValue()));
}

TEST(VeskException, TextsAndClasses)
{
    EXPECT_STREQ("Exception", Vesk::Core::Exception().what());
    EXPECT_STREQ("Exception", Vesk::Core::UnknownFormat().what());
    EXPECT_STREQ("Exception", Vesk::Core::InvalidArgument().what());
    EXPECT_STREQ("Exception", Vesk::Core::FileSystemError().what());
    EXPECT_STREQ("unsupported player type", Vesk::Core::InvalidArgument("unsupported player type").what());
    EXPECT_STREQ("OpenGL ES 2.0 Error", Vesk::Core::GLESException("OpenGL ES 2.0 Error").what());

    // A text built at run time stays valid in copies after the original is gone.
    Vesk::Core::Exception* copy = nullptr;
    {
        std::string text = "built " + std::to_string(42);
        Vesk::Core::InvalidArgument original(text);
        copy = new Vesk::Core::InvalidArgument(original);
    }
    EXPECT_STREQ("built 42", copy->what());
    delete copy;

    try {
        throw Vesk::Core::UnknownFormat();
    } catch (Vesk::Core::Exception const& e) {
        // Catching by reference to the base keeps the thrown type, so callers can still tell the
        // classes apart.
        EXPECT_TRUE(dynamic_cast<Vesk::Core::UnknownFormat const*>(&e));
    }
}

TEST(VeskOwnBuffer, ReleasesOnceAndChecksItsArguments)
{
    int released = 0;
    // Counts its calls besides freeing the array, so both a missing and a doubled release show in
    // the number.
    auto release = [&released](unsigned char* p) {
        ++released;
        delete[] p;
    };
    {
        Vesk::Types::OwnBuffer b(new unsigned char[4]{1, 2, 3, 4}, 4, release);
        EXPECT_EQ(4u, b.getSize());
        EXPECT_EQ(3, b.getData()[2]);
        EXPECT_EQ(b.getData(), b.getWritableData());
        // Taking new bytes releases the old array through the function it came with, which makes
        // the first release.
        b.reset(new unsigned char[2], 2, release);
        EXPECT_EQ(1, released);
        // Handing the buffer its own bytes again does not free them.
        b.reset(b.getWritableData(), 2, release);
        EXPECT_EQ(1, released);
        unsigned char stray[1];
        // Bytes without a release function are refused. The size checked next is still 2, so the
        // failed reset leaves the buffer with what it had.
        EXPECT_THROW(b.reset(stray, 1, Vesk::Types::OwnBuffer::ReleaseFunction()), Vesk::Core::InvalidArgument);
        EXPECT_EQ(2u, b.getSize());
    }
    // The first array went at the reset and the second with the destructor; the refused stray
    // bytes add nothing.
    EXPECT_EQ(2, released);
    unsigned char stray[1];
    EXPECT_THROW(Vesk::Types::OwnBuffer(stray, 1, Vesk::Types::OwnBuffer::ReleaseFunction()),
                 Vesk::Core::InvalidArgument);
    // A default buffer has no data, and unlike one given bytes it needs no release function.
    Vesk::Types::OwnBuffer empty;
    EXPECT_EQ(nullptr, empty.getData());
}

TEST(VeskUIHandle, PlainHandleAnswersFalse)
{
    Vesk::Core::UIHandle h;
    EXPECT_FALSE(h.isDispatch());
}
