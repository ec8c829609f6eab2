// Converts a PDF file into pages of the open project on a worker thread and reports the
// outcome with exactly one ConversionCompleteEvent per run, whatever happens inside: the
// application waits for that event behind a modal dialog. No state: runs on several
// threads do not meet through it.
#ifndef TOMECORE_CONVERSIONWORKFLOW_H
#define TOMECORE_CONVERSIONWORKFLOW_H

#include <cstdint>
#include <string>

#include <boost/shared_ptr.hpp>

#include "EventDispatcher.h"

namespace quorconversion {
class AbstractConversionEngine;
}

namespace tomecore {

class IWorkspace;

class ConversionWorkflow {
public:
    // Event statuses.
    enum Status {
        kConverted = 0,
        kFailed = 1,
        kUnreadable = 6,
        kPasswordProtected = 7,
        kCannotOpen = 8,
    };

    virtual ~ConversionWorkflow() {}

    // The thread body: inserts every page of the PDF at aPosition of the project's book
    // (saving the book afterwards when aSave is set) and publishes the completion event.
    // Nothing is thrown: an exception of the PDF layer ends the run with status 6, any other
    // with status 1, and pages converted before it stay in the book.
    virtual void convert(quorsdk::SharedPtr<EventDispatcher> aDispatcher, boost::shared_ptr<IWorkspace> aWorkspace,
                 std::string aPath, uint32_t aPosition, bool aSave);

    // Whether the conversion can read the PDF: kConverted when its engine opens it with at
    // least one page, else the status its run would end with.
    virtual int checkSource(const std::string &aPath);

    // The event status of an engine or task code.
    static int statusForCode(int32_t aCode);

private:
    static int openEngine(const std::string &aPath, boost::shared_ptr<quorconversion::AbstractConversionEngine> &aEngine,
                          uint32_t &aPageCount);
    int run(const boost::shared_ptr<IWorkspace> &aWorkspace, const std::string &aPath, uint32_t aPosition,
            bool aSave, int &aPageCount);
};

}  // namespace tomecore

#endif
