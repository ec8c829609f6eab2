// The page list as the page manager controller drives it: one item per page, numbered
// from 1, showing the page's thumbnail or a blank placeholder. Indices are zero-based rows.
// The view publishes the user's gestures as events and changes its items only through
// these calls. UI thread only.
#ifndef TOMECORE_IPAGEMANAGERVIEW_H
#define TOMECORE_IPAGEMANAGERVIEW_H

#include <boost/shared_ptr.hpp>

#include "IResourceManager.h"
#include "IWidget.h"

namespace tomecore {

class IPageManagerView : public virtual IWidget {
public:
    // Appends aCount items numbered 1 to aCount with the placeholder, makes row 0 current
    // and publishes the page-changed event for page 0.
    virtual void populate(int aCount) = 0;
    // The image's picture, or the placeholder when there is none; a row without an item
    // is left alone (also by clearThumbnail and removeItem).
    virtual void setThumbnail(int aIndex, const boost::shared_ptr<IImageData> &aImage) = 0;
    virtual void clearThumbnail(int aIndex) = 0;
    // Selects only that row; publishes no page selection.
    virtual void setCurrentPage(int aIndex) = 0;
    // The rows at the top and bottom of the list's viewport; aLast is the last row when
    // the items end above the bottom, aFirst is -1 for an empty list.
    virtual void getVisibleRange(int &aFirst, int &aLast) = 0;
    // The number of selected rows and, when above 0, the lowest and highest of them
    // (otherwise aLowest and aHighest are left unchanged).
    virtual void getSelectedRange(int &aCount, int &aLowest, int &aHighest) = 0;
    // The item at aFrom goes to aTo - 1 when aTo > aFrom, else to aTo; numbers unchanged.
    virtual void moveItem(int aFrom, int aTo) = 0;
    // Numbers the rows from the lower to the higher index (at most the last row) row + 1;
    // nothing when the lower one is -1.
    virtual void relabel(int aFirst, int aSecond) = 0;
    virtual void removeItem(int aIndex) = 0;
    // A new item at aIndex numbered aIndex + 1; later items keep their numbers until relabel.
    virtual void insertItem(int aIndex) = 0;
};

}  // namespace tomecore

#endif
