/*
 * Holds the out-of-line destructors of the authoring interfaces, the forwarding of registration
 * and dirty marks to the SDK object behind a wrapper, and the default beginSave for books that
 * save only at once.
 */
#include "SilqInterfaces.h"

#include "UlxObject.h"

namespace silq {

ISilqObject::~ISilqObject() {}

Error ISilqObject::registerMe()
{
    quorsdk::SharedPtr<quorsdk::IUlxObject> object = getUlxObject();
    if (!object || object->registerObject() != 0)
        return kError_RegisterFailed;
    return kError_Success;
}

// Unlike registerMe, this passes over a missing SDK object without a word, as it has no result to
// report it with.
void ISilqObject::markAsDirty()
{
    quorsdk::SharedPtr<quorsdk::IUlxObject> object = getUlxObject();
    if (object)
        object->markAsDirty();
}

ISilqObjectFactory::~ISilqObjectFactory() {}
ISilqDigitalBook::~ISilqDigitalBook() {}

ISilqSaveStream::~ISilqSaveStream() {}

Error ISilqDigitalBook::beginSave(std::unique_ptr<ISilqSaveStream> &out)
{
    out.reset();
    return kError_Failed;
}
ISilqBookContent::~ISilqBookContent() {}
ISilqReadingOrder::~ISilqReadingOrder() {}
ISilqSection::~ISilqSection() {}
ISilqTemplate::~ISilqTemplate() {}
ISilqStoryline::~ISilqStoryline() {}
ISilqResource::~ISilqResource() {}
ISilqAuxiliaryData::~ISilqAuxiliaryData() {}
ISilqContainer::~ISilqContainer() {}
ISilqImageContainer::~ISilqImageContainer() {}
ISilqContainerIterator::~ISilqContainerIterator() {}

}  // namespace silq
