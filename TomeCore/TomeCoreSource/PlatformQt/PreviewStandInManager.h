// The previewer's in-process manager while the program draws pages with its page-view
// stand-in: a device-sized stand-in view shows the creator's book, one section a page.
#ifndef TOMEQT_PREVIEWSTANDINMANAGER_H
#define TOMEQT_PREVIEWSTANDINMANAGER_H

#include <memory>

#include "BookViewManager.h"

// For setInProcessManagerFactory.
std::unique_ptr<BookViewManagerImpl> makeStandInPreviewManager();

#endif
