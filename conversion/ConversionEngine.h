// Conversion engines turn one source document into pages of an authoring book. Every
// engine and task operation answers a ConversionResult: a code (0 for success) and, for
// codes that come from another layer, that layer's own failure code as detail.
#ifndef QUORCONVERSION_CONVERSIONENGINE_H
#define QUORCONVERSION_CONVERSIONENGINE_H

#include <cstdint>
#include <string>

#include <boost/shared_ptr.hpp>

#include "SharedPtr.h"

namespace silq {
class ISilqDigitalBook;
}

namespace quorconversion {

struct ConversionResult {
    enum Code {
        kSuccess = 0,
        // A reversed page range, a range outside the document, or an insertion position
        // after the end of the reading order.
        kInvalidRange = 1,
        // The last page of a requested task lies at or past the page count.
        kPageOutOfRange = 2,
        // The PDF layer found a damaged file; from a task, any failure status of its engine.
        kFormatError = 3,
        // The file is missing or cannot be opened.
        kFileError = 4,
        kPasswordError = 5,
        // Any other failure of the PDF layer; from a task, no usable book.
        kPdfError = 6,
        // A page lookup succeeded without a page; from a task, the engine is not ready.
        kNoPage = 7,
        // An authoring-model call failed (detail: its error code).
        kAuthoringError = 8,
        // The book gave no object factory (detail: its error code).
        kNoFactory = 9,
        // A required object is missing.
        kMissingObject = 10,
        // The file name does not end in ".pdf".
        kNotPdfName = 11,
        // The engine type or the operation is not supported.
        kNotSupported = 12,
    };

    ConversionResult(int32_t aCode = kSuccess, int32_t aDetail = 0) : code(aCode), detail(aDetail) {}
    bool ok() const { return code == kSuccess; }

    int32_t code;
    int32_t detail;
};

// One run of an engine's work over a book; run once.
class IConversionTask {
public:
    virtual ~IConversionTask() {}
    virtual ConversionResult run() = 0;
};

class AbstractConversionEngine {
public:
    explicit AbstractConversionEngine(const std::string &aSourcePath) : fSourcePath(aSourcePath) {}

    virtual int32_t getStatus() = 0;
    virtual bool isReady() = 0;
    virtual ConversionResult getPageCount(uint32_t &aCount) = 0;
    virtual ConversionResult getPageSize(uint32_t aIndex, float &aWidth, float &aHeight) = 0;
    // A task that inserts pages aFirst to aLast (both inclusive) at aPosition of the book's
    // reading order, saving the book afterwards when aSave is set. Not supported here: 12,
    // and the book pointer is released.
    virtual ConversionResult createTask(boost::shared_ptr<IConversionTask> &aTask,
                                        quorsdk::SharedPtr<silq::ISilqDigitalBook> aBook, uint32_t aFirst,
                                        uint32_t aLast, uint32_t aPosition, bool aSave);
    virtual ~AbstractConversionEngine();

    const std::string &getSourcePath() const { return fSourcePath; }

protected:
    std::string fSourcePath;
};

}  // namespace quorconversion

#endif
