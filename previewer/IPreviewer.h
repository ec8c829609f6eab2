// The previewer's entry for the creator: show a book in device frames, hear when the
// previewer's windows are gone.
#ifndef PREVIEWER_IPREVIEWER_H
#define PREVIEWER_IPREVIEWER_H

#include <string>

#include <boost/shared_ptr.hpp>

#include "SharedPtr.h"

namespace quorsdk {
class IDigitalBook;
}

class IPreviewerEventHandler {
public:
    virtual ~IPreviewerEventHandler() {}
    // Once the previewer's windows are gone.
    virtual void previewerClosed() = 0;
};

class IPreviewer {
public:
    virtual void previewBookFile(const std::string &aPath) = 0;
    // The creator's opened book from a location (its selected page).
    virtual void previewBook(const quorsdk::SharedPtr<quorsdk::IDigitalBook> &aBook, int aLocationIndex) = 0;
    virtual void setEventHandler(const boost::shared_ptr<IPreviewerEventHandler> &aHandler) = 0;
    virtual void close() = 0;
    virtual ~IPreviewer() {}
};

// A handle on the one previewer; every handle drives the same windows.
void createInlinePreviewer(boost::shared_ptr<IPreviewer> &aPreviewer);

#endif
