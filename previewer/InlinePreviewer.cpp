/*
 * Gives out light handles that forward each call to the single PreviewerController, so two handles
 * act on the same windows, and an event handler set through one replaces the handler set through
 * the other.
 */
#include "IPreviewer.h"

#include "PreviewerController.h"

namespace {

// Every handle drives the controller's one previewer.
class InlinePreviewer : public IPreviewer {
public:
    void previewBookFile(const std::string &aPath) override { PreviewerController::instance().previewBookFile(aPath); }
    void previewBook(const quorsdk::SharedPtr<quorsdk::IDigitalBook> &aBook, int aLocationIndex) override
    {
        PreviewerController::instance().previewBook(aBook, aLocationIndex);
    }
    void setEventHandler(const boost::shared_ptr<IPreviewerEventHandler> &aHandler) override
    {
        handler = aHandler;
        PreviewerController::instance().eventHandler = aHandler;
    }
    void close() override { PreviewerController::instance().close(); }

private:
    // Shares ownership of the event handler for as long as this handle lives.
    boost::shared_ptr<IPreviewerEventHandler> handler;
};

}  // namespace

void createInlinePreviewer(boost::shared_ptr<IPreviewer> &aPreviewer)
{
    aPreviewer.reset(new InlinePreviewer());
    PreviewerController::instance();
}
