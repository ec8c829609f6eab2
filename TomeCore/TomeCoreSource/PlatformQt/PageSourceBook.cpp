#include "PageRenderPdf.h"

namespace quordoc {

PageSource::PageSource(const boost::any &)
{
}

}  // namespace quordoc
