// The resource creator: an external_resource (or plug-in resource) entity read into a
// resource object, named by its resource_name.
#ifndef QUORSDK_RESOURCECREATOR_H
#define QUORSDK_RESOURCECREATOR_H

#include "AbstractCreator.h"
#include "AbstractParserHandler.h"
#include "SharedPtr.h"
#include "SimpleIStream.h"

namespace quorsdk {

class IResource;
class Resource;

class QUORSDK_API ResourceCreator : public AbstractCreator {
public:
    explicit ResourceCreator(IDigitalBook *book) : AbstractCreator(book) {}
    ~ResourceCreator() override;
    // 0 with the new resource; 4 (out untouched) when the stream holds no value or its
    // parse fails. Built with the objects.
    virtual int create(SharedPtr<IResource> &out, const SharedPtr<__ISimpleIStream> &stream);
};

// The resource's struct: every field becomes a property of the resource, except lists
// (only referred_resources is read; its strings become symbols) and version_info.
class QUORSDK_API ResourceParserHandler : public AbstractParserHandler {
public:
    ResourceParserHandler(IDigitalBook *book, const SharedPtr<Resource> &target)
        : AbstractParserHandler(book), m_target(target)
    {
    }
    ~ResourceParserHandler() override;
    int handleValue(StreamParser *parser, SymbolID field, PropertyValue value) override;
    int handleStruct(StreamParser *parser, SymbolID field) override;
    int handleList(StreamParser *parser, SymbolID field) override;
    int handleEnd(StreamParser *) override { return 0; }

private:
    SharedPtr<Resource> m_target;
};

}  // namespace quorsdk

#endif
