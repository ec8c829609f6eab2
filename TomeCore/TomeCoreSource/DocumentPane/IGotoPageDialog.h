// The modal question for a page number. UI thread only.
#ifndef TOMECORE_IGOTOPAGEDIALOG_H
#define TOMECORE_IGOTOPAGEDIALOG_H

#include "IWidget.h"

namespace tomecore {

class IGotoPageDialog : public virtual IWidget {
public:
    // Numbers 1 to aCount may be chosen; the answer starts at 1.
    virtual void setPageCount(int aCount) = 0;
    // Runs the dialog modally: the number chosen (from 1), or -1 when cancelled.
    virtual int getPageNumber() = 0;
};

}  // namespace tomecore

#endif
