// gmock fakes of the label text block and the section's highlight drawer.
#ifndef QUOR_SERVICES_TESTING_FAKEDRAWING_H
#define QUOR_SERVICES_TESTING_FAKEDRAWING_H

#include <gmock/gmock.h>

#include "interface/TextWrapper.h"
#include "render/graphics/DecorationRender.h"

namespace quor {
namespace testing {

// Records the text and highlight drawing requested by the code under test, without laying out or
// painting anything. Text set on the wrapper does not affect the sizes it reports; a test scripts
// those itself. Both fakes have implicit constructors, so they are usable from this header alone,
// at the cost of compiling their mocked methods in the including files.
class FakeTextWrapper : public __TextWrapper {
public:
    MOCK_METHOD(void, setSize, (const quorsdk::PropertyValue &, const quorsdk::PropertyValue &, int32_t), (override));
    // Takes as many arguments as the overload above, so an expectation with only wildcards is
    // ambiguous; typed matchers such as An<double>() pick this one.
    MOCK_METHOD(void, setSize, (double, double, int32_t), (override));
    MOCK_METHOD(void, setText, (const char *, int32_t), (override));
    MOCK_METHOD(void, setRangeProperty, (quorsdk::SymbolID, const quorsdk::PropertyValue &, int32_t, int32_t),
                (override));
    MOCK_METHOD(void, setRangeStyle, (const quorsdk::SharedPtr<quorsdk::__PropertyList> &, int32_t, int32_t),
                (override));
    MOCK_METHOD(void, setProperties, (const quorsdk::SharedPtr<quorsdk::__PropertyList> &), (override));
    MOCK_METHOD(quorsdk::IStringTable *, getStringTable, (), (override));
    MOCK_METHOD(void, layout, (), (override));
    MOCK_METHOD(std::shared_ptr<TextIterator>, createTextIterator, (), (override));
    MOCK_METHOD(void, draw, (std::shared_ptr<__AbstractCanvas> &, float, float, bool), (override));
    MOCK_METHOD(void, draw, (std::shared_ptr<__AbstractCanvas> &), (override));
    // Both sizes are outputs. Unstubbed, the caller's floats keep their old values;
    // SetArgReferee<0> and <1> supply new ones.
    MOCK_METHOD(void, getTextSize, (float &, float &), (override));
    MOCK_METHOD(void, setSettings, (const std::shared_ptr<Settings> &), (override));
    MOCK_METHOD(void, setText, (const std::string &), (override));
    MOCK_METHOD(void, setProperty, (quorsdk::SymbolID, const quorsdk::PropertyValue &), (override));
    // Same argument count as the PropertyValue overload, so the second matcher must name its type.
    MOCK_METHOD(void, setProperty, (quorsdk::SymbolID, const std::string &), (override));
    MOCK_METHOD(void, setFontSize, (double), (override));
    MOCK_METHOD(void, layout, (const Rectangle &, int32_t), (override));
    MOCK_METHOD(void, measure, (float &, float &), (override));
    MOCK_METHOD(void, drawAt, (__AbstractCanvas &, float, float), (override));
};

// Its methods return nothing, so a test sees the drawing only through the arguments. Rectangles
// arrive by reference; copy them, for instance with SaveArg, to inspect them after the call.
class FakeDecorationRender : public DecorationRender {
public:
    MOCK_METHOD(void, drawGraphicalHighlight,
                (__AbstractCanvas &, const std::vector<Rectangle> &, const HighlightStyle &, const QuorTransform &,
                 int32_t),
                (override));
    MOCK_METHOD(void, drawHighlightRectangles,
                (__AbstractCanvas &, const std::vector<Rectangle> &, const HighlightStyle &, const QuorTransform &),
                (override));
    MOCK_METHOD(void, drawRoundedSquares, (__AbstractCanvas &, const std::vector<std::vector<Rectangle>> &, uint32_t,
                                           float),
                (override));
};

}  // namespace testing
}  // namespace quor

#endif
