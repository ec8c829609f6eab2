// Page objects of the PDF kit: MuPDF has no page-object model, so the page's
// content stream runs through MuPDF's content processor into a recording
// device that keeps one object per drawing call (text, path, image,
// shading). A few of the processor's operators are watched on the way: the
// text state operators (for the text state of each text object), q, Q and
// cm (for the current matrix) and Do of a form, whose drawing calls become
// the children of one form object.
#include "kit_internal.h"

#include <cmath>
#include <cstring>
#include <new>

using fskit::threadContext;

namespace {

// What the content operators set that the drawing calls do not carry.
struct ContentState {
  // Starts as the page matrix and follows cm and forms. Only opDoForm reads it, to place a form's
  // rectangle; the drawing calls bring their own matrix.
  fz_matrix ctm{};
  float fontSize = 0;
  // Set by the first Tf. Until then fontSize means nothing and addText takes the size from the
  // glyph matrix instead.
  bool haveFont = false;
  float charSpace = 0;
  float wordSpace = 0;
  // A percentage, as the Tz operator gives it: 100 is normal width.
  float horzScale = 100;
  float leading = 0;
  float textRise = 0;
};

// Everything gathered during one run of a page's content. The device callbacks and the watched
// operators both write to it. It only borrows the list in out, so deleting the recorder leaves the
// objects alone.
struct Recorder {
  FSKitPageObjects* out = nullptr;
  // Takes the bounds of the drawing calls, which are in page space, back to PDF coordinates.
  fz_matrix toPdf{};
  // Each entry is already cut to the one below it, so the top alone is the clip in force. An empty
  // stack means no clip.
  std::vector<fz_rect> clips;
  // Compared by address and not read through; it lets a stroke or clip of the same text join the
  // object that its fill made.
  const void* lastShape = nullptr;  // the text of the last object
  bool lastWasFill = false;         // the last object was a filled path ...
  fz_rect lastFill{};               // ... with this outline
  // A count, not a flag, because masks and tiles can nest. While it is above zero no objects are
  // added, but clips and operator state are still followed.
  int hidden = 0;                   // inside a soft mask or a tile
  // Stays set once an allocation has failed. C++ exceptions must not pass through MuPDF's C code,
  // so the recorders set this flag and the callbacks turn it into a MuPDF error afterwards.
  bool failed = false;
  ContentState state;               // in force now
  std::vector<ContentState> saved;  // by q, forms, masks and tiles
  ContentState shown;               // in force at the first text shown ...
  bool pending = false;             // ... since the last text object
};

// MuPDF allocates this and hands it back as an fz_device pointer. The base must stay the first
// member, or the cast in rec() would read the wrong memory.
struct RecordingDevice {
  fz_device super;
  Recorder* rec;
};

Recorder* rec(fz_device* dev) { return reinterpret_cast<RecordingDevice*>(dev)->rec; }

fz_rect currentClip(const Recorder* r) { return r->clips.empty() ? fz_infinite_rect : r->clips.back(); }

// Adds an object; never throws.
FSKitPageObject* add(Recorder* r, int32_t kind, fz_rect bounds, const void* shape) noexcept {
  // After one failure nothing more is added, so the caller must expect null and leave the object's
  // fields alone.
  if (r->failed)
    return nullptr;
  try {
    auto* o = new FSKitPageObject;
    o->owner = r->out;
    o->kind = kind;
    o->rect = fskit::toKitRect(bounds, r->toPdf);
    try {
      // Once the object is in this list the list owns it, so only a failure of this push deletes
      // it here. If the push into byKind fails, the object stays in the list and goes with it.
      r->out->all.push_back(o);
    } catch (...) {
      delete o;
      throw;
    }
    r->out->byKind[kind].push_back(o);
    r->lastShape = shape;
    // Any new object ends the chance of joining a stroke to an earlier fill; recFillPath sets this
    // again after its own add.
    r->lastWasFill = false;
    return o;
  } catch (...) {
    r->failed = true;
    return nullptr;
  }
}

// Makes one text object from one drawing call. The font, size and matrix come from the first span,
// while the characters of all spans are joined into one UTF-8 string.
void addText(fz_device* dev, const fz_text* text, fz_rect bounds, int mode) noexcept {
  Recorder* r = rec(dev);
  if (r->hidden)
    return;
  FSKitPageObject* o = add(r, FSPDF_PAGEOBJECT_TEXT, bounds, text);
  if (!o)
    return;
  try {
    // The text state of the text's first showing operator.
    const ContentState& st = r->pending ? r->shown : r->state;
    // The snapshot serves one object. If more text is shown before ET, the next showing operator
    // takes a fresh one.
    r->pending = false;
    o->state.textMode = mode;
    o->state.charSpace = st.charSpace;
    o->state.wordSpace = st.wordSpace;
    o->state.horzScale = st.horzScale;
    o->state.textRise = st.textRise;
    bool first = true;
    for (const fz_text_span* span = text->head; span; span = span->next) {
      if (first) {
        fz_matrix t = span->trm;
        // The length of the matrix's vertical axis, which is the glyph size in text space. For the
        // matrix 12 0 0 12 this gives 12, and the stored text matrix becomes 1 0 0 1.
        float size = std::sqrt(t.c * t.c + t.d * t.d);
        o->state.font = span->font;
        o->state.fontSize = st.haveFont ? st.fontSize : size;
        // A collapsed matrix has size 0; dividing by it would give infinities, so the object's
        // textMatrix is left as it was created.
        if (size > 0) {
          o->state.textMatrix[0] = t.a / size;
          o->state.textMatrix[1] = t.b / size;
          o->state.textMatrix[2] = t.c / size;
          o->state.textMatrix[3] = t.d / size;
        }
        first = false;
      }
      // MuPDF marks a glyph that has no character of its own with a negative ucs, for instance the
      // further glyphs of a character drawn with several. Such items add no text.
      for (int i = 0; i < span->len; ++i)
        if (span->items[i].ucs >= 0)
          fskit::appendUtf8(o->text, span->items[i].ucs);
    }
  } catch (...) {
    r->failed = true;
  }
}

// The new area is cut to the clip in force before it is pushed. Each clip callback must push
// exactly one entry, as one pop_clip follows for each.
void pushClip(fz_device* dev, fz_rect area) noexcept {
  Recorder* r = rec(dev);
  try {
    r->clips.push_back(fz_intersect_rect(area, currentClip(r)));
  } catch (...) {
    r->failed = true;
  }
}

// Raises the MuPDF error for a failure noted by the recorders. fz_throw jumps without running
// destructors, so it is called here, after the noexcept code has returned.
void checkFailed(fz_context* ctx, fz_device* dev) {
  if (rec(dev)->failed)
    fz_throw(ctx, FZ_ERROR_MEMORY, "out of memory recording page objects");
}

// Each callback makes its MuPDF calls first (they may longjmp) and then hands
// plain values to the noexcept recorders above.
void recFillPath(fz_context* ctx, fz_device* dev, const fz_path* path, int, fz_matrix ctm, fz_colorspace*,
                 const float*, float, fz_color_params) {
  fz_rect b = fz_bound_path(ctx, path, nullptr, ctm);
  Recorder* r = rec(dev);
  // add clears lastWasFill, so the two fields can be set only after it has returned.
  if (!r->hidden && add(r, FSPDF_PAGEOBJECT_PATH, b, path)) {
    r->lastWasFill = true;
    r->lastFill = b;
  }
  checkFailed(ctx, dev);
}

// Adds a path object unless the stroke belongs to the fill recorded just before it, which then
// stands for both.
void recStrokePath(fz_context* ctx, fz_device* dev, const fz_path* path, const fz_stroke_state* stroke,
                   fz_matrix ctm, fz_colorspace*, const float*, float, fz_color_params) {
  Recorder* r = rec(dev);
  if (r->hidden)
    return;
  fz_rect outline = fz_bound_path(ctx, path, nullptr, ctm);
  // Both callbacks measure the path without its stroke, so filling and stroking one path under one
  // matrix gives identical bytes. The match is by bounding box, not by path pointer.
  if (r->lastWasFill && memcmp(&outline, &r->lastFill, sizeof(outline)) == 0) {
    r->lastWasFill = false;  // fill and stroke of one path: one object
    return;
  }
  // The outline widened by half the line width.
  float half = (stroke ? stroke->linewidth : 1.0f) * 0.5f * fz_matrix_expansion(ctm);
  fz_rect b = fz_expand_rect(outline, half);
  add(r, FSPDF_PAGEOBJECT_PATH, b, path);
  checkFailed(ctx, dev);
}

void recClipStrokePath(fz_context* ctx, fz_device* dev, const fz_path* path, const fz_stroke_state* stroke,
                       fz_matrix ctm, fz_rect) {
  fz_rect b = fz_bound_path(ctx, path, stroke, ctm);
  pushClip(dev, b);
  checkFailed(ctx, dev);
}

void recClipPath(fz_context* ctx, fz_device* dev, const fz_path* path, int, fz_matrix ctm, fz_rect scissor) {
  // A null stroke makes fz_bound_path measure the filled area, so one function serves both kinds
  // of clip.
  recClipStrokePath(ctx, dev, path, nullptr, ctm, scissor);
}

// The text just recorded is also stroked or clipped: its mode grows by ADD.
void updateMode(fz_device* dev, int add) {
  Recorder* r = rec(dev);
  if (!r->out->byKind[FSPDF_PAGEOBJECT_TEXT].empty())
    r->out->byKind[FSPDF_PAGEOBJECT_TEXT].back()->state.textMode += add;
}

void recFillText(fz_context* ctx, fz_device* dev, const fz_text* text, fz_matrix ctm, fz_colorspace*,
                 const float*, float, fz_color_params) {
  fz_rect b = fz_bound_text(ctx, text, nullptr, ctm);
  addText(dev, text, b, 0);
  checkFailed(ctx, dev);
}

void recStrokeText(fz_context* ctx, fz_device* dev, const fz_text* text, const fz_stroke_state* stroke,
                   fz_matrix ctm, fz_colorspace*, const float*, float, fz_color_params) {
  Recorder* r = rec(dev);
  if (r->hidden)
    return;
  if (r->lastShape == text) {
    updateMode(dev, 2);  // fill then stroke: mode 2
    return;
  }
  fz_rect b = fz_bound_text(ctx, text, stroke, ctm);
  addText(dev, text, b, 1);
  checkFailed(ctx, dev);
}

// Text that was just painted only gets its mode raised. Text that arrives here first was neither
// filled nor stroked and becomes an object of mode 7, clip only.
void recClipStrokeText(fz_context* ctx, fz_device* dev, const fz_text* text, const fz_stroke_state* stroke,
                       fz_matrix ctm, fz_rect) {
  fz_rect b = fz_bound_text(ctx, text, stroke, ctm);
  Recorder* r = rec(dev);
  if (!r->hidden) {
    if (r->lastShape == text)
      updateMode(dev, 4);
    else
      addText(dev, text, b, 7);
  }
  // Pushed even inside a mask or tile, since pop_clip comes for this clip all the same and would
  // otherwise remove an outer one.
  pushClip(dev, b);
  checkFailed(ctx, dev);
}

void recClipText(fz_context* ctx, fz_device* dev, const fz_text* text, fz_matrix ctm, fz_rect scissor) {
  recClipStrokeText(ctx, dev, text, nullptr, ctm, scissor);
}

void recIgnoreText(fz_context* ctx, fz_device* dev, const fz_text* text, fz_matrix ctm) {
  fz_rect b = fz_bound_text(ctx, text, nullptr, ctm);
  addText(dev, text, b, 3);  // invisible text
  checkFailed(ctx, dev);
}

// A shading can spread without limit, so its rectangle is cut to the clip in force. The other
// kinds keep their full bounds even where a clip hides part of them.
void recFillShade(fz_context* ctx, fz_device* dev, fz_shade* shade, fz_matrix ctm, float, fz_color_params) {
  fz_rect b = fz_bound_shade(ctx, shade, ctm);
  Recorder* r = rec(dev);
  if (!r->hidden)
    add(r, FSPDF_PAGEOBJECT_SHADING, fz_intersect_rect(b, currentClip(r)), shade);
  checkFailed(ctx, dev);
}

void addImage(fz_context* ctx, fz_device* dev, fz_image* image, fz_matrix ctm) {
  Recorder* r = rec(dev);
  if (r->hidden)
    return;
  // PDF draws an image into the unit square, so the transformed square is its place on the page,
  // whatever its size in pixels.
  fz_rect b = fz_transform_rect(fz_unit_rect, ctm);
  FSKitPageObject* o = add(r, FSPDF_PAGEOBJECT_IMAGE, b, image);
  // The object holds its own reference because the image must outlive this run: bitmaps are made
  // from it later. The destructor of FSKitPageObjects drops it.
  if (o)
    o->image = fz_keep_image(ctx, image);
  checkFailed(ctx, dev);
}

void recFillImage(fz_context* ctx, fz_device* dev, fz_image* image, fz_matrix ctm, float, fz_color_params) {
  addImage(ctx, dev, image, ctm);
}

void recFillImageMask(fz_context* ctx, fz_device* dev, fz_image* image, fz_matrix ctm, fz_colorspace*,
                      const float*, float, fz_color_params) {
  addImage(ctx, dev, image, ctm);
}

void recClipImageMask(fz_context* ctx, fz_device* dev, fz_image*, fz_matrix ctm, fz_rect) {
  pushClip(dev, fz_transform_rect(fz_unit_rect, ctm));
  checkFailed(ctx, dev);
}

void recPopClip(fz_context*, fz_device* dev) {
  Recorder* r = rec(dev);
  if (!r->clips.empty())
    r->clips.pop_back();
}

// Masks and tiles run content of their own through the same operators:
// what it sets ends with them.
void saveState(Recorder* r) noexcept {
  try {
    r->saved.push_back(r->state);
  } catch (...) {
    r->failed = true;
  }
}

// DEPTH is the size the stack had before the matching saveState, so the wanted entry sits at that
// index. If a form starts at depth 2 and leaves two q open, the stack holds 5 entries; saved[2]
// comes back and the stack shrinks to 2.
void restoreState(Recorder* r, size_t depth) noexcept {
  if (r->saved.size() > depth) {
    r->state = r->saved[depth];
    r->saved.resize(depth);
  }
}

// The state saved last comes back.
void popState(Recorder* r) noexcept {
  // A Q without a matching q finds the stack empty and changes nothing.
  if (!r->saved.empty())
    restoreState(r, r->saved.size() - 1);
}

void enterHidden(Recorder* r) noexcept {
  ++r->hidden;
  saveState(r);
}

// An end without a begin is ignored, so the count cannot go negative and no state saved by others
// is popped for it.
void leaveHidden(Recorder* r) noexcept {
  if (r->hidden > 0) {
    --r->hidden;
    popState(r);
  }
}

void recBeginMask(fz_context* ctx, fz_device* dev, fz_rect, int, fz_colorspace*, const float*, fz_color_params) {
  enterHidden(rec(dev));
  checkFailed(ctx, dev);
}

void recEndMask(fz_context* ctx, fz_device* dev) {
  Recorder* r = rec(dev);
  leaveHidden(r);
  pushClip(dev, currentClip(r));  // removed again by pop_clip
  checkFailed(ctx, dev);
}

int recBeginTile(fz_context* ctx, fz_device* dev, fz_rect, fz_rect, float, float, fz_matrix, int) {
  enterHidden(rec(dev));
  checkFailed(ctx, dev);
  // Zero tells MuPDF that no cached tile is at hand, so it runs the tile's content, which hidden
  // keeps out of the list, and then calls end_tile.
  return 0;
}

void recEndTile(fz_context*, fz_device* dev) {
  leaveHidden(rec(dev));
}

// ---- Watched content operators ----------------------------------------------

// The operators of the run processor that are watched, kept to be called on.
struct Operators {
  decltype(pdf_processor::op_q) q;
  decltype(pdf_processor::op_Q) Q;
  decltype(pdf_processor::op_cm) cm;
  decltype(pdf_processor::op_BT) BT;
  decltype(pdf_processor::op_ET) ET;
  decltype(pdf_processor::op_Tc) Tc;
  decltype(pdf_processor::op_Tw) Tw;
  decltype(pdf_processor::op_Tz) Tz;
  decltype(pdf_processor::op_TL) TL;
  decltype(pdf_processor::op_Tf) Tf;
  decltype(pdf_processor::op_Ts) Ts;
  decltype(pdf_processor::op_TJ) TJ;
  decltype(pdf_processor::op_Tj) Tj;
  decltype(pdf_processor::op_squote) squote;
  decltype(pdf_processor::op_dquote) dquote;
  decltype(pdf_processor::op_Do_form) doForm;
};

// The recording of the calling thread: content runs on one thread from
// start to end, and the processor's operators receive only the processor.
struct Watch {
  Recorder* rec;
  Operators ops;
};
// Points at a Watch on the stack of record and is set only while the content runs. The operators
// below rely on it and do not test it for null.
thread_local Watch* t_watch = nullptr;

Recorder* watched() { return t_watch->rec; }

// Checks the recorder after a change of its state; throws (fz).
void checkWatch(fz_context* ctx) {
  if (watched()->failed)
    fz_throw(ctx, FZ_ERROR_MEMORY, "out of memory recording page objects");
}

void opQ(fz_context* ctx, pdf_processor* proc) {
  saveState(watched());
  checkWatch(ctx);
  t_watch->ops.q(ctx, proc);
}

void opRestore(fz_context* ctx, pdf_processor* proc) {
  popState(watched());
  t_watch->ops.Q(ctx, proc);
}

void opCm(fz_context* ctx, pdf_processor* proc, float a, float b, float c, float d, float e, float f) {
  Recorder* r = watched();
  // The new matrix goes in front, so it applies to a point first. With a current scale of 2, a cm
  // that moves by (10, 0) takes the origin to (10, 0) and then to (20, 0).
  r->state.ctm = fz_concat(fz_make_matrix(a, b, c, d, e, f), r->state.ctm);
  t_watch->ops.cm(ctx, proc, a, b, c, d, e, f);
}

// Text shown without a drawing call (an empty string) fixes no state: a text
// object starts afresh at BT and ends at ET.
void opBT(fz_context* ctx, pdf_processor* proc) {
  watched()->pending = false;
  t_watch->ops.BT(ctx, proc);
}

void opET(fz_context* ctx, pdf_processor* proc) {
  // Called first, because the processor may hand over its collected text here and addText still
  // needs the snapshot.
  t_watch->ops.ET(ctx, proc);
  watched()->pending = false;
}

void opTc(fz_context* ctx, pdf_processor* proc, float v) {
  watched()->state.charSpace = v;
  t_watch->ops.Tc(ctx, proc, v);
}

void opTw(fz_context* ctx, pdf_processor* proc, float v) {
  watched()->state.wordSpace = v;
  t_watch->ops.Tw(ctx, proc, v);
}

void opTz(fz_context* ctx, pdf_processor* proc, float v) {
  watched()->state.horzScale = v;
  t_watch->ops.Tz(ctx, proc, v);
}

void opTL(fz_context* ctx, pdf_processor* proc, float v) {
  watched()->state.leading = v;
  t_watch->ops.TL(ctx, proc, v);
}

void opTf(fz_context* ctx, pdf_processor* proc, const char* name, pdf_font_desc* font, float size) {
  Recorder* r = watched();
  r->state.fontSize = size;
  r->state.haveFont = true;
  t_watch->ops.Tf(ctx, proc, name, font, size);
}

void opTs(fz_context* ctx, pdf_processor* proc, float v) {
  watched()->state.textRise = v;
  t_watch->ops.Ts(ctx, proc, v);
}

// The first text shown since the last text object fixes that object's state.
void showing() {
  Recorder* r = watched();
  if (!r->pending) {
    r->shown = r->state;
    r->pending = true;
  }
}

void opTJ(fz_context* ctx, pdf_processor* proc, pdf_obj* array) {
  showing();
  t_watch->ops.TJ(ctx, proc, array);
}

void opTj(fz_context* ctx, pdf_processor* proc, char* str, size_t len) {
  showing();
  t_watch->ops.Tj(ctx, proc, str, len);
}

void opSquote(fz_context* ctx, pdf_processor* proc, char* str, size_t len) {
  showing();
  t_watch->ops.squote(ctx, proc, str, len);
}

void opDquote(fz_context* ctx, pdf_processor* proc, float aw, float ac, char* str, size_t len) {
  Recorder* r = watched();
  // This operator sets both spacings before it shows its string, so they must be stored before the
  // snapshot is taken.
  r->state.wordSpace = aw;
  r->state.charSpace = ac;
  showing();
  t_watch->ops.dquote(ctx, proc, aw, ac, str, len);
}

// Moves the objects OUT got from ALL and KIND positions on into a new form
// object with rectangle RECT, added to OUT in their place. Never throws.
void gatherForm(Recorder* r, size_t all, const size_t (&kinds)[6], fz_rect rect) noexcept {
  if (r->failed)
    return;
  FSKitPageObjects* out = r->out;
  FSKitPageObjects* children = nullptr;
  FSKitPageObject* form = nullptr;
  try {
    children = new FSKitPageObjects;
    // objectsOfKind and validObject compare the page, so the children must carry the same one to
    // be usable through the same functions.
    children->page = out->page;
    form = new FSKitPageObject;
    form->owner = out;
    form->kind = FSPDF_PAGEOBJECT_FORMXOBJECT;
    form->rect = fskit::toKitRect(rect, r->toPdf);
    children->all.assign(out->all.begin() + static_cast<std::ptrdiff_t>(all), out->all.end());
    for (int k = 0; k < 6; ++k)
      children->byKind[k].assign(out->byKind[k].begin() + static_cast<std::ptrdiff_t>(kinds[k]),
                                 out->byKind[k].end());
    // A form without drawing calls leaves the lists at their old length, perhaps with no spare
    // room. Reserving the slot here keeps the push_back calls below from allocating, and so from
    // throwing, once the objects have moved.
    out->all.reserve(all + 1);
    out->byKind[FSPDF_PAGEOBJECT_FORMXOBJECT].reserve(kinds[FSPDF_PAGEOBJECT_FORMXOBJECT] + 1);
  } catch (...) {
    if (children)
      children->unref();
    delete form;
    r->failed = true;
    return;
  }
  // Each moved object now belongs to the children's list. Objects deeper down keep their owner,
  // the list of their own form.
  for (FSKitPageObject* o : children->all)
    o->owner = children;
  // Shrinking only forgets the pointers; the objects live on in the children's list, and leaving
  // them here too would delete them twice.
  out->all.resize(all);
  for (int k = 0; k < 6; ++k)
    out->byKind[k].resize(kinds[k]);
  form->children = children;
  out->all.push_back(form);  // reserved above
  out->byKind[FSPDF_PAGEOBJECT_FORMXOBJECT].push_back(form);
  // The last objects are now inside the form. Without this reset, a stroke after the form could be
  // taken for part of a fill inside it, or updateMode could change an unrelated text of the outer
  // list.
  r->lastShape = nullptr;
  r->lastWasFill = false;
}

// Notes the length of every list, lets the form run through the same operators and device, then
// folds what was added into one form object. Forms within the form come through here again, which
// builds the tree from the inside out.
void opDoForm(fz_context* ctx, pdf_processor* proc, const char* name, pdf_obj* form, pdf_obj* pageResources) {
  Recorder* r = watched();
  // Content of a mask or tile adds no objects, so there is nothing to gather.
  if (r->hidden) {
    t_watch->ops.doForm(ctx, proc, name, form, pageResources);
    return;
  }
  // The form's own matrix applies to its box first and the current matrix second. This has to be
  // worked out before the state's matrix is changed for the content.
  fz_rect rect = fz_transform_rect(pdf_xobject_bbox(ctx, form),
                                   fz_concat(pdf_xobject_matrix(ctx, form), r->state.ctm));
  size_t all = r->out->all.size();
  size_t kinds[6];
  for (int k = 0; k < 6; ++k)
    kinds[k] = r->out->byKind[k].size();
  size_t depth = r->saved.size();
  saveState(r);
  checkWatch(ctx);
  // Set after saveState, so that forms nested in this one are placed correctly and restoreState
  // brings the outer matrix back.
  r->state.ctm = fz_concat(pdf_xobject_matrix(ctx, form), r->state.ctm);
  t_watch->ops.doForm(ctx, proc, name, form, pageResources);
  restoreState(r, depth);  // also what the form left unbalanced
  gatherForm(r, all, kinds, rect);
  checkWatch(ctx);
}

// Puts the watching operators in PROC, keeping its own in W.
void watchOperators(pdf_processor* proc, Watch* w) {
  Operators& o = w->ops;
  o.q = proc->op_q;
  o.Q = proc->op_Q;
  o.cm = proc->op_cm;
  o.BT = proc->op_BT;
  o.ET = proc->op_ET;
  o.Tc = proc->op_Tc;
  o.Tw = proc->op_Tw;
  o.Tz = proc->op_Tz;
  o.TL = proc->op_TL;
  o.Tf = proc->op_Tf;
  o.Ts = proc->op_Ts;
  o.TJ = proc->op_TJ;
  o.Tj = proc->op_Tj;
  o.squote = proc->op_squote;
  o.dquote = proc->op_dquote;
  o.doForm = proc->op_Do_form;
  proc->op_q = opQ;
  proc->op_Q = opRestore;
  proc->op_cm = opCm;
  proc->op_BT = opBT;
  proc->op_ET = opET;
  proc->op_Tc = opTc;
  proc->op_Tw = opTw;
  proc->op_Tz = opTz;
  proc->op_TL = opTL;
  proc->op_Tf = opTf;
  proc->op_Ts = opTs;
  proc->op_TJ = opTJ;
  proc->op_Tj = opTj;
  proc->op_squote = opSquote;
  proc->op_dquote = opDquote;
  proc->op_Do_form = opDoForm;
}

// Runs the content stream of PAGE (whose PDF-to-page matrix is TOPAGE)
// through the run processor into R. Under the document mutex.
FS_RESULT record(fz_context* ctx, fz_page* page, fz_matrix toPage, Recorder* r) {
  fz_device* dev = nullptr;
  pdf_processor* proc = nullptr;
  Watch watch{r, {}};
  // Put back at the end, so that a recording already under way on this thread would keep its own
  // watch.
  Watch* outer = t_watch;
  FS_RESULT code = FSCRT_ERR_SUCCESS;
  // These are changed inside fz_try and read after a possible longjmp; without fz_var their values
  // could be lost.
  fz_var(dev);
  fz_var(proc);
  fz_var(code);
  // The same matrix goes to the run processor below, so the matrix followed here agrees with the
  // one used for drawing.
  r->state.ctm = toPage;
  fz_try(ctx) {
    dev = fz_new_device_of_size(ctx, sizeof(RecordingDevice));
    reinterpret_cast<RecordingDevice*>(dev)->rec = r;
    dev->fill_path = recFillPath;
    dev->stroke_path = recStrokePath;
    dev->clip_path = recClipPath;
    dev->clip_stroke_path = recClipStrokePath;
    dev->fill_text = recFillText;
    dev->stroke_text = recStrokeText;
    dev->clip_text = recClipText;
    dev->clip_stroke_text = recClipStrokeText;
    dev->ignore_text = recIgnoreText;
    dev->fill_shade = recFillShade;
    dev->fill_image = recFillImage;
    dev->fill_image_mask = recFillImageMask;
    dev->clip_image_mask = recClipImageMask;
    dev->pop_clip = recPopClip;
    dev->begin_mask = recBeginMask;
    dev->end_mask = recEndMask;
    dev->begin_tile = recBeginTile;
    dev->end_tile = recEndTile;
    pdf_page* pdfPage = pdf_page_from_fz_page(ctx, page);
    proc = pdf_new_run_processor(ctx, dev, toPage, "View", nullptr, nullptr, nullptr);
    watchOperators(proc, &watch);
    t_watch = &watch;
    // Only the page's own content stream runs, so annotations give no objects.
    pdf_process_contents(ctx, proc, pdfPage->doc, pdf_page_resources(ctx, pdfPage), pdf_page_contents(ctx, pdfPage),
                         nullptr);
    // Closing comes before dropping, as MuPDF expects: the processor finishes its work while the
    // device is still open.
    pdf_close_processor(ctx, proc);
    fz_close_device(ctx, dev);
  }
  fz_always(ctx) {
    // Done on failure too, because watch is about to go out of scope and the pointer would be left
    // dangling.
    t_watch = outer;
    pdf_drop_processor(ctx, proc);
    fz_drop_device(ctx, dev);
  }
  fz_catch(ctx) code = fskit::caughtCode(ctx);
  return code;
}

// The objects of KIND in OBJECTS of PAGE (all of them for FSPDF_PAGEOBJECT_ALL);
// null for a bad kind or objects of another page.
const std::vector<FSKitPageObject*>* objectsOfKind(FSCRT_PAGE page, FSPDF_PAGEOBJECTS objects, int32_t kind) {
  if (!page || !objects || objects->page != page || kind < FSPDF_PAGEOBJECT_ALL ||
      kind > FSPDF_PAGEOBJECT_FORMXOBJECT)
    return nullptr;
  return kind == FSPDF_PAGEOBJECT_ALL ? &objects->all : &objects->byKind[kind];
}

// An object of PAGE, of KIND unless KIND is FSPDF_PAGEOBJECT_ALL.
bool validObject(FSCRT_PAGE page, FSPDF_PAGEOBJECT object, int32_t kind = FSPDF_PAGEOBJECT_ALL) {
  return page && object && object->owner && object->owner->page == page &&
         (kind == FSPDF_PAGEOBJECT_ALL || object->kind == kind);
}

// Copies FIELD of a valid OBJECT of KIND to OUT.
template <class T>
FS_RESULT readField(FSCRT_PAGE page, FSPDF_PAGEOBJECT object, int32_t kind, T FSKitPageObject::*field, T* out) {
  if (!validObject(page, object, kind) || !out)
    return FSCRT_ERR_PARAM;
  *out = object->*field;
  return FSCRT_ERR_SUCCESS;
}

// Decodes IMAGE into a new buffer of four bytes per pixel: blue, green, red, alpha. A 3 by 2 image
// has a stride of 12 and takes 24 bytes. On failure BMP stays with the caller, who must release
// it.
FS_RESULT imageToBitmap(fz_context* ctx, fz_image* image, FSKitBitmap* bmp) {
  fz_pixmap* pix = nullptr;
  fz_pixmap* bgr = nullptr;
  FS_RESULT code = FSCRT_ERR_SUCCESS;
  fz_var(pix);
  fz_var(bgr);
  fz_var(code);
  fz_try(ctx) {
    pix = fz_get_pixmap_from_image(ctx, image, nullptr, nullptr, nullptr, nullptr);
    // Tested before the conversion and the allocation, so an oversized image costs no further
    // memory and the int stride stays in range.
    if (pix->w > FSCRT_BITMAP_MAXSIDE || pix->h > FSCRT_BITMAP_MAXSIDE) {
      code = FSCRT_ERR_UNSUPPORTED;
    } else {
      // An image mask (no colour space) is alpha only: black where it paints.
      if (pix->colorspace)
        bgr = fz_convert_pixmap(ctx, pix, fz_device_bgr(ctx), nullptr, nullptr, fz_default_color_params, 1);
      const fz_pixmap* src = bgr ? bgr : pix;
      const size_t width = static_cast<size_t>(src->w);
      size_t bytes = width * 4 * static_cast<size_t>(src->h);
      // malloc(0) may return null, which would look like a lack of memory, so at least one byte is
      // asked for.
      bmp->data = static_cast<uint8_t*>(malloc(bytes ? bytes : 1));
      if (!bmp->data)
        fz_throw(ctx, FZ_ERROR_MEMORY, "out of memory");
      bmp->owned = true;
      bmp->width = src->w;
      bmp->height = src->h;
      bmp->stride = src->w * 4;
      for (int y = 0; y < src->h; ++y) {
        // Rows are found by the pixmap's own stride, which need not equal the width times the
        // bytes per pixel.
        const unsigned char* s = src->samples + static_cast<size_t>(y) * src->stride;
        uint8_t* d = bmp->data + static_cast<size_t>(y) * static_cast<size_t>(bmp->stride);
        // Without a colour space no conversion was made: the first component of each pixel becomes
        // the alpha and the colour is black. A mask value of 255 gives opaque black, 0 a fully
        // transparent pixel.
        if (!bgr) {
          for (size_t x = 0; x < width; ++x, d += 4) {
            d[0] = d[1] = d[2] = 0;
            d[3] = s[x * static_cast<size_t>(src->n)];
          }
        } else if (src->alpha) {
          // With alpha the converted pixels already have the four-byte layout of the result, so a
          // row is copied whole.
          memcpy(d, s, width * 4);
        } else {
          // Without alpha the source has three bytes per pixel and the target four; the missing
          // one is set to 255, fully opaque.
          for (size_t x = 0; x < width; ++x, d += 4, s += 3) {
            memcpy(d, s, 3);
            d[3] = 255;
          }
        }
      }
    }
  }
  fz_always(ctx) {
    fz_drop_pixmap(ctx, pix);
    fz_drop_pixmap(ctx, bgr);
  }
  fz_catch(ctx) code = fskit::caughtCode(ctx);
  return code;
}

int32_t imageFileType(fz_context* ctx, fz_image* image) {
  fz_compressed_buffer* cb = fz_compressed_image_buffer(ctx, image);
  // An image that does not keep its encoded data has no file type to report. Encodings outside the
  // cases below also count as unknown.
  if (!cb)
    return FSCRT_IMAGETYPE_UNKNOWN;
  switch (cb->params.type) {
    case FZ_IMAGE_BMP:
      return FSCRT_IMAGETYPE_BMP;
    case FZ_IMAGE_JPEG:
      return FSCRT_IMAGETYPE_JPG;
    case FZ_IMAGE_PNG:
      return FSCRT_IMAGETYPE_PNG;
    case FZ_IMAGE_GIF:
      return FSCRT_IMAGETYPE_GIF;
    case FZ_IMAGE_TIFF:
      return FSCRT_IMAGETYPE_TIFF;
    case FZ_IMAGE_JPX:
      return FSCRT_IMAGETYPE_JPX;
    default:
      return FSCRT_IMAGETYPE_UNKNOWN;
  }
}

}  // namespace

// Only the full list is walked, since byKind holds the same pointers again. Releasing a form's
// children runs this destructor for their list once its last reference goes, and so on down the
// tree.
FSKitPageObjects::~FSKitPageObjects() {
  fz_context* ctx = threadContext();
  for (FSKitPageObject* o : all) {
    if (o->image && ctx)
      fz_drop_image(ctx, o->image);
    if (o->children)
      o->children->unref();
    delete o;
  }
}

FS_RESULT FSPDF_Page_GetPageObjects(FSCRT_PAGE page, FSPDF_PAGEOBJECTS* objects) {
  FSKIT_ENTER("FSPDF_Page_GetPageObjects");
  if (!page || !objects)
    return FSCRT_ERR_PARAM;
  *objects = nullptr;
  fz_context* ctx = threadContext();
  if (!ctx)
    return FSCRT_ERR_NOTINITIALIZED;
  // Held during the whole recording, so two threads asking for the same page make one list. The
  // document mutex is taken inside this one; code that took them in the opposite order could
  // deadlock.
  std::lock_guard<std::mutex> lock(page->objectsMutex);
  // Later calls get the same list and no new reference, so the handles stay the same for as long
  // as the page keeps it.
  if (page->objects) {
    *objects = page->objects;
    return FSCRT_ERR_SUCCESS;
  }
  FS_RESULT code;
  auto* objs = new (std::nothrow) FSKitPageObjects;
  Recorder* r = new (std::nothrow) Recorder;
  if (!objs || !r) {
    if (objs)
      objs->unref();
    delete r;
    return FSCRT_ERR_OUTOFMEMORY;
  }
  objs->page = page;
  r->out = objs;
  {
    std::lock_guard<std::recursive_mutex> docLock(page->document->mutex);
    r->toPdf = page->toPdf;
    code = record(ctx, page->page, page->toPage, r);
  }
  delete r;
  // A failed recording is not kept: the half-built list is released, the caller's pointer stays
  // null and the next call starts again.
  if (code != FSCRT_ERR_SUCCESS) {
    objs->unref();
    return code;
  }
  page->objects = objs;
  *objects = objs;
  return FSCRT_ERR_SUCCESS;
}

FS_RESULT FSPDF_PageObjects_CountObjects(FSCRT_PAGE page, FSPDF_PAGEOBJECTS objects, int32_t kind,
                                         int32_t* count) {
  FSKIT_ENTER("FSPDF_PageObjects_CountObjects");
  const auto* list = objectsOfKind(page, objects, kind);
  if (!list || !count)
    return FSCRT_ERR_PARAM;
  *count = static_cast<int32_t>(list->size());
  return FSCRT_ERR_SUCCESS;
}

// Objects come in the order they were drawn, and the index counts within KIND. On a page with a
// text, a path and a text, the second text has index 1 among the texts but index 2 among all
// objects.
FS_RESULT FSPDF_PageObjects_GetObject(FSCRT_PAGE page, FSPDF_PAGEOBJECTS objects, int32_t kind, int32_t index,
                                      FSPDF_PAGEOBJECT* object) {
  FSKIT_ENTER("FSPDF_PageObjects_GetObject");
  const auto* list = objectsOfKind(page, objects, kind);
  if (!list || !object)
    return FSCRT_ERR_PARAM;
  *object = nullptr;
  // A bad index is reported as not found, unlike a bad handle or kind, so a caller can step
  // upwards until this code comes back.
  if (index < 0 || static_cast<size_t>(index) >= list->size())
    return FSCRT_ERR_NOTFOUND;
  *object = (*list)[static_cast<size_t>(index)];
  return FSCRT_ERR_SUCCESS;
}

FS_RESULT FSPDF_PageObject_GetType(FSCRT_PAGE page, FSPDF_PAGEOBJECT object, int32_t* kind) {
  FSKIT_ENTER("FSPDF_PageObject_GetType");
  return readField(page, object, FSPDF_PAGEOBJECT_ALL, &FSKitPageObject::kind, kind);
}

FS_RESULT FSPDF_PageObject_GetRect(FSCRT_PAGE page, FSPDF_PAGEOBJECT object, FSCRT_RECTF* rect) {
  FSKIT_ENTER("FSPDF_PageObject_GetRect");
  return readField(page, object, FSPDF_PAGEOBJECT_ALL, &FSKitPageObject::rect, rect);
}

FS_RESULT FSPDF_TextObject_GetUnicodeString(FSCRT_PAGE page, FSPDF_PAGEOBJECT object, FSCRT_BSTR* text) {
  FSKIT_ENTER("FSPDF_TextObject_GetUnicodeString");
  if (!validObject(page, object, FSPDF_PAGEOBJECT_TEXT) || !text)
    return FSCRT_ERR_PARAM;
  // Text whose glyphs map to no characters is valid and gives an empty string, not an error.
  if (object->text.empty()) {
    FSCRT_BStr_Clear(text);
    return FSCRT_ERR_SUCCESS;
  }
  return FSCRT_BStr_Set(text, object->text.data(), static_cast<uint32_t>(object->text.size()));
}

FS_RESULT FSPDF_TextObject_GetTextState(FSCRT_PAGE page, FSPDF_PAGEOBJECT object, FSPDF_TEXTSTATE* state) {
  FSKIT_ENTER("FSPDF_TextObject_GetTextState");
  return readField(page, object, FSPDF_PAGEOBJECT_TEXT, &FSKitPageObject::state, state);
}

// Each call decodes the image again into a new bitmap, which the caller owns.
FS_RESULT FSPDF_ImageObject_CloneBitmap(FSCRT_PAGE page, FSPDF_PAGEOBJECT object, FSCRT_BITMAP* bitmap) {
  FSKIT_ENTER("FSPDF_ImageObject_CloneBitmap");
  if (!validObject(page, object, FSPDF_PAGEOBJECT_IMAGE) || !bitmap || !object->image)
    return FSCRT_ERR_PARAM;
  *bitmap = nullptr;
  fz_context* ctx = threadContext();
  if (!ctx)
    return FSCRT_ERR_NOTINITIALIZED;
  auto* b = new (std::nothrow) FSKitBitmap;
  if (!b)
    return FSCRT_ERR_OUTOFMEMORY;
  FS_RESULT code;
  {
    // Decoding uses MuPDF data shared with the rest of the document, so it runs under the document
    // mutex like the recording.
    std::lock_guard<std::recursive_mutex> lock(page->document->mutex);
    code = imageToBitmap(ctx, object->image, b);
    b->imageType = imageFileType(ctx, object->image);
  }
  if (code != FSCRT_ERR_SUCCESS) {
    b->unref();
    return code;
  }
  *bitmap = b;
  return FSCRT_ERR_SUCCESS;
}

// The returned list works with the counting and fetching functions and the same page handle, so
// nested forms can be walked level by level.
FS_RESULT FSPDF_FormXObject_GetObjects(FSCRT_PAGE page, FSPDF_PAGEOBJECT object, FSPDF_PAGEOBJECTS* objects) {
  FSKIT_ENTER("FSPDF_FormXObject_GetObjects");
  if (!validObject(page, object, FSPDF_PAGEOBJECT_FORMXOBJECT) || !objects || !object->children)
    return FSCRT_ERR_PARAM;
  *objects = object->children;  // belongs to the form object, like the form to its page
  return FSCRT_ERR_SUCCESS;
}
