// A gmock document: every operation of the renderer's document interface.
#ifndef QUOR_SERVICES_TESTING_FAKEDOCUMENT_H
#define QUOR_SERVICES_TESTING_FAKEDOCUMENT_H

#include <gmock/gmock.h>

#include "interface/Document.h"

namespace quor {
namespace testing {

class FakeDocument : public IDocument {
public:
    MOCK_METHOD(quorsdk::IDigitalBook *, getBook, (), (override));
    MOCK_METHOD(quorsdk::SharedPtr<quorsdk::IDigitalBook>, getBookPtr, (), (override));
    MOCK_METHOD(quorsdk::IBookContent *, getBookContent, (), (override));
    MOCK_METHOD(ResultCode, close, (), (override));
    MOCK_METHOD(ResultCode, createRender, (const Settings &, DocumentRender **), (override));
    MOCK_METHOD(ResultCode, destroyRender, (DocumentRender *), (override));
    MOCK_METHOD(quorsdk::SharedPtr<quorsdk::__PropertyList>, getStyle, (quorsdk::SymbolID), (override));
    MOCK_METHOD(quorsdk::SharedPtr<quorsdk::IResource>, getResource, (quorsdk::SymbolID), (override));
    MOCK_METHOD(quorsdk::SharedPtr<quorsdk::IComponentLayout>, getComponentLayout, (quorsdk::SymbolID), (override));
    MOCK_METHOD(ResultCode, setDecorationListener, (IContentDecorationDataProvider *), (override));
    MOCK_METHOD(uint32_t, setDecorationStyle1, (IDecorationStyleSource *), (override));
    MOCK_METHOD(uint32_t, setDecorationStyle2, (IDecorationStyleSource *), (override));
    MOCK_METHOD(uint32_t, setDecorationStyle3, (IDecorationStyleSource *), (override));
    MOCK_METHOD(uint32_t, setDecorationStyle4, (IDecorationStyleSource *), (override));
    MOCK_METHOD(uint32_t, resolveDecorationType, (uint32_t), (override));
    MOCK_METHOD(quorsdk::SharedPtr<quorsdk::IComponent>, getComponent, (quorsdk::SymbolID), (override));
    MOCK_METHOD(Hyphenator *, getHyphenationDictionary, (), (override));
    MOCK_METHOD(const char *, resolvePath, (char *, const char *), (override));
    MOCK_METHOD(void, setResourceHandler, (Callbacks::Resource::Handler *), (override));
    MOCK_METHOD(Callbacks::Resource::Handler *, getResourceHandler, (), (override));
    MOCK_METHOD(ResultCode, registerRender, (DocumentRender *), (override));
    MOCK_METHOD(ResultCode, unregisterRender, (DocumentRender *), (override));
    MOCK_METHOD(void, notifyResourceAvailable, (const char *), (override));
    MOCK_METHOD(bool, supportsContinuousPopupProgression, (), (override));
    MOCK_METHOD(bool, isFixedLayout, (), (override));
    MOCK_METHOD(bool, supportsGraphicalHighlights, (), (override));
    MOCK_METHOD(bool, isRightToLeft, (), (override));
    MOCK_METHOD(int32_t, performBookAction, (quorsdk::SymbolID, const quorsdk::PropertyValue &), (override));
};

}  // namespace testing
}  // namespace quor

#endif
