// Reader events, hit tests, zoom and component viewers of the document view.
#include "render/structure/DocRenderImpl.h"

#include "interface/QuorException.h"

namespace quor {

bool DocRenderImpl::handleEvent(const ReaderEvent &) { return false; }

ResultCode DocRenderImpl::canSelectAt(float, float, const float *, quorsdk::Position *, quorsdk::Position *)
{
    return kResultFailure;
}

ResultCode DocRenderImpl::getRangeRects(const quorsdk::Position &, const quorsdk::Position &,
                                        IClientIterator<Rectangle> **, IClientIterator<Rectangle> **)
{
    return kResultFailure;
}

ResultCode DocRenderImpl::getRectOfPoints(const quorsdk::Position &, const quorsdk::Position &, Rectangle *)
{
    return kResultFailure;
}

ResultCode DocRenderImpl::getFixedLayoutSize(int32_t, int32_t *, int32_t *) { return kResultFailure; }

bool DocRenderImpl::getContentSize(int32_t *, int32_t *) { return false; }

ResultCode DocRenderImpl::openImageAt(int32_t) { return kResultNegative; }

bool DocRenderImpl::openZoomTargetAt(const std::shared_ptr<void> &object, float x, float y)
{
    if (m_viewer) return m_viewer->openZoomTargetAt(object, x, y);
    return false;
}

ResultCode DocRenderImpl::createSelectionHandler(ISelectionHandler **out)
{
    return out ? kResultFailure : kResultInvalidArgument;
}

ResultCode DocRenderImpl::getPositionAt(float, float, int32_t, quorsdk::Position *) { return kResultFailure; }

ResultCode DocRenderImpl::getRangeInRectAlias(const Rectangle &rect, quorsdk::Position *from, quorsdk::Position *to)
{
    return getRangeInRect(rect, from, to);
}

ResultCode DocRenderImpl::getRangeAroundRect(const Rectangle &, quorsdk::Position *, quorsdk::Position *)
{
    return kResultFailure;
}

ResultCode DocRenderImpl::getRangeInRect(const Rectangle &, quorsdk::Position *, quorsdk::Position *)
{
    return kResultFailure;
}

void DocRenderImpl::endGesture(bool) { m_gestureActive.exchange(false); }

ResultCode DocRenderImpl::getZoomViewport(int32_t *, int32_t *, int32_t *, int32_t *) { return kResultFailure; }

ResultCode DocRenderImpl::setZoom(float) { return kResultFailure; }

ResultCode DocRenderImpl::getZoom(float *) { return kResultFailure; }

bool DocRenderImpl::openComponentViewer(int32_t, const Rectangle *) { return false; }

bool DocRenderImpl::openImageViewer(int32_t, const Rectangle *, const char *) { return false; }

bool DocRenderImpl::handleReaderEvent(const ReaderEvent &) { return false; }

}  // namespace quor
