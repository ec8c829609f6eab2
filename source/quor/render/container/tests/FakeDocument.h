// A document whose every operation is a mock, for pages and views laid out in tests.
#ifndef QUOR_CONTAINER_TESTS_FAKEDOCUMENT_H
#define QUOR_CONTAINER_TESTS_FAKEDOCUMENT_H

#include <gmock/gmock.h>

#include "interface/Document.h"

namespace quor_test {

// Stands in for a document with no behaviour of its own: gmock records the calls and answers them
// from the actions a test sets. Without an action, a call returns a null pointer, zero, false or a
// default-constructed object. The methods share no state, so what a setter or a register call
// receives does not show up in a getter. Actions must be set before the code under test makes the
// calls that depend on them.
class FakeDocument : public quor::IDocument {
public:
    // This and getBookPtr are stubbed separately; code that reads the book both ways needs both to
    // answer with the same book.
    MOCK_METHOD(quorsdk::IDigitalBook *, getBook, (), (override));
    MOCK_METHOD(quorsdk::SharedPtr<quorsdk::IDigitalBook>, getBookPtr, (), (override));
    MOCK_METHOD(quorsdk::IBookContent *, getBookContent, (), (override));
    MOCK_METHOD(quor::ResultCode, close, (), (override));
    // Without an action the output pointer is left unwritten, so a test whose code reads it must
    // set the pointer as well as the result.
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
    // The default action returns null and writes nothing to the char buffer.
    MOCK_METHOD(const char *, resolvePath, (char *, const char *), (override));
    MOCK_METHOD(void, setResourceHandler, (quor::Callbacks::Resource::Handler *), (override));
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

}  // namespace quor_test

#endif
