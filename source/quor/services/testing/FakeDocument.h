// A gmock document: what containers and pages ask of the document a section belongs to.
#ifndef QUOR_SERVICES_TESTING_FAKEDOCUMENT_H
#define QUOR_SERVICES_TESTING_FAKEDOCUMENT_H

#include <gmock/gmock.h>

#include "interface/Document.h"

namespace quor {
namespace testing {

// Lets a test script a document's answers and check the calls made on it, with no real book behind
// it. Calls are matched against the test's ON_CALL and EXPECT_CALL settings; no state links the
// methods, so a setter does not feed its getter. Without a setting, pointers come back null, bools
// false and integers 0. Set expectations before the code under test runs, as gmock requires.
class FakeDocument : public quor::IDocument {
public:
    // Defined in FakeObjects.cpp, so a test that creates this fake must link that file too.
    FakeDocument();
    ~FakeDocument() override;
    MOCK_METHOD(quorsdk::IDigitalBook *, getBook, (), (override));
    // Stubbed apart from getBook: a test whose code uses both must give both the same book.
    MOCK_METHOD(quorsdk::SharedPtr<quorsdk::IDigitalBook>, getBookPtr, (), (override));
    MOCK_METHOD(quorsdk::IBookContent *, getBookContent, (), (override));
    MOCK_METHOD(quor::ResultCode, close, (), (override));
    // The render comes back through the second argument, which stays unwritten unless an action
    // such as SetArgPointee<1> fills it.
    MOCK_METHOD(quor::ResultCode, createRender, (const quor::Settings &, quor::DocumentRender **), (override));
    MOCK_METHOD(quor::ResultCode, destroyRender, (quor::DocumentRender *), (override));
    MOCK_METHOD(quorsdk::SharedPtr<quorsdk::__PropertyList>, getStyle, (quorsdk::SymbolID), (override));
    MOCK_METHOD(quorsdk::SharedPtr<quorsdk::IResource>, getResource, (quorsdk::SymbolID), (override));
    MOCK_METHOD(quorsdk::SharedPtr<quorsdk::IComponentLayout>, getComponentLayout, (quorsdk::SymbolID), (override));
    MOCK_METHOD(quor::ResultCode, setDecorationListener, (quor::IContentDecorationDataProvider *), (override));
    MOCK_METHOD(uint32_t, setDecorationStyle1, (quor::IDecorationStyleSource *), (override));
    MOCK_METHOD(uint32_t, setDecorationStyle2, (quor::IDecorationStyleSource *), (override));
    MOCK_METHOD(uint32_t, setDecorationStyle3, (quor::IDecorationStyleSource *), (override));
    MOCK_METHOD(uint32_t, setDecorationStyle4, (quor::IDecorationStyleSource *), (override));
    MOCK_METHOD(uint32_t, resolveDecorationType, (uint32_t), (override));
    MOCK_METHOD(quorsdk::SharedPtr<quorsdk::IComponent>, getComponent, (quorsdk::SymbolID), (override));
    MOCK_METHOD(quor::Hyphenator *, getHyphenationDictionary, (), (override));
    MOCK_METHOD(const char *, resolvePath, (char *, const char *), (override));
    MOCK_METHOD(void, setResourceHandler, (quor::Callbacks::Resource::Handler *), (override));
    // Gives null until stubbed, even after setResourceHandler was called with a handler.
    MOCK_METHOD(quor::Callbacks::Resource::Handler *, getResourceHandler, (), (override));
    MOCK_METHOD(quor::ResultCode, registerRender, (quor::DocumentRender *), (override));
    MOCK_METHOD(quor::ResultCode, unregisterRender, (quor::DocumentRender *), (override));
    MOCK_METHOD(void, notifyResourceAvailable, (const char *), (override));
    MOCK_METHOD(bool, supportsContinuousPopupProgression, (), (override));
    MOCK_METHOD(bool, isFixedLayout, (), (override));
    MOCK_METHOD(bool, supportsGraphicalHighlights, (), (override));
    MOCK_METHOD(bool, isRightToLeft, (), (override));
    MOCK_METHOD(int32_t, performBookAction, (quorsdk::SymbolID, const quorsdk::PropertyValue &), (override));
};

}  // namespace testing
}  // namespace quor

// Compiled once, in FakeObjects.cpp.
extern template class ::testing::NiceMock<quor::testing::FakeDocument>;
// Needs the matching QUOR_FAKE_MODES line in FakeObjects.cpp; without it, tests using the wrapper
// can fail to link.
extern template class ::testing::StrictMock<quor::testing::FakeDocument>;

#endif
