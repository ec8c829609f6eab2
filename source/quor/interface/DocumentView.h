// What a document needs of its views. The document view implements it and installs the
// factory that makes views; without a factory a document makes none.
#ifndef QUOR_INTERFACE_DOCUMENTVIEW_H
#define QUOR_INTERFACE_DOCUMENTVIEW_H

#include <cstdint>
#include <functional>
#include <memory>

#include "IReadingOrder.h"
#include "Position.h"
#include "PropertyList.h"
#include "SharedPtr.h"
#include "StringTable.h"

namespace quor {

class Document;
class DocumentRender;
class Settings;

// A laid-out page of a view.
class ViewPage {
public:
    virtual ~ViewPage() {}
    virtual int32_t getSectionId() = 0;
    // False when the page has no such position.
    virtual bool getFirstPosition(quorsdk::Position &out) = 0;
    virtual bool getLastPosition(quorsdk::Position &out) = 0;
    virtual bool containsPosition(const quorsdk::Position &position) = 0;
    // Takes the current decorations anew.
    virtual void attachDecorations() = 0;
};

class DocumentViewLink {
public:
    virtual ~DocumentViewLink() {}
    // The view as the adapter holds it.
    virtual DocumentRender *getRender() = 0;
    virtual const Settings &getSettings() = 0;

    // Every page of every cached section takes the current decorations.
    virtual void attachDecorationsToCachedPages() = 0;
    // Advances the decoration generation, refreshes the cached page images and shows the
    // current page again.
    virtual void refreshDecorations() = 0;
    virtual uint32_t getDecorationGeneration() = 0;
    // Takes over the document's style for the custom type, and refreshes.
    virtual void setDecorationStyle(uint32_t type, const quorsdk::SharedPtr<quorsdk::__PropertyList> &style) = 0;
    // Hands the containers that waited for the resource to the document's registry.
    virtual void notifyResourceAvailable(const quorsdk::ImmutableString &name) = 0;

    // Null before the first page.
    virtual std::shared_ptr<ViewPage> getCurrentPage() = 0;
    virtual void forgetSection(int32_t sectionId) = 0;
    virtual void goToPosition(const quorsdk::Position &position) = 0;
    // The page now on screen takes over the zoom and pan state of the given one.
    virtual void transferZoom(const std::shared_ptr<ViewPage> &from) = 0;
    // Visits in order the laid-out pages of the sections from first to last in reading
    // order, leaving out the section skipped (0: none); the visitor answers false to stop.
    virtual void visitPages(int32_t firstSection, int32_t lastSection, int32_t skippedSection,
                            const std::function<bool(ViewPage &)> &visit) = 0;
};

typedef std::function<DocumentViewLink *(const Settings &, Document &,
                                         const quorsdk::SharedPtr<quorsdk::IReadingOrder> &)>
    DocumentViewFactory;

// Installs the factory (empty: none) for every document.
void setDocumentViewFactory(DocumentViewFactory factory);

}  // namespace quor

#endif
