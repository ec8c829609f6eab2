// The PDF engine: opens the file through the PDF access layer when it is made and answers
// page counts and sizes from it. Its status is fixed at construction; a file that did not
// open still gives an engine, whose operations answer that status. Lives in a shared
// pointer (tasks hold it). One thread at a time.
#ifndef TAMSOR_QUOROPCONVERSIONENGINE_H
#define TAMSOR_QUOROPCONVERSIONENGINE_H

#include <memory>

#include <boost/enable_shared_from_this.hpp>

#include "ConversionEngine.h"

namespace FSPDFWrapper {
class IPDFDocument;
}

namespace tamsor {

// Where the source file is stored inside the book once a task imported it: the stream name
// (empty until then) and the id of the record that describes the import.
struct SourceResource {
    std::string streamName;
    int32_t recordId = 0;
};

class QuorOPConversionEngine : public quorconversion::AbstractConversionEngine,
                               public boost::enable_shared_from_this<QuorOPConversionEngine> {
public:
    // Throws what the PDF layer throws while opening.
    explicit QuorOPConversionEngine(const std::string &aPath);
    ~QuorOPConversionEngine() override;

    int32_t getStatus() override { return fStatus; }
    bool isReady() override { return fReady; }
    // The status when not 0 (aCount untouched), else the layer's answer mapped.
    quorconversion::ConversionResult getPageCount(uint32_t &aCount) override;
    // Width and height 0 unless the page was measured.
    quorconversion::ConversionResult getPageSize(uint32_t aIndex, float &aWidth, float &aHeight) override;
    // Checks the range (1 reversed, 2 past the end) and an empty book (10); the task is
    // made, not run.
    quorconversion::ConversionResult createTask(boost::shared_ptr<quorconversion::IConversionTask> &aTask,
                                                quorsdk::SharedPtr<silq::ISilqDigitalBook> aBook,
                                                uint32_t aFirst, uint32_t aLast, uint32_t aPosition,
                                                bool aSave) override;

    // The PDF layer's answer when the file was opened (0 when it opened).
    int32_t getPdfStatus() const { return fPdfStatus; }
    SourceResource &getSourceResource() { return fSourceResource; }

    // The engine code of a PDF layer result.
    static int32_t toEngineCode(int32_t aPdfError);

private:
    std::shared_ptr<FSPDFWrapper::IPDFDocument> fDocument;
    int32_t fStatus;
    bool fReady;
    int32_t fPdfStatus;
    SourceResource fSourceResource;
};

}  // namespace tamsor

#endif
