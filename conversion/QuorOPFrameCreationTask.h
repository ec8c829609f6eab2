// Turns a range of the engine's PDF pages into sections of an authoring book: each page a
// section with a portrait and a landscape page template over one storyline, holding one
// container of the page's size, laid out scale-to-fit, whose only child shows the page from
// the PDF file stored once in the book. The sections go in one after the other from the
// given position of the book's first reading order, through the book's current action.
// Before the pages the book is marked fixed-layout with graphical highlights and pan and
// zoom is turned on. Nothing is rolled back on failure: sections made for earlier pages
// stay. Exceptions of the PDF layer pass to the caller of run. A saving task stores the
// pages while it makes them, when the book can: the book on disk is then either as it
// was or holds every page.
#ifndef TAMSOR_QUOROPFRAMECREATIONTASK_H
#define TAMSOR_QUOROPFRAMECREATIONTASK_H

#include "ConversionEngine.h"
#include "SilqInterfaces.h"

namespace tamsor {

struct SourceResource;

class QuorOPFrameCreationTask : public quorconversion::IConversionTask {
public:
    QuorOPFrameCreationTask(const boost::shared_ptr<quorconversion::AbstractConversionEngine> &aEngine,
                            const quorsdk::SharedPtr<silq::ISilqDigitalBook> &aBook, uint32_t aFirstPage,
                            uint32_t aLastPage, uint32_t aPosition, bool aSave);
    ~QuorOPFrameCreationTask() override;

    quorconversion::ConversionResult run() override;

private:
    quorconversion::ConversionResult createFrames();
    quorconversion::ConversionResult setUpTemplates(silq::ISilqObjectFactory &aFactory, silq::ISilqSection &aSection,
                                                    quorsdk::SharedPtr<silq::ISilqStoryline> &aStoryline);
    quorconversion::ConversionResult createPageImage(silq::ISilqObjectFactory &aFactory, uint32_t aPageIndex,
                                                     float aWidth, float aHeight,
                                                     quorsdk::SharedPtr<silq::ISilqImageContainer> &aImage);
    SourceResource &sourceResource();

    boost::shared_ptr<quorconversion::AbstractConversionEngine> fEngine;
    quorsdk::SharedPtr<silq::ISilqDigitalBook> fBook;
    uint32_t fFirstPage;
    uint32_t fLastPage;
    uint32_t fPosition;
    bool fSave;
    // The stored file when the engine is not the PDF engine (which keeps its own).
    boost::shared_ptr<SourceResource> fOwnSource;
};

}  // namespace tamsor

#endif
