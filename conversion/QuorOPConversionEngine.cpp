/*
 * Puts a PDF document behind the conversion engine interface. The constructor opens the file and
 * fixes a status, which the page queries and createTask() check first, so they use the document
 * only after a successful open. Answers of the PDF layer pass through toEngineCode() into the
 * engine's own codes. createTask() validates a request and hands it to a task object together with
 * a shared pointer to this engine.
 */
#include "QuorOPConversionEngine.h"

#include "QuorOPFrameCreationTask.h"
#include "SilqInterfaces.h"
#include "pdfwrapper/PDFDocument.h"
#include "pdfwrapper/PDFPage.h"

using quorconversion::ConversionResult;

namespace tamsor {

QuorOPConversionEngine::QuorOPConversionEngine(const std::string &aPath)
    : AbstractConversionEngine(aPath), fStatus(0), fReady(false), fPdfStatus(0)
{
    fDocument = FSPDFWrapper::createPDFDocument(aPath);
    // No document counts as an unknown error, which becomes kPdfError; a status of 0 therefore
    // implies a non-null fDocument, and the methods below rely on that.
    fPdfStatus = fDocument ? fDocument->getStatus() : FSPDFWrapper::PDF_UNKNOWN_ERROR;
    fStatus = toEngineCode(fPdfStatus);
    fReady = fStatus == ConversionResult::kSuccess;
}

QuorOPConversionEngine::~QuorOPConversionEngine() {}

int32_t QuorOPConversionEngine::toEngineCode(int32_t aPdfError)
{
    switch (aPdfError) {
    case FSPDFWrapper::PDF_SUCCESS:
        return ConversionResult::kSuccess;
    case FSPDFWrapper::PDF_FORMAT_ERROR:
        return ConversionResult::kFormatError;
    case FSPDFWrapper::PDF_FILE_ERROR:
        return ConversionResult::kFileError;
    case FSPDFWrapper::PDF_PASSWORD_ERROR:
        return ConversionResult::kPasswordError;
    default:
        return ConversionResult::kPdfError;
    }
}

ConversionResult QuorOPConversionEngine::getPageCount(uint32_t &aCount)
{
    if (fStatus != ConversionResult::kSuccess) return ConversionResult(fStatus);
    int32_t count = 0;
    const FSPDFWrapper::PDFError answer = fDocument->getPageCount(count);
    // Clamped before the cast, since -1 would turn into 4294967295 pages; written also when the
    // layer reports an error.
    aCount = count > 0 ? static_cast<uint32_t>(count) : 0;
    return ConversionResult(toEngineCode(answer));
}

ConversionResult QuorOPConversionEngine::getPageSize(uint32_t aIndex, float &aWidth, float &aHeight)
{
    aWidth = 0;
    aHeight = 0;
    if (fStatus != ConversionResult::kSuccess) return ConversionResult(fStatus);
    std::shared_ptr<FSPDFWrapper::IPDFPage> page;
    const FSPDFWrapper::PDFError answer = fDocument->getPage(aIndex, page);
    if (answer != FSPDFWrapper::PDF_SUCCESS) return ConversionResult(toEngineCode(answer));
    if (!page) return ConversionResult(ConversionResult::kNoPage);
    page->getSize(aWidth, aHeight);
    return ConversionResult();
}

ConversionResult QuorOPConversionEngine::createTask(boost::shared_ptr<quorconversion::IConversionTask> &aTask,
                                                    quorsdk::SharedPtr<silq::ISilqDigitalBook> aBook,
                                                    uint32_t aFirst, uint32_t aLast, uint32_t aPosition, bool aSave)
{
    if (fStatus != ConversionResult::kSuccess) return ConversionResult(fStatus);
    if (!aBook) return ConversionResult(ConversionResult::kMissingObject);
    if (aLast < aFirst) return ConversionResult(ConversionResult::kInvalidRange);
    uint32_t count = 0;
    const ConversionResult counted = getPageCount(count);
    if (!counted.ok()) return counted;
    // Indexes start at 0 and aLast is inclusive: with 10 pages, 9 passes and 10 does not. aFirst
    // is at most aLast here and needs no check of its own.
    if (aLast >= count) return ConversionResult(ConversionResult::kPageOutOfRange);
    // shared_from_this() needs an engine already held by a boost::shared_ptr; aTask is replaced
    // only once all checks have passed.
    aTask.reset(new QuorOPFrameCreationTask(shared_from_this(), aBook, aFirst, aLast, aPosition, aSave));
    return ConversionResult();
}

}  // namespace tamsor
