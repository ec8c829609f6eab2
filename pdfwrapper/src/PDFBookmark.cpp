// Bookmark trees: the node classes, the tree operations by page, and reading
// and writing a document's outline through the kit's bookmark iterator.
#include "pdfwrapper/PDFBookmark.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "PDFDocumentImpl.h"

namespace FSPDFWrapper {

IPDFBookmarkActionData::~IPDFBookmarkActionData() = default;
IPDFBookmarkData::~IPDFBookmarkData() = default;
IPDFBookmark::~IPDFBookmark() = default;

// The kit numbers each mode one higher than the wrapper does, so kit mode k becomes k - 1. Numbers
// outside the kit's range become ZOOM_UNKNOWN and are not an error when reading.
ZoomMode zoomModeFromKit(int32_t kitMode) {
  if (kitMode >= FSPDF_ZOOM_XYZ && kitMode <= FSPDF_ZOOM_FITBVERT)
    return static_cast<ZoomMode>(kitMode - 1);
  return ZOOM_UNKNOWN;
}

// The inverse of zoomModeFromKit, but strict: a mode outside the range throws, so callers need to
// be inside a handler for wrapper exceptions.
int32_t zoomModeToKit(ZoomMode mode) {
  throwIfFalse(mode >= ZOOM_XYZ && mode <= ZOOM_FITBV, "Invalid zoom mode");
  return static_cast<int32_t>(mode) + 1;
}

// ---- Actions -------------------------------------------------------------------

PDFBookmarkActionData::PDFBookmarkActionData(BookmarkActionType type) : type_(type) {}
PDFBookmarkActionData::~PDFBookmarkActionData() = default;

const BookmarkActionType& PDFBookmarkActionData::getType() { return type_; }

// The default for actions that have no go-to target; it also clears DATA so that no earlier target
// stays in it. PDFBookmarkGotoData overrides it.
PDFError PDFBookmarkActionData::getGotoData(std::shared_ptr<IPDFBookmarkGotoData>& data) {
  data.reset();
  return PDF_INVALID_ARGUMENT;
}

// Succeeds without doing anything, so PDFBookmark::setPageIndex can run over a list of mixed
// actions and change only the go-to ones.
PDFError PDFBookmarkActionData::setPageIndex(int32_t) { return PDF_SUCCESS; }

PDFBookmarkGotoData::PDFBookmarkGotoData(int32_t pageIndex, ZoomMode zoomMode, std::vector<float> zoomParams)
    : IPDFBookmarkActionData(),
      IPDFBookmarkGotoData(),
      PDFBookmarkActionData(ACTION_GOTO),
      enable_shared_from_this(),
      pageIndex_(pageIndex),
      zoomMode_(zoomMode),
      zoomParams_(std::move(zoomParams)) {}

// The shared-from-this base is started fresh and not taken from OTHER: the copy must be tied to
// its own shared pointer, which make_shared in clone sets up.
PDFBookmarkGotoData::PDFBookmarkGotoData(const PDFBookmarkGotoData& other)
    : IPDFBookmarkActionData(),
      IPDFBookmarkGotoData(),
      PDFBookmarkActionData(other.type_),
      enable_shared_from_this(),
      pageIndex_(other.pageIndex_),
      zoomMode_(other.zoomMode_),
      zoomParams_(other.zoomParams_) {}

PDFBookmarkGotoData::~PDFBookmarkGotoData() = default;

PDFError PDFBookmarkGotoData::getGotoData(std::shared_ptr<IPDFBookmarkGotoData>& data) {
  // Hands out this very object, sharing ownership, not a copy. Locking the weak pointer gives null
  // where shared_from_this would throw.
  data = weak_from_this().lock();
  return data ? PDF_SUCCESS : PDF_WRAPPER_ERROR;  // only objects held by a shared pointer hand themselves out
}

void PDFBookmarkGotoData::clone(std::shared_ptr<PDFBookmarkActionData>& copy) {
  copy = std::make_shared<PDFBookmarkGotoData>(*this);
}

// Changes only the page; the zoom mode and its parameters stay. The index is not checked against a
// document.
PDFError PDFBookmarkGotoData::setPageIndex(int32_t index) {
  pageIndex_ = index;
  return PDF_SUCCESS;
}

// ---- Bookmark data --------------------------------------------------------------

PDFBookmarkData::PDFBookmarkData(std::string title, uint32_t color, uint32_t style)
    : title_(std::move(title)), color_(color), style_(style) {}

PDFBookmarkData::~PDFBookmarkData() = default;

// Appends to the caller's vector without clearing it. The entries are shared with this object, so
// changing an action changes this bookmark as well.
PDFError PDFBookmarkData::getActions(std::vector<std::shared_ptr<IPDFBookmarkActionData>>& actions) {
  actions.insert(actions.end(), actions_.begin(), actions_.end());
  return PDF_SUCCESS;
}

void PDFBookmarkData::addAction(std::shared_ptr<PDFBookmarkActionData> action) {
  actions_.push_back(std::move(action));
}

// Copies the actions too, so the clone can get a new page index without touching the source.
void PDFBookmarkData::clone(std::shared_ptr<PDFBookmarkData>& copy) {
  auto made = std::make_shared<PDFBookmarkData>(title_, color_, style_);
  // The open state is not a constructor argument, so it has to be carried over separately.
  made->setOpen(open_);
  for (const auto& action : actions_) {
    std::shared_ptr<PDFBookmarkActionData> c;
    // A null action stays null in the copy, which keeps the number and order of entries.
    if (action)
      action->clone(c);
    made->addAction(std::move(c));
  }
  copy = std::move(made);
}

namespace {

// A copy of any bookmark data; data of another implementation keeps its
// go-to actions.
std::shared_ptr<IPDFBookmarkData> cloneData(const std::shared_ptr<IPDFBookmarkData>& data) {
  if (!data)
    return nullptr;
  // The wrapper's own data copies itself completely, including the open state and null actions.
  if (auto* ours = dynamic_cast<PDFBookmarkData*>(data.get())) {
    std::shared_ptr<PDFBookmarkData> copy;
    ours->clone(copy);
    return copy;
  }
  // The open state is not copied on this path; the new data keeps its default.
  auto copy = std::make_shared<PDFBookmarkData>(data->getTitle(), data->getColor(), data->getStyle());
  std::vector<std::shared_ptr<IPDFBookmarkActionData>> actions;
  data->getActions(actions);
  for (const auto& action : actions) {
    std::shared_ptr<IPDFBookmarkGotoData> go;
    // Data of another implementation may still hold the wrapper's own actions, and these are
    // cloned whatever their type. Others are rebuilt from their go-to values below.
    if (auto* a = dynamic_cast<PDFBookmarkActionData*>(action.get())) {
      std::shared_ptr<PDFBookmarkActionData> c;
      a->clone(c);
      copy->addAction(std::move(c));
    } else if (action && action->getType() == ACTION_GOTO && action->getGotoData(go) == PDF_SUCCESS && go) {
      copy->addAction(
          std::make_shared<PDFBookmarkGotoData>(go->getPageIndex(), go->getZoomMode(), go->getZoomParams()));
    }
  }
  return copy;
}

// Calls VISIT with each go-to action of DATA, up to the first code other
// than success.
template <class F>
PDFError forEachGoto(IPDFBookmarkData& data, F&& visit) {
  std::vector<std::shared_ptr<IPDFBookmarkActionData>> actions;
  PDFError code = data.getActions(actions);
  if (code != PDF_SUCCESS)
    return code;
  for (const auto& action : actions) {
    // Null entries and other action types are passed over without an error.
    if (!action || action->getType() != ACTION_GOTO)
      continue;
    std::shared_ptr<IPDFBookmarkGotoData> go;
    code = action->getGotoData(go);
    // VISIT runs only when the target was obtained. Its code is handled like a failure of the data
    // itself, so a visitor can end the loop by returning one.
    if (code == PDF_SUCCESS)
      code = visit(*go);
    if (code != PDF_SUCCESS)
      return code;
  }
  return PDF_SUCCESS;
}

// Where PAGE goes when the pages of RANGES move to TARGETS (kept when there
// are no targets).
PDFError mapPage(int32_t page, const std::vector<PDFPageRange>& ranges, const std::vector<int32_t>& targets,
                 bool& found, int32_t& newPage) {
  found = false;
  newPage = -1;
  // The first range that contains the page wins, and the scan stops there. TARGETS must be empty
  // or hold one entry per range, as it is indexed by the range's position.
  for (size_t i = 0; i < ranges.size(); ++i) {
    const PDFPageRange& r = ranges[i];
    if (r.last < r.first)
      return PDF_INVALID_ARGUMENT;
    // Both ends of a range are inclusive.
    if (page < r.first || page > r.last)
      continue;
    found = true;
    // Here found is true while newPage stays -1, which tells extractNode to copy the bookmark with
    // its page unchanged.
    if (targets.empty())
      return PDF_SUCCESS;
    if (targets[i] < 0)
      return PDF_INVALID_ARGUMENT;
    // Keeps the offset within the range: page 12 in range 10 to 20 with target 3 goes to 12 - 10 +
    // 3 = 5. The sum is made in 64 bits so the check below can see a result too large for int32_t.
    int64_t moved = int64_t{page} - r.first + targets[i];
    if (moved > INT32_MAX)
      return PDF_INVALID_ARGUMENT;
    newPage = static_cast<int32_t>(moved);
    return PDF_SUCCESS;
  }
  return PDF_SUCCESS;
}

// Copies the bookmarks of NODE and below whose go-to pages lie in RANGES to
// DEST, under their nearest copied ancestor.
PDFError extractNode(IPDFBookmark* node, const std::vector<PDFPageRange>& ranges,
                     const std::vector<int32_t>& targets, const std::shared_ptr<IPDFBookmark>& dest, int depth) {
  // The depth limit bounds the recursion; a deeper tree is refused, not cut short. The starting
  // node has depth 0.
  if (!node || !dest || depth > FSPDF_BOOKMARK_MAXDEPTH)
    return PDF_INVALID_ARGUMENT;
  std::shared_ptr<IPDFBookmarkData> data;
  PDFError code = node->getData(data);
  if (code != PDF_SUCCESS)
    return code;
  // Stays null until a go-to action of this node falls in a range, and so also records whether the
  // node was copied.
  std::shared_ptr<IPDFBookmark> copy;
  if (data) {
    code = forEachGoto(*data, [&](IPDFBookmarkGotoData& go) {
      bool found = false;
      int32_t newPage = -1;
      PDFError c = mapPage(go.getPageIndex(), ranges, targets, found, newPage);
      // Not found is returned as success here, so the loop goes on to the node's next go-to
      // action.
      if (c != PDF_SUCCESS || !found)
        return c;
      // The copy is made once, at the first match, and later matches reuse it; a node with two
      // matching actions therefore appears once under DEST.
      bool made = !copy;
      if (made)
        node->clone(copy, false);
      // setPageIndex goes over all actions of the copy, so when several of them match, the last
      // match decides the page. The copy has its own actions, so the source tree is unchanged.
      if (newPage != -1 && (c = copy->setPageIndex(newPage)) != PDF_SUCCESS)
        return c;
      return made ? dest->addChild(copy, false) : PDF_SUCCESS;
    });
    if (code != PDF_SUCCESS)
      return code;
  }
  std::vector<std::shared_ptr<IPDFBookmark>> children;
  code = node->getChildren(children);
  if (code != PDF_SUCCESS)
    return code;
  for (const auto& child : children) {
    // Children of a node that was not copied move up to DEST. If a chapter on page 1 is outside
    // the ranges and its section on page 5 is inside, the section is attached where the chapter
    // would have been.
    code = extractNode(child.get(), ranges, targets, copy ? copy : dest, depth + 1);
    if (code != PDF_SUCCESS)
      return code;
  }
  return PDF_SUCCESS;
}

}  // namespace

// ---- Nodes -----------------------------------------------------------------------------

PDFBookmark::PDFBookmark(bool root, std::shared_ptr<IPDFBookmarkData> data) : root_(root), data_(std::move(data)) {}

PDFBookmark::~PDFBookmark() = default;

// Stores the pointer itself, so data given to two nodes is shared by them. Null is accepted and
// makes a node without data.
PDFError PDFBookmark::setData(std::shared_ptr<IPDFBookmarkData> data) {
  data_ = std::move(data);
  return PDF_SUCCESS;
}

PDFError PDFBookmark::getData(std::shared_ptr<IPDFBookmarkData>& data) {
  data = data_;
  return PDF_SUCCESS;
}

// Appends without clearing, and hands out the nodes themselves, not copies.
PDFError PDFBookmark::getChildren(std::vector<std::shared_ptr<IPDFBookmark>>& children) {
  children.insert(children.end(), children_.begin(), children_.end());
  return PDF_SUCCESS;
}

// A shallow clone copies the root flag, data and actions but no children; extractNode uses it to
// place children one at a time. A deep clone recurses and keeps the order of children.
void PDFBookmark::clone(std::shared_ptr<IPDFBookmark>& copy, bool deep) {
  auto made = std::make_shared<PDFBookmark>(root_, cloneData(data_));
  if (deep) {
    for (const auto& child : children_) {
      std::shared_ptr<IPDFBookmark> c;
      if (child)
        child->clone(c, true);
      made->addChild(c, false);
    }
  }
  copy = std::move(made);
}

// The child is shared, not copied. Null and nodes of other implementations are refused, because
// search casts the children back to PDFBookmark. An unsorted add goes to the end.
PDFError PDFBookmark::addChild(const std::shared_ptr<IPDFBookmark>& child, bool sorted) {
  if (!dynamic_cast<PDFBookmark*>(child.get()))
    return PDF_INVALID_ARGUMENT;
  if (sorted)
    return insertSorted(child);
  children_.push_back(child);
  return PDF_SUCCESS;
}

// Expects the children to be in page order already. With pages 1, 3, 3, 7, a new page 3 is
// compared with 7, then with the second 3, and goes in right after that.
PDFError PDFBookmark::insertSorted(const std::shared_ptr<IPDFBookmark>& child) {
  int32_t page = -1;
  PDFError code = child->getPageIndex(page);
  if (code != PDF_SUCCESS)
    return code;
  // A node without a go-to action reports -1 and has no place in page order.
  if (page < 0)
    return PDF_INVALID_ARGUMENT;
  // From the last child back: the new one goes after the last child whose
  // page is not above its own, so equal pages keep their insertion order.
  for (size_t i = children_.size(); i-- > 0;) {
    int32_t existing = -1;
    code = children_[i] ? children_[i]->getPageIndex(existing) : PDF_INVALID_ARGUMENT;
    if (code != PDF_SUCCESS)
      return code;
    // A child without a page stops the insert before anything is changed, but only if the backward
    // scan reaches it.
    if (existing < 0)
      return PDF_INVALID_ARGUMENT;
    if (page >= existing) {
      children_.insert(children_.begin() + static_cast<std::ptrdiff_t>(i) + 1, child);
      return PDF_SUCCESS;
    }
  }
  // Reached when there are no children or when all of them are on later pages.
  children_.insert(children_.begin(), child);
  return PDF_SUCCESS;
}

// Stops at the first child that is refused; those added before it stay.
PDFError PDFBookmark::addChildren(const std::vector<std::shared_ptr<IPDFBookmark>>& children, bool sorted) {
  for (const auto& child : children) {
    PDFError code = addChild(child, sorted);
    if (code != PDF_SUCCESS)
      return code;
  }
  return PDF_SUCCESS;
}

PDFError PDFBookmark::setPageIndex(int32_t index) {
  // A node without data has no page to change, which counts as success.
  if (!data_)
    return PDF_SUCCESS;
  std::vector<std::shared_ptr<IPDFBookmarkActionData>> actions;
  PDFError code = data_->getActions(actions);
  if (code != PDF_SUCCESS)
    return code;
  for (const auto& action : actions) {
    if (!action)
      continue;
    // The setter is reached through the wrapper's own action class, so an action of another
    // implementation is refused. Actions earlier in the list have been changed by then.
    auto* ours = dynamic_cast<PDFBookmarkActionData*>(action.get());
    if (!ours)
      return PDF_INVALID_ARGUMENT;
    code = ours->setPageIndex(index);
    if (code != PDF_SUCCESS)
      return code;
  }
  return PDF_SUCCESS;
}

// Gives -1 when there is no data or no go-to action. With several, the visitor overwrites the
// value each time, so the last one counts.
PDFError PDFBookmark::getPageIndex(int32_t& pageIndex) {
  pageIndex = -1;
  if (!data_)
    return PDF_SUCCESS;
  return forEachGoto(*data_, [&](IPDFBookmarkGotoData& go) {
    pageIndex = go.getPageIndex();
    return PDF_SUCCESS;
  });
}

// Builds a new tree under a copy of this root and leaves this tree as it is. Ranges are handled in
// the order given, so their order shapes the order of the bookmarks in the result. An error part
// way leaves RESULT partly filled.
PDFError PDFBookmark::extractPages(const std::vector<PDFPageRange>& ranges, const std::vector<int32_t>& targets,
                                   std::shared_ptr<IPDFBookmark>& result) {
  // With no ranges there is nothing to do, and RESULT is left as the caller passed it.
  if (ranges.empty())
    return PDF_SUCCESS;
  if ((!targets.empty() && targets.size() != ranges.size()) || !root_)
    return PDF_INVALID_ARGUMENT;
  // All ranges are checked before RESULT is touched; mapPage alone would check only those it scans
  // before a match.
  for (const PDFPageRange& r : ranges)
    if (r.last < r.first)
      return PDF_INVALID_ARGUMENT;
  clone(result, false);
  // A leading run of ranges in page order goes in one walk; each range after
  // it gets a walk of its own, so its bookmarks come after the earlier ones.
  size_t run = 1;
  // Extends the run while each range starts after the previous one ends. For 1 to 3, 5 to 8 and 4
  // to 4 the run is 2, and the last range gets its own walk. Ranges in a run cannot overlap, so a
  // page matches at most one of them.
  while (run < ranges.size() && ranges[run].first > ranges[run - 1].last)
    ++run;
  std::vector<PDFPageRange> runRanges(ranges.begin(), ranges.begin() + static_cast<std::ptrdiff_t>(run));
  std::vector<int32_t> runTargets;
  if (!targets.empty())
    runTargets.assign(targets.begin(), targets.begin() + static_cast<std::ptrdiff_t>(run));
  PDFError code = extractNode(this, runRanges, runTargets, result, 0);
  if (code != PDF_SUCCESS)
    return code;
  // Separate walks also mean that a bookmark is copied again for each further range that contains
  // its page.
  for (size_t i = run; i < ranges.size(); ++i) {
    std::vector<int32_t> one;
    if (!targets.empty())
      one.push_back(targets[i]);
    code = extractNode(this, {ranges[i]}, one, result, 0);
    if (code != PDF_SUCCESS)
      return code;
  }
  return PDF_SUCCESS;
}

PDFError PDFBookmark::extractPages(const std::vector<PDFPageRange>& ranges, std::shared_ptr<IPDFBookmark>& result) {
  return extractPages(ranges, std::vector<int32_t>(), result);
}

// Moves a single range: with range 4 to 6 and target 0, a bookmark on page 5 ends on page 1. A
// negative target is an error here; use the overload without a target to keep page numbers.
PDFError PDFBookmark::extractPages(const PDFPageRange& range, int32_t target, std::shared_ptr<IPDFBookmark>& result) {
  if (range.last < range.first || target < 0)
    return PDF_INVALID_ARGUMENT;
  return extractPages(std::vector<PDFPageRange>{range}, std::vector<int32_t>{target}, result);
}

PDFError PDFBookmark::extractPages(const PDFPageRange& range, std::shared_ptr<IPDFBookmark>& result) {
  if (range.last < range.first)
    return PDF_INVALID_ARGUMENT;
  return extractPages(std::vector<PDFPageRange>{range}, std::vector<int32_t>(), result);
}

// Succeeds with a null bookmark when nothing lies before the page, so callers must check both the
// code and the pointer. Only a root may start the search.
PDFError PDFBookmark::findLastBookmarkBeforePage(int32_t pageIndex, std::shared_ptr<IPDFBookmark>& bookmark) {
  bookmark.reset();
  if (!root_)
    return PDF_INVALID_ARGUMENT;
  bool found = false;
  return search(pageIndex, 0, found, bookmark);
}

// Walks depth first from the last child back and stops at the first childless node whose page is
// below PAGEINDEX. With leaves on pages 1, 4 and 9, a search for 6 skips 9 and returns the one on
// 4.
PDFError PDFBookmark::search(int32_t pageIndex, int depth, bool& found, std::shared_ptr<IPDFBookmark>& bookmark) {
  if (depth > FSPDF_BOOKMARK_MAXDEPTH)
    return PDF_INVALID_ARGUMENT;
  int32_t page = -1;
  PDFError code = getPageIndex(page);
  if (code != PDF_SUCCESS)
    return code;
  // A root usually has no target and counts as page 0; any other node without a page is an error.
  if (page < 0) {
    if (!root_)
      return PDF_INVALID_ARGUMENT;
    page = 0;
  }
  // Skips the whole subtree, which relies on children not pointing to pages before their parent's.
  // Searching for page 0 ends here at a root without a target.
  if (page >= pageIndex)
    return PDF_SUCCESS;
  // Only nodes without children are results. A parent on an earlier page is entered but not
  // returned itself, even when none of its children match.
  if (children_.empty()) {
    bookmark = weak_from_this().lock();
    if (!bookmark)
      return PDF_WRAPPER_ERROR;  // a node not held by a shared pointer
    found = true;
    return PDF_SUCCESS;
  }
  // The found flag ends the loop at each level, so the recursion unwinds without looking at
  // earlier siblings.
  for (size_t i = children_.size(); i-- > 0 && !found;) {
    auto* child = dynamic_cast<PDFBookmark*>(children_[i].get());
    if (!child)
      return PDF_INVALID_ARGUMENT;
    code = child->search(pageIndex, depth + 1, found, bookmark);
    if (code != PDF_SUCCESS)
      return code;
  }
  return PDF_SUCCESS;
}

// ---- Reading and writing a document's outline ---------------------------------------

namespace {

// Gives a kit bookmark iterator back when it goes out of scope.
class IteratorHolder {
 public:
  IteratorHolder() = default;
  // Takes over an iterator that already exists, such as a clone, and must then be its only owner.
  explicit IteratorHolder(FSPDF_BOOKMARKITERATOR it) : it_(it) {}
  ~IteratorHolder() {
    if (it_)
      FSPDF_Bookmark_ReleaseIterator(it_);
  }
  // A copy would release the same iterator twice.
  IteratorHolder(const IteratorHolder&) = delete;
  IteratorHolder& operator=(const IteratorHolder&) = delete;
  FSPDF_BOOKMARKITERATOR get() const { return it_; }
  // Starts a walk at DOCUMENT's outline; false when the kit refuses.
  bool open(FSCRT_DOCUMENT document) { return !it_ && FSPDF_Doc_CreateBookmarkIterator(document, &it_) == 0; }
  // Lets the caller see the result, which the destructor cannot report. The handle is forgotten
  // even on failure, so the destructor does not release it again.
  FS_RESULT release() {
    FS_RESULT r = FSPDF_Bookmark_ReleaseIterator(it_);
    it_ = nullptr;
    return r;
  }

 private:
  FSPDF_BOOKMARKITERATOR it_ = nullptr;
};

// Clears a kit record (action or bookmark data) with CLEAR when it goes out
// of scope.
template <class Record, FS_RESULT (*Clear)(Record*)>
class RecordHolder {
 public:
  RecordHolder() = default;
  ~RecordHolder() {
    if (armed_)
      Clear(&record_);
  }
  RecordHolder(const RecordHolder&) = delete;
  RecordHolder& operator=(const RecordHolder&) = delete;
  Record* get() { return &record_; }
  // Called once the record holds something to clear; until then leaving the scope must not run
  // Clear on it.
  void arm() { armed_ = true; }
  // Stays armed when the clear fails, so leaving the scope tries again.
  FS_RESULT clear() {
    FS_RESULT r = Clear(&record_);
    armed_ = r != 0;
    return r;
  }

 private:
  // Value-initialised, so its plain fields start at zero or null even before the kit fills them.
  Record record_{};
  bool armed_ = false;
};

using ActionHolder = RecordHolder<FSPDF_ACTIONDATA, FSPDF_ActionData_Clear>;
using BookmarkDataHolder = RecordHolder<FSPDF_BOOKMARKDATA, FSPDF_BookmarkData_Clear>;

// Reads the bookmark that IT stands on and, by recursion, everything below it, leaving IT where it
// was. Kit errors are thrown; the holders give back records and iterators while the exception
// unwinds.
std::shared_ptr<PDFBookmark> readBookmarkNode(FSPDF_BOOKMARKITERATOR it, bool root,
                                              const std::vector<BookmarkActionType>& types) {
  auto node = std::make_shared<PDFBookmark>(root);

  BookmarkDataHolder record;
  throwIfFoxitError(FSPDF_BookmarkData_Init(record.get()), "Unable to initialize BookmarkData");
  record.arm();
  throwIfFoxitError(FSPDF_Bookmark_GetData(it, record.get()), "Unable to get bookmark data");
  const FSCRT_BSTR& title = record.get()->title;
  // The title is copied with its explicit length, and a null string becomes an empty title. The
  // copy must be made before the record is cleared below.
  auto data = std::make_shared<PDFBookmarkData>(title.str ? std::string(title.str, title.len) : std::string(),
                                                record.get()->color, record.get()->style);
  data->setOpen(record.get()->open != 0);
  // Cleared by hand so that a failure is reported; the destructor ignores the result and serves
  // the error paths.
  throwIfFoxitError(record.clear(), "Unable to clear BookmarkData");

  // Actions are not read for the root, so it ends up with data but no target.
  if (!root) {
    int32_t count = 0;
    throwIfFoxitError(FSPDF_Bookmark_CountActions(it, &count), "Unable to count actions associated with the bookmark");
    for (int32_t i = 0; i < count; ++i) {
      ActionHolder action;
      throwIfFoxitError(FSPDF_ActionData_Init(action.get()), "Unable to initialize action data for bookmark");
      action.arm();
      throwIfFoxitError(FSPDF_Bookmark_GetAction(it, i, action.get()), "Unable to get action data for the bookmark");
      BookmarkActionType type = action.get()->actionType == FSPDF_ACTIONTYPE_GOTO ? ACTION_GOTO : ACTION_OTHER;
      // TYPES is the caller's filter, and kinds not listed are skipped. Asking for ACTION_OTHER
      // makes the next line throw as soon as such an action is met, since only go-to actions can
      // be built.
      if (std::find(types.begin(), types.end(), type) != types.end()) {
        throwIfFalse(type == ACTION_GOTO, "Unknown bookmark action type");
        const auto* go = static_cast<const FSPDF_GOTOACTIONDATA*>(action.get()->actionData);
        throwIfFalse(go != nullptr, "Unable to get action data for the bookmark");
        // All four zoom parameters are copied, whatever the zoom mode.
        data->addAction(std::make_shared<PDFBookmarkGotoData>(go->pageIndex, zoomModeFromKit(go->zoomMode),
                                                              std::vector<float>(go->zoomParams, go->zoomParams + 4)));
      }
      throwIfFoxitError(action.clear(), "Unable to clear action data for bookmark");
    }
  }
  throwIfFalse(node->setData(data) == PDF_SUCCESS, "Unable to set bookmark data");

  // The walk over the children uses a clone because the caller still needs IT on this node to move
  // to the next sibling.
  FSPDF_BOOKMARKITERATOR cloned = nullptr;
  throwIfFoxitError(FSPDF_Bookmark_CloneIterator(it, &cloned), "Unable to clone bookmark iterator");
  IteratorHolder child(cloned);
  FS_RESULT r = FSPDF_Bookmark_MoveToFirstChild(child.get());
  // Not found means that the node is a leaf. The same code ends the sibling loop; other codes are
  // errors.
  if (r != FSCRT_ERR_NOTFOUND) {
    throwIfFoxitError(r, "Unable to get first bookmark child");
    for (;;) {
      // The call works on its own clone, so this iterator is still on the same child when it moves
      // to the sibling.
      std::shared_ptr<PDFBookmark> c = readBookmarkNode(child.get(), false, types);
      throwIfFalse(node->addChild(c, false) == PDF_SUCCESS, "Unable to add bookmark child to parent");
      r = FSPDF_Bookmark_MoveToNextSibling(child.get());
      if (r == FSCRT_ERR_NOTFOUND)
        break;
      throwIfFoxitError(r, "Unable to get sibling of a bookmark");
    }
  }
  // Released here to report a failure. At most one clone per nesting level is open at a time.
  throwIfFoxitError(child.release(), "Unable to release cloned bookmark iterator");
  return node;
}

// Adds the node's actions to the bookmark IT stands on, in their original order, with n as the
// insert position. Anything but a go-to action throws, as do null entries.
void writeBookmarkActions(IPDFBookmark& node, FSPDF_BOOKMARKITERATOR it) {
  std::shared_ptr<IPDFBookmarkData> data;
  throwIfFalse(node.getData(data) == PDF_SUCCESS && data, "Unable to get bookmark data");
  std::vector<std::shared_ptr<IPDFBookmarkActionData>> actions;
  throwIfFalse(data->getActions(actions) == PDF_SUCCESS, "Unable to get action data");
  int32_t n = 0;
  for (const auto& action : actions) {
    throwIfFalse(action && action->getType() == ACTION_GOTO, "Unsupported action data type");
    std::shared_ptr<IPDFBookmarkGotoData> go;
    throwIfFalse(action->getGotoData(go) == PDF_SUCCESS && go, "Unable to get goto data");
    ActionHolder record;
    // Allocated with the kit's allocator because the kit's own Clear function frees it.
    throwIfFoxitError(FSCRT_Memory_Alloc(sizeof(FSPDF_GOTOACTIONDATA), &record.get()->actionData),
                      "Unable to allocate memory");
    record.arm();  // the go-to record is freed on every path from here
    record.get()->actionType = FSPDF_ACTIONTYPE_GOTO;
    auto* target = static_cast<FSPDF_GOTOACTIONDATA*>(record.get()->actionData);
    target->pageIndex = go->getPageIndex();
    target->zoomMode = zoomModeToKit(go->getZoomMode());
    const std::vector<float>& params = go->getZoomParams();
    // The kit record has exactly four parameters: missing ones become 0 and extra ones are
    // dropped, so {0, 700} is written as 0, 700, 0, 0.
    for (size_t i = 0; i < 4; ++i)
      target->zoomParams[i] = i < params.size() ? params[i] : 0.0f;
    throwIfFoxitError(FSPDF_Bookmark_InsertAction(it, n, record.get()), "Unable to insert an action in bookmark");
    throwIfFoxitError(record.clear(), "Unable to clear action data for bookmark");
    ++n;
  }
}

// Writes all descendants of PARENT below the bookmark IT stands on. On normal return IT is back on
// that bookmark, and the recursion depends on this. After an exception its position is undefined,
// so the caller has to abandon the iterator.
void writeBookmarkChildren(IPDFBookmark* parent, FSPDF_BOOKMARKITERATOR it) {
  if (!parent)
    return;
  std::vector<std::shared_ptr<IPDFBookmark>> children;
  throwIfFalse(parent->getChildren(children) == PDF_SUCCESS, "Unable to get children");
  for (const auto& child : children) {
    // Not put in a BookmarkDataHolder on purpose: its title will point into a std::string, which
    // the kit must not free.
    FSPDF_BOOKMARKDATA record;
    throwIfFoxitError(FSPDF_BookmarkData_Init(&record), "Unable to initialize bookmark data");
    std::shared_ptr<IPDFBookmarkData> data;
    throwIfFalse(child && child->getData(data) == PDF_SUCCESS && data, "Unable to get bookmark data");
    const std::string& title = data->getTitle();
    record.title.str = const_cast<char*>(title.data());  // read by the kit, not owned
    // Stops at an embedded null character, so a title of "ab", a null and "cd" is written with
    // length 2.
    record.title.len = static_cast<uint32_t>(strnlen(title.data(), title.size()));
    record.color = data->getColor();
    record.style = data->getStyle();
    auto* ours = dynamic_cast<PDFBookmarkData*>(data.get());
    record.open = ours && ours->isOpen();  // data of other implementations is written closed
    throwIfFoxitError(FSPDF_Bookmark_Insert(it, FSPDF_BOOKMARKPOS_LASTCHILD, &record), "Unable to add child bookmark");
    // Relies on the insert leaving the iterator on the new bookmark; the actions and children are
    // attached there, and the move to the parent then undoes that one step.
    writeBookmarkActions(*child, it);
    writeBookmarkChildren(child.get(), it);
    throwIfFoxitError(FSPDF_Bookmark_MoveToParent(it), "Unable to move to parent bookmark");
    throwIfFoxitError(FSPDF_Bookmark_Update(it), "Unable to update the bookmarks");
  }
}

}  // namespace

// TYPES selects which actions are read, but bookmarks without a matching action are still part of
// the tree.
PDFError PDFDocument::getBookmarks(const std::vector<BookmarkActionType>& types, std::shared_ptr<IPDFBookmark>& root) {
  root.reset();
  if (status_ != PDF_SUCCESS)
    return status_;
  IteratorHolder it;
  if (!it.open(document_))
    return PDF_SDK_ERROR;
  std::shared_ptr<PDFBookmark> node;
  try {
    node = readBookmarkNode(it.get(), true, types);
  } catch (const FoxitWrapperException& e) {
    return e.getCode();
  }
  // Assigned only after the whole tree was read, so a read error leaves ROOT null and not half
  // filled.
  root = node;
  return it.release() != 0 ? PDF_SDK_ERROR : PDF_SUCCESS;
}

PDFError PDFDocument::removeAllBookmarks() {
  if (status_ != PDF_SUCCESS)
    return status_;
  IteratorHolder it;
  if (!it.open(document_))
    return PDF_SDK_ERROR;
  try {
    // A fresh iterator stands at the outline's root, so this moves to the first top-level
    // bookmark; not found means there is nothing to remove.
    FS_RESULT r = FSPDF_Bookmark_MoveToFirstChild(it.get());
    if (r != FSCRT_ERR_NOTFOUND) {
      throwIfFoxitError(r, "Unable to get child for bookmark");
      for (;;) {
        int32_t last = 0;
        // Asked before the removal, because afterwards the bookmark is gone. The loop counts on
        // the removal moving the iterator to the next sibling while there is one.
        throwIfFoxitError(FSPDF_Bookmark_IsLastChild(it.get(), &last), "Unable find whether the bookmark is last child");
        throwIfFoxitError(FSPDF_Bookmark_Remove(it.get()), "Unable to remove a bookmark node");
        throwIfFoxitError(FSPDF_Bookmark_Update(it.get()), "Unable to update bookmark node after deletion");
        if (last)
          break;
      }
    }
    throwIfFoxitError(FSPDF_Bookmark_Update(it.get()), "Unable to update bookmark node");
  } catch (const FoxitWrapperException& e) {
    return e.getCode();
  }
  return it.release() != 0 ? PDF_SDK_ERROR : PDF_SUCCESS;
}

// Replaces the outline with the children of ROOT; the title, colour and actions of ROOT itself are
// not written.
PDFError PDFDocument::updateBookmarks(const std::shared_ptr<IPDFBookmark>& root) {
  if (status_ != PDF_SUCCESS)
    return status_;
  if (!root)
    return PDF_INVALID_ARGUMENT;
  // The old outline goes first, so if a later step fails the document no longer has it. The new
  // one is then written with an iterator of its own.
  PDFError code = removeAllBookmarks();
  if (code != PDF_SUCCESS)
    return code;
  std::vector<std::shared_ptr<IPDFBookmark>> children;
  code = root->getChildren(children);
  if (code != PDF_SUCCESS)
    return code;
  IteratorHolder it;
  if (!it.open(document_))
    return PDF_SDK_ERROR;
  try {
    // Throws on a kit error or an unsupported action; bookmarks inserted before that stay in the
    // document.
    writeBookmarkChildren(root.get(), it.get());
    throwIfFoxitError(FSPDF_Bookmark_Update(it.get()), "Unable to update the bookmarks");
  } catch (const FoxitWrapperException& e) {
    return e.getCode();
  }
  it.release();
  return PDF_SUCCESS;
}

}  // namespace FSPDFWrapper
