/*
 * Carries out the task in one pass. run marks the book, checks the engine and the page range, and
 * hands over to createFrames, which walks the pages and calls setUpTemplates and createPageImage
 * for each. setUpTemplates returns the storyline that receives the page's frame, and
 * createPageImage returns the image placed inside that frame. The pages share one SourceResource,
 * filled when the PDF is first imported and reused afterwards. Each step hands its failure up as a
 * ConversionResult, so the first one ends the run.
 */
#include "QuorOPFrameCreationTask.h"

#include "PropertyList.h"
#include "QuorOPConversionEngine.h"
#include "UlxSymbols.h"

using quorconversion::ConversionResult;
using quorsdk::PropertyValue;
using quorsdk::SharedPtr;

namespace tamsor {

namespace {

// Capability metadata of a converted book: fixed layout, graphical highlights.
const int32_t kCapabilityCategory = 3;
const int32_t kCapabilityFixedLayout = 2;
const int32_t kCapabilityGraphicalHighlights = 1;

PropertyValue symbol(quorsdk::SymbolID id) { return PropertyValue::initSymbol(id); }
PropertyValue number(float value) { return PropertyValue::setNumber(value, quorsdk::kUnitNone); }
PropertyValue percent(float value) { return PropertyValue::setNumber(value, quorsdk::kUnitPercent); }
PropertyValue integer(int32_t value) { return PropertyValue::setInteger(value, quorsdk::kUnitNone); }

// Keeps the silq error as the detail of the result, so that a caller who sees only the general
// authoring code can still tell the causes apart.
ConversionResult authoring(silq::Error error) { return ConversionResult(ConversionResult::kAuthoringError, error); }

}  // namespace

// Evaluates the call once and, on an error, leaves the enclosing function, which must therefore
// return a ConversionResult. The do/while form makes it a single statement, which the unbraced if
// and else in createFrames rely on.
#define RETURN_IF_FAILED(call)                                  \
    do {                                                        \
        const silq::Error failed_ = (call);                     \
        if (failed_ != silq::kError_Success) return authoring(failed_); \
    } while (0)

// Only stores its arguments. A null engine or book, a wrong range or a wrong position is found by
// run, not here.
QuorOPFrameCreationTask::QuorOPFrameCreationTask(
    const boost::shared_ptr<quorconversion::AbstractConversionEngine> &aEngine,
    const SharedPtr<silq::ISilqDigitalBook> &aBook, uint32_t aFirstPage, uint32_t aLastPage, uint32_t aPosition,
    bool aSave)
    : fEngine(aEngine), fBook(aBook), fFirstPage(aFirstPage), fLastPage(aLastPage), fPosition(aPosition),
      fSave(aSave)
{
}

QuorOPFrameCreationTask::~QuorOPFrameCreationTask() {}

// Finds the record of the imported PDF, which createPageImage reads and fills. The PDF engine's
// own record is preferred because it outlives this task: a second task on the same engine then
// finds the file already imported.
SourceResource &QuorOPFrameCreationTask::sourceResource()
{
    if (QuorOPConversionEngine *pdf = dynamic_cast<QuorOPConversionEngine *>(fEngine.get()))
        return pdf->getSourceResource();
    // For another engine the record is made at first use and goes with the task, so its pages
    // share the file but a later task imports it again.
    if (!fOwnSource) fOwnSource.reset(new SourceResource());
    return *fOwnSource;
}

ConversionResult QuorOPFrameCreationTask::run()
{
    // The book is tested before the engine, so a null book answers kPdfError whatever state the
    // engine is in.
    if (!fBook || !fBook->isValid()) return ConversionResult(ConversionResult::kPdfError);
    const PropertyValue on = integer(1);
    if (!fBook->setMetadataValue(kCapabilityCategory, kCapabilityFixedLayout, &on))
        return ConversionResult(ConversionResult::kPdfError);
    if (!fBook->setMetadataValue(kCapabilityCategory, kCapabilityGraphicalHighlights, &on))
        return ConversionResult(ConversionResult::kPdfError);

    // From here on the two metadata marks are already set on the book, and the failures below
    // leave them there.
    if (!fEngine) return ConversionResult(ConversionResult::kMissingObject);
    QuorOPConversionEngine *pdf = dynamic_cast<QuorOPConversionEngine *>(fEngine.get());
    // The status of the PDF layer travels as the detail of the next two failures; an engine of
    // another kind gives 0.
    const int32_t pdfStatus = pdf ? pdf->getPdfStatus() : 0;
    // Every engine status other than success becomes kFormatError here, so the cause has to be
    // read from the detail.
    if (fEngine->getStatus() != ConversionResult::kSuccess)
        return ConversionResult(ConversionResult::kFormatError, pdfStatus);
    if (!fEngine->isReady()) return ConversionResult(ConversionResult::kNoPage, pdfStatus);

    uint32_t count = 0;
    const ConversionResult counted = fEngine->getPageCount(count);
    if (!counted.ok()) return counted;
    // Pages count from 0 and the last one is included. With 3 pages, 0 to 2 passes, 0 to 3 fails
    // because 3 >= 3, and 2 to 1 fails because it runs backwards. A document without pages fails
    // for any range.
    if (fLastPage < fFirstPage || fLastPage >= count) return ConversionResult(ConversionResult::kInvalidRange);

    SharedPtr<silq::ISilqBookContent> content;
    RETURN_IF_FAILED(fBook->getBookContent(content));
    // A call that succeeds but hands back nothing is treated as a failure too, since the pointer
    // is used right after.
    if (!content) return authoring(silq::kError_Failed);
    SharedPtr<silq::ISilqDocumentData> documentData;
    RETURN_IF_FAILED(content->getDocumentData(documentData));
    if (!documentData) return authoring(silq::kError_Failed);
    RETURN_IF_FAILED(documentData->setProperty(quorsdk::kSym_pan_zoom, symbol(quorsdk::kSym_enabled)));

    return createFrames();
}

ConversionResult QuorOPFrameCreationTask::createFrames()
{
    SharedPtr<silq::ISilqObjectFactory> factory;
    const silq::Error gotFactory = fBook->getObjectFactory(factory);
    // A failed factory lookup has its own code instead of the general authoring one, with the silq
    // error as detail.
    if (gotFactory != silq::kError_Success) return ConversionResult(ConversionResult::kNoFactory, gotFactory);
    if (!factory) return ConversionResult(ConversionResult::kMissingObject);

    SharedPtr<silq::ISilqReadingOrder> order;
    RETURN_IF_FAILED(fBook->getReadingOrder(order, 0));
    if (!order) return ConversionResult(ConversionResult::kMissingObject);
    const int32_t sections = order->getSectionCount();
    // A position equal to the section count is allowed and appends: with 5 sections, 5 passes and
    // 6 does not. The negative test has to come first, since the cast would turn a negative count
    // into a huge one that lets every position through.
    if (sections < 0 || static_cast<uint32_t>(sections) < fPosition)
        return ConversionResult(ConversionResult::kInvalidRange);

    // A saving task stores each finished page while it makes the next, in one transaction
    // committed after the last page; a failure of either side ends both, and the stream
    // let go of unfinished keeps nothing. It begins before the first page: the PDF file that
    // page stores in the book is written in the same transaction, before the stream's thread
    // takes the database at the first page handed over (the file's row outlives a rollback).
    std::unique_ptr<silq::ISilqSaveStream> stream;
    // A book that cannot stream its save is saved at the end.
    if (fSave && fBook->beginSave(stream) != silq::kError_Success) stream.reset();
    uint32_t insertAt = fPosition;
    // Page and position advance together: pages 0 to 2 from position 2 go in at 2, 3 and 4, and
    // the section formerly at 2 ends up at 5.
    for (uint32_t page = fFirstPage; page <= fLastPage; ++page, ++insertAt) {
        float width = 0;
        float height = 0;
        // Measured before anything is made for the page, so a page without a size leaves no
        // section behind.
        const ConversionResult measured = fEngine->getPageSize(page, width, height);
        if (!measured.ok()) return measured;

        SharedPtr<silq::ISilqSection> section;
        RETURN_IF_FAILED(factory->createSection(section, true));
        if (!section) return authoring(silq::kError_Section);

        SharedPtr<silq::ISilqStoryline> storyline;
        const ConversionResult templates = setUpTemplates(*factory, *section, storyline);
        if (!templates.ok()) return templates;
        if (!storyline) return ConversionResult(ConversionResult::kMissingObject);

        SharedPtr<silq::ISilqContainer> frame;
        RETURN_IF_FAILED(factory->createContainer(frame, true));
        if (!frame) return authoring(silq::kError_Failed);
        RETURN_IF_FAILED(storyline->addContainer(frame));
        RETURN_IF_FAILED(frame->setLayout(symbol(quorsdk::kSym_scale_fit)));
        RETURN_IF_FAILED(frame->setProperty(quorsdk::kSym_fixed_width, number(width), true));
        RETURN_IF_FAILED(frame->setProperty(quorsdk::kSym_fixed_height, number(height), true));
        RETURN_IF_FAILED(frame->setProperty(quorsdk::kSym_float, symbol(quorsdk::kSym_center), true));
        RETURN_IF_FAILED(frame->setProperty(quorsdk::kSym_fit_text, symbol(quorsdk::kSym_force), true));

        SharedPtr<silq::ISilqImageContainer> image;
        const ConversionResult imaged = createPageImage(*factory, page, width, height, image);
        if (!imaged.ok()) return imaged;
        RETURN_IF_FAILED(frame->addChild(image));

        // The section joins the reading order only when its frame and image are complete. A
        // failure earlier in the page therefore leaves only whole pages in the order.
        RETURN_IF_FAILED(order->addSection(section, static_cast<int32_t>(insertAt)));
        // Handed over last, because the stream may store the section while the next page is made;
        // this task does not change it afterwards.
        if (stream) RETURN_IF_FAILED(stream->write(section));
        if (page == fLastPage) break;  // a last page of 0xFFFFFFFF must not wrap round
    }

    // Without a stream a saving task stores the whole book here, after the last page. A task that
    // does not save leaves the sections in the open book only.
    if (stream) RETURN_IF_FAILED(stream->finish());
    else if (fSave) RETURN_IF_FAILED(fBook->save(1));
    return ConversionResult();
}

ConversionResult QuorOPFrameCreationTask::setUpTemplates(silq::ISilqObjectFactory &aFactory,
                                                         silq::ISilqSection &aSection,
                                                         SharedPtr<silq::ISilqStoryline> &aStoryline)
{
    silq::SilqTemplateVector &templates = aSection.getTemplates();
    // A new section is expected to bring its first template along; that one becomes the portrait
    // template, and only the landscape one is created here.
    if (templates.empty() || !templates[0]) return ConversionResult(ConversionResult::kMissingObject);
    SharedPtr<silq::ISilqTemplate> portrait = templates[0];
    quorsdk::__PropertyList *portraitProperties = portrait->peekProperties();
    if (!portraitProperties) return ConversionResult(ConversionResult::kMissingObject);
    portraitProperties->setProperty(quorsdk::kSym_layout, symbol(quorsdk::kSym_vertical), false);
    portraitProperties->setProperty(quorsdk::kSym_type, symbol(quorsdk::kSym_container), false);
    RETURN_IF_FAILED(portrait->setCondition(symbol(quorsdk::kSym_isPortrait)));

    SharedPtr<silq::ISilqTemplate> landscape;
    RETURN_IF_FAILED(aFactory.createTemplate(landscape));
    if (!landscape) return authoring(silq::kError_Failed);
    quorsdk::__PropertyList *landscapeProperties = landscape->peekProperties();
    if (!landscapeProperties) return ConversionResult(ConversionResult::kMissingObject);
    landscapeProperties->setProperty(quorsdk::kSym_layout, symbol(quorsdk::kSym_overflow), false);
    landscapeProperties->setProperty(quorsdk::kSym_type, symbol(quorsdk::kSym_container), false);
    RETURN_IF_FAILED(landscape->setCondition(symbol(quorsdk::kSym_isLandscape)));
    landscapeProperties->setProperty(quorsdk::kSym_width, percent(100), false);
    landscapeProperties->setProperty(quorsdk::kSym_fixed_width, percent(100), false);

    SharedPtr<silq::ISilqStoryline> storyline;
    // The landscape template is given the portrait's storyline instead of one of its own, so the
    // frame added once by createFrames appears in both orientations.
    RETURN_IF_FAILED(portrait->getStoryline(storyline));
    RETURN_IF_FAILED(landscape->setStoryline(storyline));
    RETURN_IF_FAILED(aSection.addTemplate(landscape));
    // Set as the last step, so the caller's pointer is untouched when any step above fails.
    aStoryline = storyline;
    return ConversionResult();
}

ConversionResult QuorOPFrameCreationTask::createPageImage(silq::ISilqObjectFactory &aFactory, uint32_t aPageIndex,
                                                          float aWidth, float aHeight,
                                                          SharedPtr<silq::ISilqImageContainer> &aImage)
{
    if (!fBook->getBook()) return ConversionResult(ConversionResult::kMissingObject);
    SharedPtr<silq::ISilqImageContainer> image;
    RETURN_IF_FAILED(aFactory.createImageContainer(image, true));
    if (!image) return authoring(silq::kError_Failed);

    SourceResource &source = sourceResource();
    // An empty stream name means that the PDF has not been imported yet. The first page fills the
    // record and the following pages skip this block.
    if (source.streamName.empty()) {
        std::string streamName;
        int32_t recordId = 0;
        // The import writes to local variables, so a failed one leaves the shared record empty and
        // a later attempt imports again.
        RETURN_IF_FAILED(aFactory.importResourceFile(fEngine->getSourcePath().c_str(), streamName, recordId));
        source.streamName = streamName;
        source.recordId = recordId;
    }

    SharedPtr<silq::ISilqResource> resource;
    RETURN_IF_FAILED(aFactory.createResource(resource, true));
    if (!resource) return authoring(silq::kError_Failed);
    RETURN_IF_FAILED(resource->setLocation(source.streamName.c_str(), source.recordId));
    RETURN_IF_FAILED(resource->setProperty(quorsdk::kSym_format, symbol(quorsdk::kSym_pdf)));
    RETURN_IF_FAILED(resource->setProperty(quorsdk::kSym_resource_width, number(aWidth)));
    RETURN_IF_FAILED(resource->setProperty(quorsdk::kSym_resource_height, number(aHeight)));
    // This is the page's index in the PDF, not the section's place in the book: page 1 inserted at
    // position 5 still carries 1. Together with the shared location it is what tells the pages'
    // resources apart.
    RETURN_IF_FAILED(resource->setProperty(quorsdk::kSym_page_index, integer(static_cast<int32_t>(aPageIndex))));
    RETURN_IF_FAILED(image->setImage(resource));
    aImage = image;
    return ConversionResult();
}

}  // namespace tamsor
