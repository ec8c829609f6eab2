/*
 * Turns a PDF into book pages and reports the outcome as a small status in a completion event. The
 * thread body, convert, calls run, which opens an engine and hands it to a frame creation task.
 * The source check goes through the same openEngine, so it applies the same tests as a real
 * conversion. Failures come back either as result codes, which statusForCode maps, or as
 * exceptions, which convert and checkSource turn into a status.
 */
#include "ConversionWorkflow.h"

#include <limits>

#include "ConversionEngineFactory.h"
#include "QuorOPConversionEngine.h"
#include "QuorOPFrameCreationTask.h"
#include "SilqWorkspaceBook.h"
#include "TomeEvents.h"
#include "pdfwrapper/PDFError.h"

namespace tomecore {

int ConversionWorkflow::statusForCode(int32_t aCode)
{
    // No code maps to kConverted, so callers must test for success before they ask for a status.
    switch (aCode) {
    case quorconversion::ConversionResult::kFormatError:
    case quorconversion::ConversionResult::kPdfError:
    case quorconversion::ConversionResult::kNoPage:
        return kUnreadable;
    case quorconversion::ConversionResult::kFileError:
        return kCannotOpen;
    case quorconversion::ConversionResult::kPasswordError:
        return kPasswordProtected;
    default:
        return kFailed;
    }
}

void ConversionWorkflow::convert(quorsdk::SharedPtr<EventDispatcher> aDispatcher,
                                 boost::shared_ptr<IWorkspace> aWorkspace, std::string aPath, uint32_t aPosition,
                                 bool aSave)
{
    int status = kFailed;
    int pages = 0;
    try {
        status = run(aWorkspace, aPath, aPosition, aSave, pages);
    } catch (const FSPDFWrapper::FoxitWrapperException &) {
        status = kUnreadable;
    } catch (...) {
        status = kFailed;
    }
    if (status != kConverted) pages = 0;
    // The conversion has already run by now; a null dispatcher only means that nothing is
    // published.
    if (!aDispatcher) return;
    try {
        aDispatcher->publishEvent(
            quorsdk::SharedPtr<Event>(new tomeevents::ConversionCompleteEvent(status, aPath, pages)));
    } catch (...) {
        // Nobody on this thread to tell; the thread must not die of it.
    }
}

int ConversionWorkflow::openEngine(const std::string &aPath,
                                   boost::shared_ptr<quorconversion::AbstractConversionEngine> &aEngine,
                                   uint32_t &aPageCount)
{
    const quorconversion::ConversionResult created =
        quorconversion::ConversionEngineFactory::createEngine(aPath, quorconversion::kEnginePdf, aEngine);
    // Success without an engine has no error code to map, so it becomes kFailed.
    if (!created.ok() || !aEngine) return created.ok() ? kFailed : statusForCode(created.code);

    boost::shared_ptr<tamsor::QuorOPConversionEngine> pdf =
        boost::dynamic_pointer_cast<tamsor::QuorOPConversionEngine>(aEngine);
    if (!pdf) return kFailed;
    // Zeroed first, so a call that leaves the count untouched is rejected below as an empty
    // document.
    aPageCount = 0;
    pdf->getPageCount(aPageCount);
    // Zero would make run's count - 1 wrap around, and a count above the int maximum would not fit
    // the event's page count.
    if (aPageCount == 0 || aPageCount > static_cast<uint32_t>(std::numeric_limits<int>::max())) return kFailed;
    return kConverted;
}

int ConversionWorkflow::checkSource(const std::string &aPath)
{
    try {
        boost::shared_ptr<quorconversion::AbstractConversionEngine> engine;
        uint32_t count = 0;
        return openEngine(aPath, engine, count);
    } catch (const FSPDFWrapper::FoxitWrapperException &) {
        return kUnreadable;
    } catch (...) {
        return kFailed;
    }
}

int ConversionWorkflow::run(const boost::shared_ptr<IWorkspace> &aWorkspace, const std::string &aPath,
                            uint32_t aPosition, bool aSave, int &aPageCount)
{
    boost::shared_ptr<quorconversion::AbstractConversionEngine> engine;
    uint32_t count = 0;
    const int opened = openEngine(aPath, engine, count);
    if (opened != kConverted) return opened;

    quorsdk::SharedPtr<silq::ISilqDigitalBook> book = getDigitalBook(aWorkspace);
    // The page range is passed as first and last index: a PDF of 12 pages gives 0 and 11.
    boost::shared_ptr<quorconversion::IConversionTask> task(
        new tamsor::QuorOPFrameCreationTask(engine, book, 0, count - 1, aPosition, aSave));
    // A saving task stores the pages while it converts them.
    const quorconversion::ConversionResult result = task->run();
    if (!result.ok()) return statusForCode(result.code);
    aPageCount = static_cast<int>(count);
    return kConverted;
}

}  // namespace tomecore
