// Bookmarks of the PDF kit, read and edited in the document's /Outlines
// objects directly: MuPDF's outline API has no colour, style or zoom.
#include "kit_internal.h"

#include <cmath>
#include <cstring>
#include <new>

using fskit::threadContext;

namespace {

// Size of the fixed arrays in ActionList. They are plain storage because the list lives inside
// fz_try blocks, where a MuPDF error jumps out without running destructors.
constexpr int kMaxActions = 64;

// Runs F (MuPDF calls only, no C++ objects that need destruction) and turns
// a MuPDF error into a kit code.
template <class F>
FS_RESULT guarded(fz_context* ctx, F&& f) {
  FS_RESULT code = FSCRT_ERR_SUCCESS;
  // fz_try is built on setjmp, so a local changed inside it and read afterwards needs fz_var to
  // keep its value across the jump.
  fz_var(code);
  fz_try(ctx) code = f();
  fz_catch(ctx) code = fskit::caughtCode(ctx);
  return code;
}

// Identity key of an object: an indirect one uses its number shifted left with the low bit set, so
// object 12 gives 25 whichever reference leads to it. A direct one uses its address, which is even
// for an allocated object, so the two kinds cannot collide. An address key means something only
// while that object lives.
uintptr_t keyOf(fz_context* ctx, pdf_obj* obj) {
  if (pdf_is_indirect(ctx, obj))
    return (static_cast<uintptr_t>(pdf_to_num(ctx, obj)) << 1) | 1u;
  return reinterpret_cast<uintptr_t>(obj);
}

// Compares identity, not content. Null equals nothing, not even null, so the end of a chain never
// counts as a match.
bool sameObject(fz_context* ctx, pdf_obj* a, pdf_obj* b) { return a && b && keyOf(ctx, a) == keyOf(ctx, b); }

// Follows KEY only when it leads to a dictionary. The result is borrowed, and it is the reference
// itself rather than the resolved object, so keyOf still sees the object number.
pdf_obj* link(fz_context* ctx, pdf_obj* item, pdf_obj* key) {
  pdf_obj* obj = pdf_dict_get(ctx, item, key);
  return pdf_is_dict(ctx, obj) ? obj : nullptr;
}

// The document's outline dictionary, or null when it has none.
pdf_obj* outlineOf(fz_context* ctx, pdf_document* doc) {
  return link(ctx, fskit::catalogOf(ctx, doc), PDF_NAME(Outlines));
}

// A link the walk may follow: to a bookmark not entered before.
pdf_obj* enterable(fz_context* ctx, const fskit::OutlineWalk& walk, pdf_obj* item, pdf_obj* key) {
  pdf_obj* obj = link(ctx, item, key);
  // The visited set belongs to the walk, which clones share, so a bookmark entered through one
  // iterator is closed to its clones too.
  if (!obj || walk.visited.count(keyOf(ctx, obj)))
    return nullptr;
  return obj;
}

// The real next sibling of PATH's last bookmark, for edits: none when the
// link leads to a removed bookmark or back onto the path (a loop).
pdf_obj* nextForEdit(fz_context* ctx, const fskit::OutlineWalk& walk, const std::vector<pdf_obj*>& path) {
  // The visited set is left out on purpose: a sibling that was already walked is still a real
  // sibling, and an edit that ignored it would cut it out of the chain.
  pdf_obj* next = link(ctx, path.back(), PDF_NAME(Next));
  if (!next || walk.removed.count(keyOf(ctx, next)))
    return nullptr;
  for (pdf_obj* p : path)
    if (sameObject(ctx, p, next))
      return nullptr;
  return next;
}

// The bookmark before TARGET in the chain from FIRST (null when TARGET is
// first); FOUND tells whether TARGET is in the chain. Ends on loops.
pdf_obj* findPrev(fz_context* ctx, pdf_obj* first, pdf_obj* target, bool* found) {
  // Walks /Next with PREV one step behind and detects loops by Brent's method. In A, B, C, back to
  // B, searching for D: the tortoise moves to B after one step, x goes on to C and then B, meets
  // the tortoise and the walk ends.
  pdf_obj* prev = nullptr;
  pdf_obj* x = first;
  pdf_obj* tortoise = first;
  long power = 1, length = 0;
  while (x) {
    if (sameObject(ctx, x, target)) {
      *found = true;
      // Null here means TARGET is first, and null at the end means it is absent, so callers have
      // to look at FOUND before they use the result.
      return prev;
    }
    prev = x;
    x = link(ctx, x, PDF_NAME(Next));
    if (x && sameObject(ctx, x, tortoise))
      break;
    // The tortoise jumps to the current bookmark after 1, 2, 4, 8 and so on steps. It thus gets
    // inside a loop of unknown start, and the gap grows until it covers the whole loop.
    if (++length == power) {
      tortoise = x;
      power *= 2;
      length = 0;
    }
  }
  *found = false;
  return nullptr;
}

// The last bookmark of a sibling chain; for a chain that loops, the one
// whose /Next closes the loop.
pdf_obj* chainEnd(fz_context* ctx, pdf_obj* first) {
  // Finds the end in one pass for a normal chain. For a looping chain the first pass gives the
  // loop's length, and two further passes find its start and its last bookmark.
  if (!first)
    return nullptr;
  pdf_obj* tortoise = first;
  pdf_obj* last = first;
  pdf_obj* hare = link(ctx, first, PDF_NAME(Next));
  long power = 1, length = 1;
  // LENGTH counts the steps since the tortoise last moved, so when the two meet it is exactly the
  // number of bookmarks in the loop.
  while (hare && !sameObject(ctx, tortoise, hare)) {
    if (power == length) {
      tortoise = hare;
      power *= 2;
      length = 0;
    }
    last = hare;
    hare = link(ctx, hare, PDF_NAME(Next));
    ++length;
  }
  if (!hare)
    return last;
  // A loop of LENGTH bookmarks: find where it starts, then its last one.
  tortoise = hare = first;
  // With a head start of LENGTH steps the hare meets the tortoise at the loop's first bookmark.
  // For A, B, C, D, back to B: LENGTH is 3, the hare starts at D and the tortoise at A, and one
  // step brings both to B.
  for (long i = 0; i < length; ++i)
    hare = link(ctx, hare, PDF_NAME(Next));
  while (!sameObject(ctx, tortoise, hare)) {
    tortoise = link(ctx, tortoise, PDF_NAME(Next));
    hare = link(ctx, hare, PDF_NAME(Next));
  }
  pdf_obj* end = tortoise;
  // LENGTH - 1 steps from the loop's start reach its last bookmark: in that example two steps from
  // B, which is D.
  for (long i = 1; i < length; ++i)
    end = link(ctx, end, PDF_NAME(Next));
  return end;
}

// Zero is stored as a missing /Count, which pdf_dict_get_int reads back as 0.
void putCount(fz_context* ctx, pdf_obj* node, int count) {
  if (count == 0)
    pdf_dict_del(ctx, node, PDF_NAME(Count));
  else
    pdf_dict_put_int(ctx, node, PDF_NAME(Count), count);
}

// Keeps /Count right when DELTA bookmarks become visible (or hidden) below
// path[last]: open bookmarks pass the change up, a closed one keeps it. A
// bookmark without children is open when it was made open.
void adjustCounts(fz_context* ctx, const fskit::OutlineWalk& walk, pdf_obj* const* path, size_t last, int delta) {
  // Runs from path[last] down to path[0]; the test comes before the decrement, so the unsigned
  // index does not wrap into the body.
  for (size_t i = last + 1; i-- > 0;) {
    pdf_obj* node = path[i];
    int count = pdf_dict_get_int(ctx, node, PDF_NAME(Count));
    // A /Count of 0 cannot tell open from closed, so madeOpen decides for bookmarks that were
    // inserted as open and have no children yet.
    bool open = count > 0 || (count == 0 && walk.madeOpen.count(keyOf(ctx, node)));
    if (i == 0 || open) {  // the outline itself counts like an open bookmark
      // Example for DELTA 1: an open bookmark with /Count 2 below an outline with 5 gives 3 and 6.
      // The result is held at 0 or above in case the stored counts were wrong.
      putCount(ctx, node, count + delta > 0 ? count + delta : 0);
      continue;
    }
    // A closed bookmark keeps its hidden children as a negative number: -2 with DELTA 1 becomes
    // -3, and -1 with DELTA -1 becomes 0, which removes the entry. The bookmarks above it see no
    // change, so the walk stops here.
    putCount(ctx, node, count - delta < 0 ? count - delta : 0);
    return;
  }
}

// ---- Actions ------------------------------------------------------------------

struct ActionList {
  // Borrowed pointers: the list holds no references, so it is valid only while the bookmark still
  // holds the objects or someone else keeps them.
  pdf_obj* obj[kMaxActions];
  bool isDest[kMaxActions];  // a destination (from /Dest) rather than an action
  int count;
};

void addAction(fz_context* ctx, ActionList* list, pdf_obj* obj, bool isDest) {
  // A repeated object leaves the count unchanged, and readActions relies on that to notice a
  // looping chain.
  for (int i = 0; i < list->count; ++i)
    if (sameObject(ctx, list->obj[i], obj))
      return;
  if (list->count < kMaxActions) {
    list->obj[list->count] = obj;
    list->isDest[list->count] = isDest;
    ++list->count;
  }
}

// The /Dest of a bookmark followed by its /A chain.
void readActions(fz_context* ctx, pdf_obj* item, ActionList* list) {
  // Fills the list from scratch, so LIST needs no setup. The order found here defines the action
  // index used by the public calls: a /Dest, when there is one, is index 0.
  list->count = 0;
  pdf_obj* dest = pdf_dict_get(ctx, item, PDF_NAME(Dest));
  if (dest && !pdf_is_null(ctx, dest))
    addAction(ctx, list, dest, true);
  pdf_obj* action = pdf_dict_get(ctx, item, PDF_NAME(A));
  // Stopping at a full list also keeps the test below exact: with room left, an unchanged count
  // can only mean a repeated action.
  while (pdf_is_dict(ctx, action) && list->count < kMaxActions) {
    int before = list->count;
    addAction(ctx, list, action, false);
    if (list->count == before)
      break;  // met before: the chain loops
    pdf_obj* next = pdf_dict_get(ctx, action, PDF_NAME(Next));
    // An array of next actions is taken as the tail of the list. Its entries are added in order,
    // but their own /Next links are not followed.
    if (pdf_is_array(ctx, next)) {
      int n = pdf_array_len(ctx, next);
      for (int i = 0; i < n; ++i)
        if (pdf_is_dict(ctx, pdf_array_get(ctx, next, i)))
          addAction(ctx, list, pdf_array_get(ctx, next, i), false);
      break;
    }
    action = next;
  }
}

// Writes the actions back: one go-to as /Dest, anything else as an /A chain.
void writeActions(fz_context* ctx, pdf_document* doc, pdf_obj* item, const ActionList* list) {
  // An empty list clears both entries, so the bookmark no longer leads anywhere.
  if (list->count == 0) {
    pdf_dict_del(ctx, item, PDF_NAME(Dest));
    pdf_dict_del(ctx, item, PDF_NAME(A));
    return;
  }
  if (list->count == 1 && list->isDest[0]) {
    pdf_dict_put(ctx, item, PDF_NAME(Dest), list->obj[0]);
    pdf_dict_del(ctx, item, PDF_NAME(A));
    return;
  }
  // The chain is built from its last action to its first, so each new dictionary can point at a
  // finished successor. For a destination followed by a URI action, the URI is copied first, then
  // a GoTo dictionary is made with /D and with /Next leading to that copy.
  pdf_obj* next = nullptr;
  pdf_obj* action = nullptr;
  fz_var(next);
  fz_var(action);
  fz_try(ctx) {
    for (int i = list->count; i-- > 0;) {
      if (list->isDest[i]) {
        // A bare destination has no place for a /Next link, so within a chain it has to be wrapped
        // in a GoTo action.
        action = pdf_new_dict(ctx, doc, 3);
        pdf_dict_put(ctx, action, PDF_NAME(S), PDF_NAME(GoTo));
        pdf_dict_put(ctx, action, PDF_NAME(D), list->obj[i]);
      } else {
        action = pdf_copy_dict(ctx, list->obj[i]);  // the original may be shared
      }
      // The copied dictionary still carries the /Next of the original. It must be replaced or
      // removed, or the old chain would come along with the new one.
      if (next)
        pdf_dict_put(ctx, action, PDF_NAME(Next), next);
      else
        pdf_dict_del(ctx, action, PDF_NAME(Next));
      // The new action now holds its own reference to NEXT, so ours can go. ACTION is then cleared
      // because NEXT has taken it over; otherwise the fz_always block would drop the same
      // reference twice.
      pdf_drop_obj(ctx, next);
      next = action;
      action = nullptr;
    }
    // The bookmark is touched only once the whole chain exists, so an error while building it
    // leaves the old actions in place.
    pdf_dict_del(ctx, item, PDF_NAME(Dest));
    pdf_dict_put(ctx, item, PDF_NAME(A), next);
  }
  fz_always(ctx) {
    pdf_drop_obj(ctx, action);
    pdf_drop_obj(ctx, next);
  }
  fz_catch(ctx) fz_rethrow(ctx);
}

int32_t actionType(fz_context* ctx, pdf_obj* action) {
  // The position in this table plus one is the action type, so GoTo is 1 and URI is 6. The order
  // therefore has to agree with the FSPDF_ACTIONTYPE constants, and a new name also needs a higher
  // loop limit below.
  static const char* const names[] = {"GoTo",      "GoToR",      "GoToE",      "Launch",      "Thread",
                                      "URI",       "Sound",      "Movie",      "Hide",        "Named",
                                      "SubmitForm", "ResetForm", "ImportData", "JavaScript", "SetOCGState",
                                      "Rendition", "Trans",      "GoTo3DView"};
  const char* s = pdf_to_name(ctx, pdf_dict_get(ctx, action, PDF_NAME(S)));
  for (int i = 0; i < 18; ++i)
    if (strcmp(s, names[i]) == 0)
      return i + 1;
  return FSPDF_ACTIONTYPE_UNKNOWN;
}

// The explicit destination array of a destination or go-to action, or null.
pdf_obj* explicitDest(fz_context* ctx, pdf_document* doc, pdf_obj* dest) {
  fz_var(dest);
  // Named destinations, given as a name or a string, are looked up in the document first. The
  // result, like a destination given directly, may be an array or a dictionary with the array
  // under /D.
  if (pdf_is_name(ctx, dest) || pdf_is_string(ctx, dest)) {
    pdf_obj* found = nullptr;
    fz_var(found);
    fz_try(ctx) found = pdf_lookup_dest(ctx, doc, dest);
    fz_catch(ctx) found = nullptr;  // a damaged name tree resolves nothing
    dest = found;
  }
  if (pdf_is_dict(ctx, dest))
    dest = pdf_dict_get(ctx, dest, PDF_NAME(D));
  // At least one element is required, because callers read the page from element 0.
  return pdf_is_array(ctx, dest) && pdf_array_len(ctx, dest) >= 1 ? dest : nullptr;
}

// Gives a target only for destinations and GoTo actions. A GoToR action also has a /D, but it
// names a page of another file and must not be taken for a page of this one.
pdf_obj* actionDest(fz_context* ctx, pdf_document* doc, pdf_obj* obj, bool isDest) {
  if (isDest)
    return explicitDest(ctx, doc, obj);
  if (actionType(ctx, obj) != FSPDF_ACTIONTYPE_GOTO)
    return nullptr;
  return explicitDest(ctx, doc, pdf_dict_get(ctx, obj, PDF_NAME(D)));
}

// The two tables run in parallel, and the zoom mode is the index plus one: FitR is mode 5 and
// takes 4 numbers. Reading and inserting both use them, so a change of order affects both
// directions.
const char* const kZoomNames[] = {"XYZ", "Fit", "FitH", "FitV", "FitR", "FitB", "FitBH", "FitBV"};
const int kZoomParams[] = {3, 0, 1, 1, 4, 0, 1, 1};

// Fills G from an explicit destination; false when its page is unknown.
bool readDest(fz_context* ctx, const fskit::OutlineWalk& walk, int32_t pageCount, pdf_obj* dest,
              FSPDF_GOTOACTIONDATA* g) {
  pdf_obj* page = pdf_array_get(ctx, dest, 0);
  int32_t index = -1;
  // The page is given either as a number, which must lie within the document, or as a reference to
  // the page object.
  if (pdf_is_int(ctx, page)) {
    int v = pdf_to_int(ctx, page);
    if (v >= 0 && v < pageCount)
      index = v;
  } else if (pdf_is_indirect(ctx, page)) {
    // The map has to be current here, so ensurePageIndex must have run before this call.
    auto it = walk.pageIndex.find(pdf_to_num(ctx, page));
    if (it != walk.pageIndex.end())
      index = it->second;
  }
  if (index < 0)
    return false;
  g->pageIndex = index;
  g->zoomMode = 0;
  const char* kind = pdf_to_name(ctx, pdf_array_get(ctx, dest, 1));
  for (int i = 0; i < 8; ++i)
    if (strcmp(kind, kZoomNames[i]) == 0)
      g->zoomMode = i + 1;
  int available = pdf_array_len(ctx, dest) - 2;
  // An unknown zoom kind leaves mode 0 and passes on up to four of the values found. With only a
  // page in the array AVAILABLE is -1, and all four parameters become 0.
  int wanted = g->zoomMode ? kZoomParams[g->zoomMode - 1] : (available < 4 ? available : 4);
  for (int i = 0; i < 4; ++i) {
    pdf_obj* v = i < wanted ? pdf_array_get(ctx, dest, 2 + i) : nullptr;
    // NAN marks a value that is null or missing, 0 a slot the mode does not use. [page /XYZ null
    // 700 0] gives mode 1 with NAN, 700, 0 and 0. FSPDF_Bookmark_InsertAction turns NAN back into
    // null.
    g->zoomParams[i] = i >= wanted ? 0.0f : pdf_is_number(ctx, v) ? pdf_to_real(ctx, v) : NAN;
  }
  return true;
}

// Drops from a bookmark the go-to targets on the page object PAGENUM.
void dropTargetsOf(fz_context* ctx, pdf_document* doc, pdf_obj* item, int pageNum) {
  ActionList list;
  readActions(ctx, item, &list);
  ActionList kept;
  kept.count = 0;
  for (int i = 0; i < list.count; ++i) {
    pdf_obj* dest = actionDest(ctx, doc, list.obj[i], list.isDest[i]);
    pdf_obj* page = dest ? pdf_array_get(ctx, dest, 0) : nullptr;
    // Only targets that refer to the page object itself are dropped; a target that gives its page
    // as a number is kept.
    if (page && pdf_is_indirect(ctx, page) && pdf_to_num(ctx, page) == pageNum)
      continue;
    kept.obj[kept.count] = list.obj[i];
    kept.isDest[kept.count] = list.isDest[i];
    ++kept.count;
  }
  // A bookmark that loses nothing is not rewritten. When nothing is kept, writeActions removes
  // both /Dest and /A.
  if (kept.count != list.count)
    writeActions(ctx, doc, item, &kept);
}

struct MarkList {
  // The marked bookmarks, recorded so that dropBookmarkTargets can unmark them all at the end,
  // also after an error. It frees the array too.
  pdf_obj** objs;
  int count;
  int capacity;
};

void dropTargetsBelow(fz_context* ctx, pdf_document* doc, pdf_obj* first, int pageNum, int depth, MarkList* marks) {
  // Goes along siblings in a loop and recurses only for children, so stack use depends on the
  // depth of the tree and not on the length of a chain.
  pdf_obj* item = first;
  fz_var(first);
  fz_var(item);
  for (; pdf_is_dict(ctx, item); item = pdf_dict_get(ctx, item, PDF_NAME(Next))) {
    // Bookmarks that are not indirect objects end the chain, and the total is capped at 4194304
    // entries.
    if (!pdf_is_indirect(ctx, item) || marks->count >= (1 << 22))
      break;
    // Room is made before the bookmark is marked. If the allocation failed after marking, the mark
    // would be missing from the list and stay set. The array grows from 64 to 128, 256 and so on.
    if (marks->count == marks->capacity) {
      int cap = marks->capacity ? marks->capacity * 2 : 64;
      marks->objs = static_cast<pdf_obj**>(fz_realloc(ctx, marks->objs, sizeof(pdf_obj*) * static_cast<size_t>(cap)));
      marks->capacity = cap;
    }
    // A nonzero result means the bookmark was already marked, so the chain has come back to a
    // place it has been.
    if (pdf_mark_obj(ctx, item))
      break;
    marks->objs[marks->count++] = item;
    fz_try(ctx) dropTargetsOf(ctx, doc, item, pageNum);
    fz_catch(ctx) {}  // a bookmark that cannot be read stays as it is
    if (depth < FSPDF_BOOKMARK_MAXDEPTH)
      dropTargetsBelow(ctx, doc, pdf_dict_get(ctx, item, PDF_NAME(First)), pageNum, depth + 1, marks);
  }
}

// ---- Iterator helpers ----------------------------------------------------------

FS_RESULT ensurePageIndex(fz_context* ctx, FSKitBookmarkIterator* it) {
  fskit::OutlineWalk& walk = *it->walk;
  FSKitDocument* d = it->document;
  // The map from page object to index is rebuilt only when the document's page generation differs
  // from the one it was built for.
  if (walk.pageGeneration == d->pageGeneration)
    return FSCRT_ERR_SUCCESS;
  pdf_obj** pages = nullptr;
  int n = 0;
  // The MuPDF call and the container work are kept apart: an error jump must not cross C++ objects
  // that need destruction, and a C++ exception must not leave an fz_try block.
  FS_RESULT code = guarded(ctx, [&] {
    n = fskit::listPages(ctx, d->doc, &pages);
    return FSCRT_ERR_SUCCESS;
  });
  if (code != FSCRT_ERR_SUCCESS)
    return code;
  try {
    walk.pageIndex.clear();
    for (int i = 0; i < n; ++i) {
      // Pages that are not indirect objects have number 0 and cannot be the target of a reference,
      // so they are skipped. A page listed twice keeps its first index, as emplace does not
      // overwrite.
      int num = pdf_to_num(ctx, pages[i]);
      if (num > 0)
        walk.pageIndex.emplace(num, i);
    }
    // Set last, so a map left half filled by a failed allocation is built again on the next call.
    walk.pageGeneration = d->pageGeneration;
  } catch (...) {
    code = FSCRT_ERR_OUTOFMEMORY;
  }
  fz_free(ctx, pages);
  return code;
}

// Puts KEPT on the path (in place of the last entry when REPLACE is set),
// recorded as entered when MARK is set. Takes ownership of KEPT.
FS_RESULT enter(fz_context* ctx, FSKitBookmarkIterator* it, pdf_obj* kept, bool replace, bool mark = true) {
  try {
    // The insertion can throw, so it comes before the old entry is dropped; on failure the path
    // still holds its old bookmarks and KEPT is released below.
    if (mark)
      it->walk->visited.insert(keyOf(ctx, kept));
    if (replace) {
      pdf_drop_obj(ctx, it->path.back());
      it->path.back() = kept;
    } else {
      it->path.push_back(kept);
    }
  } catch (...) {
    pdf_drop_obj(ctx, kept);
    return FSCRT_ERR_OUTOFMEMORY;
  }
  return FSCRT_ERR_SUCCESS;
}

// Steps back from the last bookmark of the path.
void leave(fz_context* ctx, FSKitBookmarkIterator* it) {
  pdf_drop_obj(ctx, it->path.back());
  it->path.pop_back();
}

// The bookmark that KEY of FROM leads to, or null when there is none or the
// walk entered it before.
FS_RESULT findEnterable(fz_context* ctx, FSKitBookmarkIterator* it, pdf_obj* from, pdf_obj* key, pdf_obj** found) {
  *found = nullptr;
  // The bookmark found is borrowed; a caller that puts it on the path has to keep it first.
  return guarded(ctx, [&] {
    *found = enterable(ctx, *it->walk, from, key);
    return FSCRT_ERR_SUCCESS;
  });
}

// Forgets the last child remembered for PARENT.
void forgetLastChild(fz_context* ctx, fskit::OutlineWalk& walk, pdf_obj* parent) {
  auto hit = walk.lastChild.find(keyOf(ctx, parent));
  if (hit != walk.lastChild.end()) {
    // The map owns a reference to each remembered child, so erasing an entry without this drop
    // would leak it.
    pdf_drop_obj(ctx, hit->second);
    walk.lastChild.erase(hit);
  }
}

}  // namespace

namespace fskit {

OutlineWalk::~OutlineWalk() {
  // Runs when the last iterator sharing the walk lets go of it, and gives back the references held
  // by lastChild.
  fz_context* ctx = threadContext();
  if (!ctx)
    return;
  for (auto& e : lastChild)
    pdf_drop_obj(ctx, e.second);
}

void dropBookmarkTargets(fz_context* ctx, pdf_document* doc, int pageNum) {
  MarkList marks = {nullptr, 0, 0};
  fz_var(marks);
  fz_try(ctx) {
    pdf_obj* outline = outlineOf(ctx, doc);
    if (outline)
      dropTargetsBelow(ctx, doc, pdf_dict_get(ctx, outline, PDF_NAME(First)), pageNum, 1, &marks);
  }
  // Marks left behind would make a later traversal take these bookmarks for visited ones, so they
  // are cleared on success and on error alike.
  fz_always(ctx) {
    for (int i = 0; i < marks.count; ++i)
      pdf_unmark_obj(ctx, marks.objs[i]);
    fz_free(ctx, marks.objs);
  }
  // Errors go on to the caller, which therefore needs an fz_try of its own around this call.
  fz_catch(ctx) fz_rethrow(ctx);
}

}  // namespace fskit

FSKitBookmarkIterator::~FSKitBookmarkIterator() {
  // An iterator that failed before it was tied to a document holds no objects, so there is nothing
  // to release.
  if (!document)
    return;
  {
    // The inner block ends the lock before the document's reference is given up, as the mutex is
    // part of the document and may go with it.
    fz_context* ctx = threadContext();
    std::lock_guard<std::recursive_mutex> lock(document->mutex);
    if (ctx)
      for (pdf_obj* obj : path)
        pdf_drop_obj(ctx, obj);
    path.clear();
    // The walk may hold the last references to remembered children, so it is released under the
    // lock and while the document is still held.
    walk.reset();
  }
  document->unref();
}

// ---- Iterators ---------------------------------------------------------------------

FS_RESULT FSPDF_Doc_CreateBookmarkIterator(FSCRT_DOCUMENT document, FSPDF_BOOKMARKITERATOR* iterator) {
  // The new iterator stands on the outline itself, which is path[0]; bookmarks start at path[1].
  // Without an outline path[0] is null, and FSPDF_Bookmark_Insert creates one when needed.
  FSKIT_ENTER("FSPDF_Doc_CreateBookmarkIterator");
  if (!document || !iterator)
    return FSCRT_ERR_PARAM;
  *iterator = nullptr;
  if (!document->doc)
    return FSCRT_ERR_PARAM;
  fz_context* ctx = threadContext();
  if (!ctx)
    return FSCRT_ERR_NOTINITIALIZED;
  auto* it = new (std::nothrow) FSKitBookmarkIterator;
  if (!it)
    return FSCRT_ERR_OUTOFMEMORY;
  try {
    it->walk = std::make_shared<fskit::OutlineWalk>();
    // Reserved before any reference is taken, so the push_back of the root further down cannot
    // throw and lose it.
    it->path.reserve(8);
  } catch (...) {
    it->unref();
    return FSCRT_ERR_OUTOFMEMORY;
  }
  document->ref();
  it->document = document;
  std::lock_guard<std::recursive_mutex> lock(document->mutex);
  pdf_obj* root = nullptr;
  FS_RESULT code = guarded(ctx, [&] {
    pdf_obj* outline = outlineOf(ctx, document->doc);
    if (outline)
      root = pdf_keep_obj(ctx, outline);
    return FSCRT_ERR_SUCCESS;
  });
  it->path.push_back(root);  // within the reserved room
  if (code == FSCRT_ERR_SUCCESS && root) {
    try {
      // Marking the outline as entered stops a damaged /First or /Next link from leading the walk
      // back to the root.
      it->walk->visited.insert(keyOf(ctx, root));
    } catch (...) {
      code = FSCRT_ERR_OUTOFMEMORY;
    }
  }
  if (code != FSCRT_ERR_SUCCESS) {
    // The destructor may lock the document's mutex again on this thread, which works because the
    // mutex is recursive.
    it->unref();
    return code;
  }
  *iterator = it;
  return FSCRT_ERR_SUCCESS;
}

FS_RESULT FSPDF_Bookmark_CloneIterator(FSPDF_BOOKMARKITERATOR iterator, FSPDF_BOOKMARKITERATOR* clone) {
  // The clone gets a path of its own but shares the walk, so the entered, removed and open marks
  // and the remembered last children are common to both iterators.
  FSKIT_ENTER("FSPDF_Bookmark_CloneIterator");
  if (!iterator || !clone)
    return FSCRT_ERR_PARAM;
  *clone = nullptr;
  fz_context* ctx = threadContext();
  if (!ctx)
    return FSCRT_ERR_NOTINITIALIZED;
  auto* c = new (std::nothrow) FSKitBookmarkIterator;
  if (!c)
    return FSCRT_ERR_OUTOFMEMORY;
  FSKitDocument* d = iterator->document;
  d->ref();
  c->document = d;
  std::lock_guard<std::recursive_mutex> lock(d->mutex);
  try {
    c->walk = iterator->walk;
    // With the room reserved, the copy loop below cannot throw halfway through after taking
    // references.
    c->path.reserve(iterator->path.size() + 1);
  } catch (...) {
    c->unref();
    return FSCRT_ERR_OUTOFMEMORY;
  }
  for (pdf_obj* obj : iterator->path)
    c->path.push_back(pdf_keep_obj(ctx, obj));
  *clone = c;
  return FSCRT_ERR_SUCCESS;
}

FS_RESULT FSPDF_Bookmark_ReleaseIterator(FSPDF_BOOKMARKITERATOR iterator) {
  FSKIT_ENTER("FSPDF_Bookmark_ReleaseIterator");
  if (!iterator)
    return FSCRT_ERR_PARAM;
  iterator->unref();
  return FSCRT_ERR_SUCCESS;
}

FS_RESULT FSPDF_Bookmark_MoveToFirstChild(FSPDF_BOOKMARKITERATOR iterator) {
  FSKIT_ENTER("FSPDF_Bookmark_MoveToFirstChild");
  if (!iterator)
    return FSCRT_ERR_PARAM;
  fz_context* ctx = threadContext();
  if (!ctx)
    return FSCRT_ERR_NOTINITIALIZED;
  std::lock_guard<std::recursive_mutex> lock(iterator->document->mutex);
  pdf_obj* current = iterator->path.back();
  // A null entry is the root of a document that has no outline.
  if (!current)
    return FSCRT_ERR_NOTFOUND;
  pdf_obj* child = nullptr;
  FS_RESULT code = findEnterable(ctx, iterator, current, PDF_NAME(First), &child);
  if (code != FSCRT_ERR_SUCCESS)
    return code;
  if (!child)
    return FSCRT_ERR_NOTFOUND;
  // The path includes the outline, so a size of FSPDF_BOOKMARK_MAXDEPTH + 1 means the current
  // bookmark is at the deepest allowed level. The test follows the search, so a bookmark without
  // children at that level reports NOTFOUND and not a format error.
  if (iterator->path.size() > FSPDF_BOOKMARK_MAXDEPTH)
    return FSCRT_ERR_FORMAT;
  // The child is now marked as entered, so after moving back to the parent this call does not
  // offer it a second time.
  return enter(ctx, iterator, pdf_keep_obj(ctx, child), false);
}

FS_RESULT FSPDF_Bookmark_MoveToNextSibling(FSPDF_BOOKMARKITERATOR iterator) {
  FSKIT_ENTER("FSPDF_Bookmark_MoveToNextSibling");
  if (!iterator)
    return FSCRT_ERR_PARAM;
  fz_context* ctx = threadContext();
  if (!ctx)
    return FSCRT_ERR_NOTINITIALIZED;
  std::lock_guard<std::recursive_mutex> lock(iterator->document->mutex);
  // A path of one entry is the outline itself, which has no siblings.
  if (iterator->path.size() < 2)
    return FSCRT_ERR_NOTFOUND;
  pdf_obj* next = nullptr;
  FS_RESULT code = findEnterable(ctx, iterator, iterator->path.back(), PDF_NAME(Next), &next);
  if (code != FSCRT_ERR_SUCCESS)
    return code;
  if (!next)
    return FSCRT_ERR_NOTFOUND;
  // The sibling takes the place of the current bookmark, so the depth stays the same and needs no
  // check.
  return enter(ctx, iterator, pdf_keep_obj(ctx, next), true);
}

FS_RESULT FSPDF_Bookmark_MoveToParent(FSPDF_BOOKMARKITERATOR iterator) {
  FSKIT_ENTER("FSPDF_Bookmark_MoveToParent");
  if (!iterator)
    return FSCRT_ERR_PARAM;
  fz_context* ctx = threadContext();
  if (!ctx)
    return FSCRT_ERR_NOTINITIALIZED;
  std::lock_guard<std::recursive_mutex> lock(iterator->document->mutex);
  if (iterator->path.size() < 2)
    return FSCRT_ERR_NOTFOUND;
  // The marks of the bookmarks below stay set, so a walk goes on from here with the next sibling
  // and does not descend into the same children again.
  leave(ctx, iterator);
  return FSCRT_ERR_SUCCESS;
}

FS_RESULT FSPDF_Bookmark_IsLastChild(FSPDF_BOOKMARKITERATOR iterator, int32_t* isLast) {
  FSKIT_ENTER("FSPDF_Bookmark_IsLastChild");
  if (!iterator || !isLast)
    return FSCRT_ERR_PARAM;
  fz_context* ctx = threadContext();
  if (!ctx)
    return FSCRT_ERR_NOTINITIALIZED;
  std::lock_guard<std::recursive_mutex> lock(iterator->document->mutex);
  *isLast = 1;
  if (iterator->path.size() < 2)
    return FSCRT_ERR_SUCCESS;
  pdf_obj* next = nullptr;
  FS_RESULT code = findEnterable(ctx, iterator, iterator->path.back(), PDF_NAME(Next), &next);
  // The answer matches what MoveToNextSibling would do: a next sibling that was entered before
  // counts as none, which also ends a looping chain.
  if (code == FSCRT_ERR_SUCCESS)
    *isLast = next ? 0 : 1;
  return code;
}

// ---- Bookmark data -------------------------------------------------------------

FS_RESULT FSPDF_BookmarkData_Init(FSPDF_BOOKMARKDATA* data) {
  FSKIT_ENTER("FSPDF_BookmarkData_Init");
  if (!data)
    return FSCRT_ERR_PARAM;
  // Overwrites the title pointer without looking at its old value, so this is for a struct that
  // holds no title yet; a filled one goes through FSPDF_BookmarkData_Clear.
  data->title.str = nullptr;
  data->title.len = 0;
  data->color = 0;
  data->style = 0;
  data->open = 0;
  return FSCRT_ERR_SUCCESS;
}

FS_RESULT FSPDF_BookmarkData_Clear(FSPDF_BOOKMARKDATA* data) {
  FSKIT_ENTER("FSPDF_BookmarkData_Clear");
  if (!data)
    return FSCRT_ERR_PARAM;
  FSCRT_BStr_Clear(&data->title);
  data->color = 0;
  data->style = 0;
  data->open = 0;
  return FSCRT_ERR_SUCCESS;
}

FS_RESULT FSPDF_Bookmark_GetData(FSPDF_BOOKMARKITERATOR iterator, FSPDF_BOOKMARKDATA* data) {
  FSKIT_ENTER("FSPDF_Bookmark_GetData");
  if (!iterator || !data)
    return FSCRT_ERR_PARAM;
  fz_context* ctx = threadContext();
  if (!ctx)
    return FSCRT_ERR_NOTINITIALIZED;
  std::lock_guard<std::recursive_mutex> lock(iterator->document->mutex);
  // These values stand when the iterator is on the outline itself: an empty title, and open.
  const char* title = "";
  uint32_t color = 0, style = 0, open = 1;
  if (iterator->path.size() >= 2) {
    pdf_obj* item = iterator->path.back();
    FS_RESULT code = guarded(ctx, [&] {
      title = pdf_to_text_string(ctx, pdf_dict_get(ctx, item, PDF_NAME(Title)));
      pdf_obj* c = pdf_dict_get(ctx, item, PDF_NAME(C));
      if (pdf_is_array(ctx, c) && pdf_array_len(ctx, c) == 3) {
        for (int i = 0; i < 3; ++i) {
          float v = pdf_array_get_real(ctx, c, i);
          v = v > 0 ? (v < 1 ? v : 1) : 0;  // NaN goes to 0 too
          // Packs red, green and blue from high to low, 8 bits each: [1 0.5 0] gives 255, 128 and
          // 0, which is 0xFF8000. An array of another length leaves the colour at 0.
          color = (color << 8) | static_cast<uint32_t>(lroundf(v * 255));
        }
      }
      style = static_cast<uint32_t>(pdf_dict_get_int(ctx, item, PDF_NAME(F)));
      int count = pdf_dict_get_int(ctx, item, PDF_NAME(Count));
      // The same rule as in adjustCounts: a bookmark without /Count reads as closed unless it was
      // inserted as open.
      open = count > 0 || (count == 0 && iterator->walk->madeOpen.count(keyOf(ctx, item)));
      return FSCRT_ERR_SUCCESS;
    });
    if (code != FSCRT_ERR_SUCCESS)
      return code;
  }
  // The title is set first because it can fail; colour, style and open state are then left as the
  // caller had them.
  FS_RESULT r = FSCRT_BStr_Set(&data->title, title, static_cast<uint32_t>(strlen(title)));
  if (r != FSCRT_ERR_SUCCESS)
    return r;
  data->color = color;
  data->style = style;
  data->open = open;
  return FSCRT_ERR_SUCCESS;
}

// ---- Actions ----------------------------------------------------------------------

FS_RESULT FSPDF_Bookmark_CountActions(FSPDF_BOOKMARKITERATOR iterator, int32_t* count) {
  FSKIT_ENTER("FSPDF_Bookmark_CountActions");
  if (!iterator || !count)
    return FSCRT_ERR_PARAM;
  *count = 0;
  fz_context* ctx = threadContext();
  if (!ctx)
    return FSCRT_ERR_NOTINITIALIZED;
  std::lock_guard<std::recursive_mutex> lock(iterator->document->mutex);
  if (iterator->path.size() < 2)
    return FSCRT_ERR_SUCCESS;
  pdf_obj* item = iterator->path.back();
  return guarded(ctx, [&] {
    // Read in the same way as in FSPDF_Bookmark_GetAction, so the indexes from 0 to count - 1 fit
    // that call as long as the bookmark is not changed in between.
    ActionList list;
    readActions(ctx, item, &list);
    *count = list.count;
    return FSCRT_ERR_SUCCESS;
  });
}

FS_RESULT FSPDF_Bookmark_GetAction(FSPDF_BOOKMARKITERATOR iterator, int32_t index, FSPDF_ACTIONDATA* action) {
  FSKIT_ENTER("FSPDF_Bookmark_GetAction");
  if (!iterator || !action)
    return FSCRT_ERR_PARAM;
  fz_context* ctx = threadContext();
  if (!ctx)
    return FSCRT_ERR_NOTINITIALIZED;
  std::lock_guard<std::recursive_mutex> lock(iterator->document->mutex);
  if (iterator->path.size() < 2 || index < 0)
    return FSCRT_ERR_PARAM;
  // Brings the page map up to date before readDest looks up page references in it. It uses C++
  // containers, so it stays outside the guarded block.
  FS_RESULT code = ensurePageIndex(ctx, iterator);
  if (code != FSCRT_ERR_SUCCESS)
    return code;
  pdf_obj* item = iterator->path.back();
  pdf_document* doc = iterator->document->doc;
  int32_t pageCount = iterator->document->pageCount.load();
  int32_t type = FSPDF_ACTIONTYPE_UNKNOWN;
  FSPDF_GOTOACTIONDATA g{};
  code = guarded(ctx, [&] {
    ActionList list;
    readActions(ctx, item, &list);
    // The casts give the lambda a single return type on all its paths.
    if (index >= list.count)
      return static_cast<FS_RESULT>(FSCRT_ERR_PARAM);
    pdf_obj* obj = list.obj[index];
    type = list.isDest[index] ? FSPDF_ACTIONTYPE_GOTO : actionType(ctx, obj);
    if (type == FSPDF_ACTIONTYPE_GOTO) {
      pdf_obj* dest = actionDest(ctx, doc, obj, list.isDest[index]);
      if (!dest || !readDest(ctx, *iterator->walk, pageCount, dest, &g))
        type = FSPDF_ACTIONTYPE_UNKNOWN;  // a target that is not in this document
    }
    return static_cast<FS_RESULT>(FSCRT_ERR_SUCCESS);
  });
  if (code != FSCRT_ERR_SUCCESS)
    return code;
  // Only a go-to carries data; other types are reported with a null pointer. The allocation comes
  // after the last call that can fail, so no error path has to free it.
  void* data = nullptr;
  if (type == FSPDF_ACTIONTYPE_GOTO) {
    data = fskit::allocActionData(sizeof(FSPDF_GOTOACTIONDATA));
    if (!data)
      return FSCRT_ERR_OUTOFMEMORY;
    memcpy(data, &g, sizeof(g));
  }
  action->actionType = type;
  action->actionData = data;
  return FSCRT_ERR_SUCCESS;
}

FS_RESULT FSPDF_Bookmark_InsertAction(FSPDF_BOOKMARKITERATOR iterator, int32_t index, const FSPDF_ACTIONDATA* action) {
  FSKIT_ENTER("FSPDF_Bookmark_InsertAction");
  if (!iterator || !action)
    return FSCRT_ERR_PARAM;
  if (action->actionType != FSPDF_ACTIONTYPE_GOTO)
    return FSCRT_ERR_UNSUPPORTED;
  if (!action->actionData)
    return FSCRT_ERR_PARAM;
  FSPDF_GOTOACTIONDATA g;
  memcpy(&g, action->actionData, sizeof(g));
  // The mode less one indexes the zoom tables below, so a value outside the range must not get
  // past this point.
  if (g.zoomMode < FSPDF_ZOOM_XYZ || g.zoomMode > FSPDF_ZOOM_FITBVERT)
    return FSCRT_ERR_PARAM;
  fz_context* ctx = threadContext();
  if (!ctx)
    return FSCRT_ERR_NOTINITIALIZED;
  std::lock_guard<std::recursive_mutex> lock(iterator->document->mutex);
  FSKitDocument* d = iterator->document;
  // Only the lower bound of the index can be tested here; the upper one needs the action list,
  // which is read inside the fz_try block.
  if (iterator->path.size() < 2 || index < 0 || g.pageIndex < 0 || g.pageIndex >= d->pageCount.load())
    return FSCRT_ERR_PARAM;
  pdf_obj* item = iterator->path.back();
  pdf_obj* dest = nullptr;
  FS_RESULT code = FSCRT_ERR_SUCCESS;
  fz_var(dest);
  fz_var(code);
  fz_try(ctx) {
    ActionList list;
    readActions(ctx, item, &list);
    // An index equal to the count is allowed and appends.
    if (index > list.count) {
      code = FSCRT_ERR_PARAM;
    } else if (list.count >= kMaxActions) {
      code = FSCRT_ERR_UNSUPPORTED;
    } else {
      dest = pdf_new_array(ctx, d->doc, 6);
      pdf_array_push_drop(ctx, dest, fskit::pageReference(ctx, d->doc, g.pageIndex));
      pdf_array_push_drop(ctx, dest, pdf_new_name(ctx, kZoomNames[g.zoomMode - 1]));
      // Writes as many values as the mode takes. NAN or infinity becomes null, which in a PDF
      // destination means that the viewer keeps its current value.
      for (int i = 0; i < kZoomParams[g.zoomMode - 1]; ++i) {
        if (std::isfinite(g.zoomParams[i]))
          pdf_array_push_real(ctx, dest, g.zoomParams[i]);
        else
          pdf_array_push(ctx, dest, PDF_NULL);
      }
      // Moves entries up from the end so that none is overwritten before it is copied: with two
      // actions and index 1, the second moves to slot 2 and the new one takes slot 1.
      for (int i = list.count; i > index; --i) {
        list.obj[i] = list.obj[i - 1];
        list.isDest[i] = list.isDest[i - 1];
      }
      list.obj[index] = dest;
      // Stored as a destination, so writeActions makes it a plain /Dest when it is the only one
      // and a GoTo action when there are others.
      list.isDest[index] = true;
      ++list.count;
      writeActions(ctx, d->doc, item, &list);
    }
  }
  // The bookmark holds its own reference by now, so ours is dropped whether or not the write
  // succeeded.
  fz_always(ctx) pdf_drop_obj(ctx, dest);
  fz_catch(ctx) code = fskit::caughtCode(ctx);
  return code;
}

// ---- Editing -------------------------------------------------------------------

FS_RESULT FSPDF_Bookmark_Insert(FSPDF_BOOKMARKITERATOR iterator, int32_t position, const FSPDF_BOOKMARKDATA* data) {
  FSKIT_ENTER("FSPDF_Bookmark_Insert");
  // The position is checked as a range, which relies on the order of the FSPDF_BOOKMARKPOS
  // constants. A null title is accepted only with length 0.
  if (!iterator || !data || position < FSPDF_BOOKMARKPOS_FIRSTCHILD || position > FSPDF_BOOKMARKPOS_NEXTSIBLING ||
      (!data->title.str && data->title.len))
    return FSCRT_ERR_PARAM;
  fz_context* ctx = threadContext();
  if (!ctx)
    return FSCRT_ERR_NOTINITIALIZED;
  std::lock_guard<std::recursive_mutex> lock(iterator->document->mutex);
  std::vector<pdf_obj*>& path = iterator->path;
  fskit::OutlineWalk& walk = *iterator->walk;
  bool asChild = position == FSPDF_BOOKMARKPOS_FIRSTCHILD || position == FSPDF_BOOKMARKPOS_LASTCHILD;
  if (!asChild && path.size() < 2)
    return FSCRT_ERR_PARAM;  // the outline has no siblings
  if (asChild && path.size() > FSPDF_BOOKMARK_MAXDEPTH)
    return FSCRT_ERR_UNSUPPORTED;
  // Index of the new bookmark's parent on the path. For outline, A, B with the iterator on B, a
  // child goes below path[2] and a sibling below path[1].
  size_t parentAt = asChild ? path.size() - 1 : path.size() - 2;
  pdf_obj* cached = nullptr;
  fz_var(parentAt);
  fz_var(cached);
  // Repeated appends to one parent would walk a growing chain each time; the remembered last child
  // avoids that. The map is read here to keep C++ containers out of the fz_try block.
  if (position == FSPDF_BOOKMARKPOS_LASTCHILD && path[parentAt]) {
    auto hit = walk.lastChild.find(keyOf(ctx, path[parentAt]));
    if (hit != walk.lastChild.end())
      cached = hit->second;
  }
  try {
    // Room on the path is taken before the document changes, so the push_back in enter does not
    // have to allocate once the bookmark is linked.
    path.reserve(path.size() + 1);
    walk.visited.reserve(walk.visited.size() + 1);
    if (data->open)
      walk.madeOpen.reserve(walk.madeOpen.size() + 1);
  } catch (...) {
    return FSCRT_ERR_OUTOFMEMORY;
  }
  pdf_document* doc = iterator->document->doc;
  pdf_obj* item = nullptr;
  pdf_obj* newRoot = nullptr;
  char* title = nullptr;
  FS_RESULT code = FSCRT_ERR_SUCCESS;
  fz_var(item);
  fz_var(newRoot);
  fz_var(title);
  fz_var(code);
  fz_try(ctx) {
    if (!path[0]) {
      newRoot = pdf_add_new_dict(ctx, doc, 4);
      pdf_dict_put(ctx, newRoot, PDF_NAME(Type), PDF_NAME(Outlines));
      path[0] = newRoot;  // owns the reference from here
    }
    pdf_obj* root = path[0];
    pdf_obj* catalog = fskit::catalogOf(ctx, doc);
    // Attaches an outline that was just made, and also one that FSPDF_Bookmark_Update took out of
    // the catalog while this iterator still held it.
    if (!sameObject(ctx, pdf_dict_get(ctx, catalog, PDF_NAME(Outlines)), root))
      pdf_dict_put(ctx, catalog, PDF_NAME(Outlines), root);
    // Read only now, because path[parentAt] may be path[0], which was null until the outline was
    // made.
    pdf_obj* parent = path[parentAt];
    pdf_obj* current = path.back();

    // pdf_new_text_string expects a terminated string while the caller's title comes with a
    // length, hence the copy with one extra byte. A zero byte inside the title ends it early.
    title = static_cast<char*>(fz_malloc(ctx, static_cast<size_t>(data->title.len) + 1));
    if (data->title.len)
      memcpy(title, data->title.str, data->title.len);
    title[data->title.len] = 0;
    // This reference is ours: it passes to the path through enter on success and is dropped in the
    // catch block on error.
    item = pdf_add_new_dict(ctx, doc, 6);
    pdf_dict_put_drop(ctx, item, PDF_NAME(Title), pdf_new_text_string(ctx, title));
    pdf_dict_put(ctx, item, PDF_NAME(Parent), parent);
    // Black is the default colour and gets no /C entry; bits above the lower 24 are ignored.
    // 0xFF8000 is written as 1, about 0.502, and 0.
    if (data->color & 0xFFFFFF) {
      pdf_obj* c = pdf_dict_put_array(ctx, item, PDF_NAME(C), 3);
      for (int shift = 16; shift >= 0; shift -= 8)
        pdf_array_push_real(ctx, c, static_cast<double>((data->color >> shift) & 0xFF) / 255.0);
    }
    if (data->style)
      pdf_dict_put_int(ctx, item, PDF_NAME(F), static_cast<int64_t>(data->style));

    pdf_obj* first = link(ctx, parent, PDF_NAME(First));
    for (size_t i = 0; i <= parentAt && first; ++i)
      if (sameObject(ctx, first, path[i]))
        first = nullptr;  // a loop back up the tree: start the chain afresh
    switch (position) {
      case FSPDF_BOOKMARKPOS_LASTCHILD: {
        pdf_obj* last = nullptr;
        // The remembered child is used only while it still ends the chain: it has no /Next and the
        // parent's /Last leads to it. Otherwise the chain is walked.
        if (cached && pdf_is_dict(ctx, cached) && !link(ctx, cached, PDF_NAME(Next)) &&
            sameObject(ctx, link(ctx, parent, PDF_NAME(Last)), cached))
          last = cached;
        else
          last = chainEnd(ctx, first);
        if (last) {
          // For a looping chain LAST is the bookmark that closes the loop, so this replaces the
          // link back and the chain ends properly again.
          pdf_dict_put(ctx, last, PDF_NAME(Next), item);
          pdf_dict_put(ctx, item, PDF_NAME(Prev), last);
        } else {
          pdf_dict_put(ctx, parent, PDF_NAME(First), item);
        }
        pdf_dict_put(ctx, parent, PDF_NAME(Last), item);
        break;
      }
      case FSPDF_BOOKMARKPOS_FIRSTCHILD:
        if (first) {
          pdf_dict_put(ctx, item, PDF_NAME(Next), first);
          pdf_dict_put(ctx, first, PDF_NAME(Prev), item);
        } else {
          pdf_dict_put(ctx, parent, PDF_NAME(Last), item);
        }
        pdf_dict_put(ctx, parent, PDF_NAME(First), item);
        break;
      case FSPDF_BOOKMARKPOS_NEXTSIBLING: {
        // Must be read before CURRENT's /Next is overwritten in the next step, or the rest of the
        // chain would be lost.
        pdf_obj* next = nextForEdit(ctx, walk, path);
        pdf_dict_put(ctx, current, PDF_NAME(Next), item);
        pdf_dict_put(ctx, item, PDF_NAME(Prev), current);
        if (next) {
          pdf_dict_put(ctx, item, PDF_NAME(Next), next);
          pdf_dict_put(ctx, next, PDF_NAME(Prev), item);
        } else {
          pdf_dict_put(ctx, parent, PDF_NAME(Last), item);
        }
        break;
      }
      default: {  // previous sibling: the one before CURRENT in the chain
        bool found = false;
        pdf_obj* prev = findPrev(ctx, first, current, &found);
        if (!found) {
          // The code is set before the throw so that the catch block keeps it instead of the
          // general MuPDF one. No existing bookmark has been linked to the new one yet.
          code = FSCRT_ERR_NOTFOUND;  // changed by another iterator
          fz_throw(ctx, FZ_ERROR_GENERIC, "bookmark not in its parent's chain");
        }
        pdf_dict_put(ctx, item, PDF_NAME(Next), current);
        pdf_dict_put(ctx, current, PDF_NAME(Prev), item);
        if (prev) {
          pdf_dict_put(ctx, prev, PDF_NAME(Next), item);
          pdf_dict_put(ctx, item, PDF_NAME(Prev), prev);
        } else {
          pdf_dict_put(ctx, parent, PDF_NAME(First), item);
        }
        break;
      }
    }
    // The new bookmark has no children, so exactly one more becomes visible below the parent.
    adjustCounts(ctx, walk, path.data(), parentAt, 1);
  }
  fz_always(ctx) fz_free(ctx, title);
  fz_catch(ctx) {
    if (code == FSCRT_ERR_SUCCESS)
      code = fskit::caughtCode(ctx);
    pdf_drop_obj(ctx, item);
    item = nullptr;
  }
  if (code != FSCRT_ERR_SUCCESS)
    return code;
  // Remember the new last child, then step onto the new bookmark.
  pdf_obj* parent = path[parentAt];
  // Done for all positions: an insertion can make the remembered child out of date, and emplace
  // would not replace an existing entry.
  forgetLastChild(ctx, walk, parent);
  try {
    if (position == FSPDF_BOOKMARKPOS_LASTCHILD)
      walk.lastChild.emplace(keyOf(ctx, parent), pdf_keep_obj(ctx, item));
  } catch (...) {
  }
  if (data->open)
    walk.madeOpen.insert(keyOf(ctx, item));  // reserved above
  // A bookmark made here is not marked as entered: a walk may still come to it.
  return enter(ctx, iterator, item, !asChild, false);
}

FS_RESULT FSPDF_Bookmark_Remove(FSPDF_BOOKMARKITERATOR iterator) {
  FSKIT_ENTER("FSPDF_Bookmark_Remove");
  if (!iterator)
    return FSCRT_ERR_PARAM;
  fz_context* ctx = threadContext();
  if (!ctx)
    return FSCRT_ERR_NOTINITIALIZED;
  std::lock_guard<std::recursive_mutex> lock(iterator->document->mutex);
  std::vector<pdf_obj*>& path = iterator->path;
  fskit::OutlineWalk& walk = *iterator->walk;
  if (path.size() < 2)
    return FSCRT_ERR_PARAM;  // the outline itself stays
  pdf_obj* current = path.back();
  pdf_obj* parent = path[path.size() - 2];
  pdf_obj* next = nullptr;
  FS_RESULT code = guarded(ctx, [&] {
    bool found = false;
    // The bookmark before is found by walking from the parent's /First. /Prev is written by the
    // edits here but not read, so a wrong one does no harm to them.
    pdf_obj* prev = findPrev(ctx, link(ctx, parent, PDF_NAME(First)), current, &found);
    if (!found)
      return static_cast<FS_RESULT>(FSCRT_ERR_NOTFOUND);
    // Taken while CURRENT still has its /Next, which is deleted further down.
    next = nextForEdit(ctx, walk, path);
    // Closes the gap in both directions. Removing B from A, B, C links A and C and leaves the
    // parent alone; removing the first or last one moves the parent's /First or /Last, and
    // removing the only one deletes both.
    if (prev) {
      if (next)
        pdf_dict_put(ctx, prev, PDF_NAME(Next), next);
      else
        pdf_dict_del(ctx, prev, PDF_NAME(Next));
    } else if (next) {
      pdf_dict_put(ctx, parent, PDF_NAME(First), next);
    } else {
      pdf_dict_del(ctx, parent, PDF_NAME(First));
    }
    if (next) {
      if (prev)
        pdf_dict_put(ctx, next, PDF_NAME(Prev), prev);
      else
        pdf_dict_del(ctx, next, PDF_NAME(Prev));
    } else if (prev) {
      pdf_dict_put(ctx, parent, PDF_NAME(Last), prev);
    } else {
      pdf_dict_del(ctx, parent, PDF_NAME(Last));
    }
    int shown = pdf_dict_get_int(ctx, current, PDF_NAME(Count));
    // An open bookmark takes its visible descendants with it, a closed one only itself: /Count 3
    // changes the parent by -4, /Count -3 by -1.
    adjustCounts(ctx, walk, path.data(), path.size() - 2, -(1 + (shown > 0 ? shown : 0)));
    // Without these links, another iterator still standing on the removed bookmark cannot move on
    // into the old chain. Its /First stays, so its children remain attached to it.
    pdf_dict_del(ctx, current, PDF_NAME(Parent));
    pdf_dict_del(ctx, current, PDF_NAME(Next));
    pdf_dict_del(ctx, current, PDF_NAME(Prev));
    return static_cast<FS_RESULT>(FSCRT_ERR_SUCCESS);
  });
  if (code != FSCRT_ERR_SUCCESS)
    return code;
  try {
    // Lets nextForEdit refuse a link that still leads to this bookmark, so a later edit does not
    // tie it back in.
    walk.removed.insert(keyOf(ctx, current));
  } catch (...) {
  }
  // The remembered last child may be the very bookmark that was removed.
  forgetLastChild(ctx, walk, parent);
  // The iterator ends up on the next sibling, or on the parent when there is none, so a caller can
  // remove a run of siblings by repeating the call.
  if (next)
    return enter(ctx, iterator, pdf_keep_obj(ctx, next), true);
  leave(ctx, iterator);
  return FSCRT_ERR_SUCCESS;
}

FS_RESULT FSPDF_Bookmark_Update(FSPDF_BOOKMARKITERATOR iterator) {
  FSKIT_ENTER("FSPDF_Bookmark_Update");
  if (!iterator)
    return FSCRT_ERR_PARAM;
  fz_context* ctx = threadContext();
  if (!ctx)
    return FSCRT_ERR_NOTINITIALIZED;
  std::lock_guard<std::recursive_mutex> lock(iterator->document->mutex);
  pdf_obj* root = iterator->path[0];
  if (!root)
    return FSCRT_ERR_SUCCESS;
  pdf_document* doc = iterator->document->doc;
  return guarded(ctx, [&] {
    // The edits keep links and counts right as they go, so the only thing left to do here is to
    // take an outline without bookmarks out of the document.
    if (!link(ctx, root, PDF_NAME(First))) {
      pdf_obj* catalog = fskit::catalogOf(ctx, doc);
      // The catalog entry is deleted only when it still leads to this iterator's outline, not to
      // another one put there since.
      if (sameObject(ctx, pdf_dict_get(ctx, catalog, PDF_NAME(Outlines)), root))
        pdf_dict_del(ctx, catalog, PDF_NAME(Outlines));
      // /First can still be present when it does not lead to a dictionary, so it is cleared along
      // with /Last and /Count. The iterator keeps the outline object, and a later insertion
      // attaches it again.
      pdf_dict_del(ctx, root, PDF_NAME(First));
      pdf_dict_del(ctx, root, PDF_NAME(Last));
      pdf_dict_del(ctx, root, PDF_NAME(Count));
    }
    return FSCRT_ERR_SUCCESS;
  });
}
