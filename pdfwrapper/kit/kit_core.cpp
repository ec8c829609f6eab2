// Library set-up, per-thread contexts, test hooks, byte strings, files and
// progress jobs of the PDF kit.
#include "kit_internal.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <new>
#include <unordered_map>
#include <utility>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

namespace fskit {
namespace {

// MuPDF takes its locks very often for very short times (every allocation
// and reference count change takes one): spin briefly before sleeping.
std::mutex g_fzLocks[FZ_LOCK_MAX];

// Takes one of MuPDF's FZ_LOCK_MAX locks. After up to 200 failed tries it falls back to a blocking
// lock, so a long holder costs the waiter sleep rather than a busy core.
void lockFz(void*, int lock) {
  std::mutex& m = g_fzLocks[lock];
  for (int i = 0; i < 200; ++i) {
    if (m.try_lock())
      return;
#if defined(__x86_64__) || defined(__i386__)
    // Tells the processor this is a spin loop, which saves power and leaves a sibling hyperthread
    // more room.
    __builtin_ia32_pause();
#endif
  }
  m.lock();
}

void unlockFz(void*, int lock) { g_fzLocks[lock].unlock(); }

// Every context shares this table through the base context. MuPDF refuses to clone a context that
// was made without locks, so per-thread contexts depend on it.
fz_locks_context g_locks = {nullptr, lockFz, unlockFz};

void quietMessage(void*, const char*) {}

// The mutex guards base and late. The atomics are there so that threadContext can answer from a
// cached context without taking it.
struct LibraryState {
  std::mutex mutex;
  fz_context* base = nullptr;
  // Goes up at each creation and each destruction, so a context cloned from an earlier base can be
  // told from a current one: create gives 1, destroy 2, create again 3.
  std::atomic<uint64_t> generation{0};
  std::atomic<bool> ready{false};
  std::atomic<bool> pdfReady{false};
  // Contexts of threads whose own context has gone (objects closed by static destructors
  // at exit): kept with the library, which is never destroyed.
  std::vector<fz_context*> late;
};

LibraryState& library() {
  static LibraryState* state = new LibraryState;  // lives until the process ends
  return *state;
}

// Set once the thread's context has been dropped at its exit; plain data, so it can be
// read after the thread's objects are destroyed.
thread_local bool t_contextGone = false;
// The pointer belongs to the library's late list. This is only the thread's shortcut to it, valid
// while the generation beside it matches.
thread_local fz_context* t_lateContext = nullptr;
thread_local uint64_t t_lateGeneration = 0;

// Owns the thread's clone and drops it at thread exit. The flag set at the end sends later calls
// on this thread to lateContext instead of this destroyed object.
struct ThreadContext {
  fz_context* ctx = nullptr;
  uint64_t generation = 0;
  ~ThreadContext() {
    if (ctx)
      fz_drop_context(ctx);
    ctx = nullptr;
    t_contextGone = true;
  }
};

thread_local ThreadContext t_context;

void quietContext(fz_context* ctx) {
  fz_set_error_callback(ctx, quietMessage, nullptr);
  fz_set_warning_callback(ctx, quietMessage, nullptr);
}

// A context for a thread past its own context's end; the library holds it.
fz_context* lateContext(LibraryState& lib) {
  // A late context made under an earlier base fails this test, and a new one is cloned below.
  if (t_lateContext && t_lateGeneration == lib.generation.load(std::memory_order_acquire))
    return t_lateContext;
  std::lock_guard<std::mutex> lock(lib.mutex);
  if (!lib.base)
    return nullptr;
  // Room is reserved before the clone is made, so the push_back below cannot throw and leave a
  // context that nobody holds.
  try {
    lib.late.reserve(lib.late.size() + 1);
  } catch (...) {
    return nullptr;
  }
  t_lateContext = fz_clone_context(lib.base);
  t_lateGeneration = lib.generation.load();
  if (t_lateContext) {
    quietContext(t_lateContext);
    lib.late.push_back(t_lateContext);
  }
  return t_lateContext;
}

// Test hooks.
struct Hooks {
  std::mutex mutex;
  struct Failure {
    int32_t skip;
    FS_RESULT code;
  };
  // Keyed by entry point name, so at most one failure is pending for each name.
  std::unordered_map<std::string, Failure> failures;
  std::vector<const CallSite*> sites;
  std::atomic<bool> armed{false};
  std::atomic<int64_t> live[FSKIT_HANDLE_KIND_COUNT] = {};
  std::mutex pageMutex;
  // Live page handles for each document and page index. An entry is erased when its count returns
  // to zero.
  std::map<std::pair<const void*, int32_t>, int32_t> livePages;
  int32_t maxLivePages = 0;
};

Hooks& hooks() {
  static Hooks* h = new Hooks;
  return *h;
}

}  // namespace

// Returns the calling thread's context, cloning it on first use and again after the library was
// re-created. Null means the library is not up or the clone failed. The caller must not drop the
// result.
fz_context* threadContext() {
  LibraryState& lib = library();
  if (!lib.ready.load(std::memory_order_acquire))
    return nullptr;
  if (t_contextGone)
    return lateContext(lib);
  uint64_t gen = lib.generation.load(std::memory_order_acquire);
  if (t_context.ctx && t_context.generation == gen)
    return t_context.ctx;
  // Creation and destruction hold the same mutex, so base cannot be dropped during the clone. It
  // is tested again because the library may have been destroyed since the ready check.
  std::lock_guard<std::mutex> lock(lib.mutex);
  if (!lib.base)
    return nullptr;
  // This clone comes from an earlier base. Dropping it also lets go of the shared parts it kept
  // alive.
  if (t_context.ctx)
    fz_drop_context(t_context.ctx);
  t_context.ctx = fz_clone_context(lib.base);
  // Stored even if the clone failed: the null context makes the next call try again.
  t_context.generation = lib.generation.load();
  if (t_context.ctx)
    quietContext(t_context.ctx);
  return t_context.ctx;
}

bool pdfModuleReady() { return library().pdfReady.load(std::memory_order_acquire); }

// The pointer is never taken off the list, so a call site has to live until the process ends.
CallSite::CallSite(const char* n) : name(n) {
  Hooks& h = hooks();
  std::lock_guard<std::mutex> lock(h.mutex);
  try {
    h.sites.push_back(this);
  } catch (...) {  // the site goes uncounted
  }
}

// Counts the call and returns true when a planned failure is due, with its code in injected. A
// skip of 2 lets two calls pass, counting down to 0; the third gets the code and uses the entry
// up.
bool enterCall(CallSite& site, FS_RESULT* injected) {
  site.calls.fetch_add(1, std::memory_order_relaxed);
  Hooks& h = hooks();
  // With no failure planned, a call costs one atomic add and one load and takes no lock.
  if (!h.armed.load(std::memory_order_acquire))
    return false;
  std::lock_guard<std::mutex> lock(h.mutex);
  try {
    auto it = h.failures.find(site.name);
    if (it == h.failures.end())
      return false;
    if (it->second.skip > 0) {
      --it->second.skip;
      return false;
    }
    *injected = it->second.code;
    h.failures.erase(it);
    // Other names may still have failures waiting, so the flag goes down only with the last entry.
    h.armed.store(!h.failures.empty(), std::memory_order_release);
    return true;
  } catch (...) {
  }
  return false;
}

void countHandle(FSKitHandleKind kind, int delta) {
  hooks().live[kind].fetch_add(delta, std::memory_order_relaxed);
}

// Called with 1 when a page handle is made and -1 when it goes. The maximum is the most handles
// alive at once for one index of one document, not the total of open pages.
void trackPage(const void* document, int32_t index, int delta) {
  Hooks& h = hooks();
  std::lock_guard<std::mutex> lock(h.pageMutex);
  try {
    int32_t& n = h.livePages[{document, index}];
    n += delta;
    if (n > h.maxLivePages)
      h.maxLivePages = n;
    if (n == 0)
      h.livePages.erase({document, index});
  } catch (...) {
  }
}

// Turns the exception just caught into a kit code. Memory comes first, then a failed read, because
// broken input is often only the result of a read that failed.
FS_RESULT caughtCode(fz_context* ctx, bool readFailed) {
  if (fz_caught(ctx) == FZ_ERROR_MEMORY)
    return FSCRT_ERR_OUTOFMEMORY;
  if (readFailed)
    return FSCRT_ERR_FILE;
  return FSCRT_ERR_FORMAT;
}

void appendUtf8(std::string& out, int c) {
  char buf[FZ_UTFMAX];
  int n = fz_runetochar(buf, c);
  out.append(buf, static_cast<size_t>(n));
}

// The kit's rectangle takes the larger y second, as PDF's y axis points up. With an identity
// matrix, x 10 to 110 and y 20 to 220 become {10, 220, 110, 20}.
FSCRT_RECTF toKitRect(fz_rect r, fz_matrix toPdf) {
  fz_rect p = fz_transform_rect(r, toPdf);
  return FSCRT_RECTF{p.x0, p.y1, p.x1, p.y0};
}

}  // namespace fskit

using fskit::threadContext;

// ---- Library -------------------------------------------------------------

FS_RESULT FSCRT_Library_CreateDefaultMgr(void) {
  FSKIT_ENTER("FSCRT_Library_CreateDefaultMgr");
  auto& lib = fskit::library();
  std::lock_guard<std::mutex> lock(lib.mutex);
  // Repeated creation succeeds but is not counted, so a single destroy ends the library however
  // often it was created.
  if (lib.base)
    return FSCRT_ERR_SUCCESS;
  fz_context* base = fz_new_context(nullptr, &fskit::g_locks, FZ_STORE_DEFAULT);
  if (!base)
    return FSCRT_ERR_OUTOFMEMORY;
  fz_set_error_callback(base, fskit::quietMessage, nullptr);
  fz_set_warning_callback(base, fskit::quietMessage, nullptr);
  lib.base = base;
  lib.generation.fetch_add(1);
  // Set last, with release order, so a thread that sees ready also sees the base and the new
  // generation.
  lib.ready.store(true, std::memory_order_release);
  return FSCRT_ERR_SUCCESS;
}

FS_RESULT FSCRT_Library_DestroyDefaultMgr(void) {
  FSKIT_ENTER("FSCRT_Library_DestroyDefaultMgr");
  auto& lib = fskit::library();
  std::lock_guard<std::mutex> lock(lib.mutex);
  if (!lib.base)
    return FSCRT_ERR_NOTINITIALIZED;
  // Cleared before the base goes, so new calls are turned away early. The PDF module is cleared
  // too and has to be initialized again after the library is re-created.
  lib.ready.store(false, std::memory_order_release);
  lib.pdfReady.store(false);
  // Clones made from it keep the shared parts alive until they go.
  fz_drop_context(lib.base);
  lib.base = nullptr;
  lib.generation.fetch_add(1);
  return FSCRT_ERR_SUCCESS;
}

FS_RESULT FSCRT_PDFModule_Initialize(void) {
  FSKIT_ENTER("FSCRT_PDFModule_Initialize");
  // Besides checking that the library is up, this makes the calling thread's context if it has
  // none yet.
  if (!threadContext())
    return FSCRT_ERR_NOTINITIALIZED;
  fskit::library().pdfReady.store(true, std::memory_order_release);
  return FSCRT_ERR_SUCCESS;
}

FS_RESULT FSCRT_PDFModule_Finalize(void) {
  FSKIT_ENTER("FSCRT_PDFModule_Finalize");
  fskit::library().pdfReady.store(false, std::memory_order_release);
  return FSCRT_ERR_SUCCESS;
}

// ---- Byte strings and memory ---------------------------------------------

FS_RESULT FSCRT_BStr_Init(FSCRT_BSTR* str) {
  FSKIT_ENTER("FSCRT_BStr_Init");
  if (!str)
    return FSCRT_ERR_PARAM;
  str->str = nullptr;
  str->len = 0;
  return FSCRT_ERR_SUCCESS;
}

// Replaces the string with a copy of the bytes and a closing zero. The string must have been
// initialized, since its old buffer is freed. An empty value still allocates one byte and counts
// as a live handle until cleared.
FS_RESULT FSCRT_BStr_Set(FSCRT_BSTR* str, const char* bytes, uint32_t len) {
  FSKIT_ENTER("FSCRT_BStr_Set");
  if (!str || (!bytes && len))
    return FSCRT_ERR_PARAM;
  // The copy is made before the old buffer is freed, so the bytes may come from the string itself,
  // and a failed allocation leaves the old value in place.
  char* copy = static_cast<char*>(malloc(static_cast<size_t>(len) + 1));
  if (!copy)
    return FSCRT_ERR_OUTOFMEMORY;
  if (len)
    memcpy(copy, bytes, len);
  copy[len] = 0;
  if (str->str)
    fskit::countHandle(FSKIT_HANDLE_BSTR, -1);
  free(str->str);
  str->str = copy;
  str->len = len;
  fskit::countHandle(FSKIT_HANDLE_BSTR, 1);
  return FSCRT_ERR_SUCCESS;
}

FS_RESULT FSCRT_BStr_Clear(FSCRT_BSTR* str) {
  FSKIT_ENTER("FSCRT_BStr_Clear");
  if (!str)
    return FSCRT_ERR_PARAM;
  // The count drops only when there is a buffer, so clearing twice does not count twice.
  if (str->str)
    fskit::countHandle(FSKIT_HANDLE_BSTR, -1);
  free(str->str);
  str->str = nullptr;
  str->len = 0;
  return FSCRT_ERR_SUCCESS;
}

void* fskit::allocActionData(size_t size) {
  // Size zero still asks for one byte, so a null result can only mean that memory ran out. The
  // block is zero-filled.
  void* p = calloc(1, size ? size : 1);
  if (p)
    countHandle(FSKIT_HANDLE_ACTIONDATA, 1);
  return p;
}

void fskit::freeActionData(void* data) {
  if (!data)
    return;
  countHandle(FSKIT_HANDLE_ACTIONDATA, -1);
  free(data);
}

// Blocks are counted as action data, so one stored in an action's actionData is freed and counted
// back by FSPDF_ActionData_Clear.
FS_RESULT FSCRT_Memory_Alloc(size_t size, void** out) {
  FSKIT_ENTER("FSCRT_Memory_Alloc");
  if (!out)
    return FSCRT_ERR_PARAM;
  *out = fskit::allocActionData(size);
  return *out ? FSCRT_ERR_SUCCESS : FSCRT_ERR_OUTOFMEMORY;
}

FS_RESULT FSPDF_ActionData_Init(FSPDF_ACTIONDATA* action) {
  FSKIT_ENTER("FSPDF_ActionData_Init");
  if (!action)
    return FSCRT_ERR_PARAM;
  action->actionType = FSPDF_ACTIONTYPE_UNKNOWN;
  action->actionData = nullptr;
  return FSCRT_ERR_SUCCESS;
}

FS_RESULT FSPDF_ActionData_Clear(FSPDF_ACTIONDATA* action) {
  FSKIT_ENTER("FSPDF_ActionData_Clear");
  if (!action)
    return FSCRT_ERR_PARAM;
  fskit::freeActionData(action->actionData);
  action->actionData = nullptr;
  action->actionType = FSPDF_ACTIONTYPE_UNKNOWN;
  return FSCRT_ERR_SUCCESS;
}

// ---- Files ----------------------------------------------------------------

namespace {

// State of one MuPDF stream over a caller's handler. It holds a reference on the file, and the
// size is read once, when the stream is opened.
struct HandlerStream {
  FSKitFile* file;
  uint64_t size;
  unsigned char buffer[16384];
};

// Refills the buffer and returns its first byte, or EOF at the end. MuPDF's pos is the offset just
// after the buffered data. A file of 20000 bytes is read as 16384, then 3616, and then pos equals
// size.
int handlerNext(fz_context* ctx, fz_stream* stm, size_t) {
  auto* s = static_cast<HandlerStream*>(stm->state);
  uint64_t pos = static_cast<uint64_t>(stm->pos);
  if (pos >= s->size)
    return EOF;
  uint64_t left = s->size - pos;
  uint32_t n = static_cast<uint32_t>(left < sizeof(s->buffer) ? left : sizeof(s->buffer));
  FS_RESULT r = s->file->handler.ReadBlock(s->file->handler.clientData, static_cast<uint32_t>(pos), s->buffer, n);
  if (r < 0) {
    // The flag outlives the exception: MuPDF may catch the throw and try to repair the file, and
    // loadDocument still reports a file error by looking at it.
    s->file->readFailed.store(true);
    fz_throw(ctx, FZ_ERROR_GENERIC, "read failed");
  }
  stm->rp = s->buffer;
  stm->wp = s->buffer + n;
  stm->pos += n;
  return *stm->rp++;
}

// MuPDF turns relative seeks into absolute ones before calling this, so only the start and the end
// matter. With size 1000, offset -22 from the end gives 978; targets outside the file are clamped.
void handlerSeek(fz_context*, fz_stream* stm, int64_t offset, int whence) {
  auto* s = static_cast<HandlerStream*>(stm->state);
  int64_t target = whence == SEEK_END ? static_cast<int64_t>(s->size) + offset : offset;
  if (target < 0)
    target = 0;
  if (static_cast<uint64_t>(target) > s->size)
    target = static_cast<int64_t>(s->size);
  stm->pos = target;
  // Empties the buffer, so the next read calls handlerNext at the new position.
  stm->rp = stm->wp = s->buffer;
}

void handlerDrop(fz_context* ctx, void* state) {
  auto* s = static_cast<HandlerStream*>(state);
  s->file->unref();
  fz_free(ctx, s);
}

}  // namespace

fz_stream* FSKitFile::openStream(fz_context* ctx) {
  if (mode == Read)
    return fz_open_file(ctx, path.c_str());
  // Allocated before the reference is taken: if this throws, there is nothing to give back.
  HandlerStream* s = fz_malloc_struct(ctx, HandlerStream);
  s->file = this;
  s->size = handler.GetSize ? handler.GetSize(handler.clientData) : 0;
  ref();  // dropped with the stream (also when making the stream fails)
  fz_stream* stm = fz_new_stream(ctx, s, handlerNext, handlerDrop);
  stm->seek = handlerSeek;
  return stm;
}

// Settles a written file once: the temporary file replaces the target if a save committed it, and
// is removed otherwise. Later calls return success, so only the first caller sees a failed rename.
FS_RESULT FSKitFile::finish() {
  if (mode != Write || finished)
    return FSCRT_ERR_SUCCESS;
  finished = true;
  if (!committed) {
    unlink(temp.c_str());
    return FSCRT_ERR_SUCCESS;
  }
  struct stat st;
  // mkstemp creates files readable by their owner only. The output takes the mode of the file it
  // replaces, so 0640 stays 0640, or 0644 when there is none.
  mode_t perm = 0644;
  if (stat(path.c_str(), &st) == 0)
    perm = st.st_mode & 07777;
  chmod(temp.c_str(), perm);
  // Both names are in one directory, so the rename swaps the file in one step and readers see
  // either the old or the new content.
  if (rename(temp.c_str(), path.c_str()) != 0) {
    unlink(temp.c_str());
    return FSCRT_ERR_FILE;
  }
  return FSCRT_ERR_SUCCESS;
}

FSKitFile::~FSKitFile() {
  finish();
  if (mode == Handler && handler.Release)
    handler.Release(handler.clientData);
}

FS_RESULT FSCRT_File_CreateFromFileName(const FSCRT_BSTR* fileName, uint32_t mode, FSCRT_FILE* file) {
  FSKIT_ENTER("FSCRT_File_CreateFromFileName");
  if (!file || !fileName || !fileName->str || fileName->len == 0)
    return FSCRT_ERR_PARAM;
  *file = nullptr;
  if (mode != FSCRT_FILEMODE_READONLY && mode != FSCRT_FILEMODE_WRITE)
    return FSCRT_ERR_PARAM;
  try {
    std::string path(fileName->str, fileName->len);
    // The C file functions stop at a zero byte, so a name with one inside would open a different,
    // shorter path.
    if (path.find('\0') != std::string::npos)
      return FSCRT_ERR_PARAM;
    auto* f = new FSKitFile;
    f->path = path;
    if (mode == FSCRT_FILEMODE_READONLY) {
      // Opened only to report a missing or unreadable file now; openStream opens the path again
      // for reading.
      FILE* probe = fopen(path.c_str(), "rb");
      if (!probe) {
        f->unref();
        return FSCRT_ERR_FILE;
      }
      fclose(probe);
      f->mode = FSKitFile::Read;
    } else {
      // Output goes to a file beside the target that replaces it only
      // after a completed write.
      f->mode = FSKitFile::Write;
      std::string tmpl = path + ".XXXXXX";
      // mkstemp writes the chosen name over the X characters, so it needs a writable,
      // zero-terminated buffer.
      std::vector<char> name(tmpl.begin(), tmpl.end());
      name.push_back('\0');
      int fd = mkstemp(name.data());
      if (fd < 0) {
        // No temporary file exists, so finish must not try to remove or rename one.
        f->finished = true;
        f->unref();
        return FSCRT_ERR_FILE;
      }
      // Only the reserved name is needed: saving opens the file again by its path.
      close(fd);
      f->temp = name.data();
    }
    *file = f;
    return FSCRT_ERR_SUCCESS;
  } catch (const std::bad_alloc&) {
    return FSCRT_ERR_OUTOFMEMORY;
  }
}

FS_RESULT FSCRT_File_Create(const FSCRT_FILEHANDLER* handler, FSCRT_FILE* file) {
  FSKIT_ENTER("FSCRT_File_Create");
  if (!file || !handler || !handler->GetSize || !handler->ReadBlock)
    return FSCRT_ERR_PARAM;
  auto* f = new (std::nothrow) FSKitFile;
  if (!f)
    return FSCRT_ERR_OUTOFMEMORY;
  f->mode = FSKitFile::Handler;
  // The handler struct is copied, so the caller's may go away, but its clientData has to stay
  // valid until Release is called with the last reference.
  f->handler = *handler;
  *file = f;
  return FSCRT_ERR_SUCCESS;
}

FS_RESULT FSCRT_File_Release(FSCRT_FILE file) {
  FSKIT_ENTER("FSCRT_File_Release");
  if (!file)
    return FSCRT_ERR_PARAM;
  // Called here because the destructor cannot report a failed rename. A save has to run before
  // this: without a commit the temporary file is removed, even if a progress job still refers to
  // the file.
  FS_RESULT r = file->finish();
  file->unref();
  return r;
}

// ---- Progress ------------------------------------------------------------

FSKitProgress::~FSKitProgress() {
  if (page)
    page->unref();
  if (renderer)
    renderer->unref();
  if (document)
    document->unref();
  if (file)
    file->unref();
  if (source)
    source->unref();
}

// Runs the whole job in one call; the pause argument is ignored. Further calls return the stored
// outcome without running the job again.
FS_RESULT FSCRT_Progress_Continue(FSCRT_PROGRESS progress, FSCRT_PAUSE) {
  FSKIT_ENTER("FSCRT_Progress_Continue");
  if (!progress)
    return FSCRT_ERR_PARAM;
  if (progress->done)
    return progress->result < 0 ? progress->result : FSCRT_PROGRESS_FINISHED;
  // Tested before the job is marked done, so it can still be continued once the library is up.
  fz_context* ctx = threadContext();
  if (!ctx)
    return FSCRT_ERR_NOTINITIALIZED;
  FS_RESULT r = FSCRT_ERR_PARAM;
  switch (progress->job) {
    case FSKitProgress::Parse:
      r = fskit::runParse(ctx, progress);
      break;
    case FSKitProgress::Render:
      r = fskit::runRender(ctx, progress);
      break;
    case FSKitProgress::Save:
      r = fskit::runSave(ctx, progress);
      break;
    case FSKitProgress::Import:
      r = fskit::runImport(ctx, progress);
      break;
  }
  progress->done = true;
  progress->result = r;
  return r < 0 ? r : FSCRT_PROGRESS_FINISHED;
}

// A job that was never continued is dropped without being run.
FS_RESULT FSCRT_Progress_Release(FSCRT_PROGRESS progress) {
  FSKIT_ENTER("FSCRT_Progress_Release");
  if (!progress)
    return FSCRT_ERR_PARAM;
  progress->unref();
  return FSCRT_ERR_SUCCESS;
}

// ---- Test hooks ------------------------------------------------------------

int64_t FSKitTest_LiveHandles(FSKitHandleKind kind) {
  if (kind < 0 || kind >= FSKIT_HANDLE_KIND_COUNT)
    return -1;
  return fskit::hooks().live[kind].load();
}

// The counters are read one after another, so the sum is exact only while no other thread opens or
// closes handles.
int64_t FSKitTest_TotalLiveHandles(void) {
  int64_t n = 0;
  for (int k = 0; k < FSKIT_HANDLE_KIND_COUNT; ++k)
    n += fskit::hooks().live[k].load();
  return n;
}

int32_t FSKitTest_MaxLivePagesPerIndex(void) {
  auto& h = fskit::hooks();
  std::lock_guard<std::mutex> lock(h.pageMutex);
  return h.maxLivePages;
}

// Restarts from what is open now, not from zero: if two handles to one page are still alive, the
// new maximum is 2.
void FSKitTest_ResetMaxLivePages(void) {
  auto& h = fskit::hooks();
  std::lock_guard<std::mutex> lock(h.pageMutex);
  h.maxLivePages = 0;
  for (auto& e : h.livePages)
    if (e.second > h.maxLivePages)
      h.maxLivePages = e.second;
}

// Several call sites can carry the same name, so their counts are added up. A null or unknown name
// gives 0.
int64_t FSKitTest_CallCount(const char* name) {
  auto& h = fskit::hooks();
  std::lock_guard<std::mutex> lock(h.mutex);
  int64_t n = 0;
  for (const fskit::CallSite* site : h.sites)
    if (name && strcmp(site->name, name) == 0)
      n += site->calls.load(std::memory_order_relaxed);
  return n;
}

void FSKitTest_FailNext(const char* name, FS_RESULT code) { FSKitTest_FailNth(name, 0, code); }

// Lets skip calls of the named function pass and makes the next one fail with code. A negative
// skip counts as 0, and a failure already pending for the name is replaced.
void FSKitTest_FailNth(const char* name, int32_t skip, FS_RESULT code) {
  auto& h = fskit::hooks();
  std::lock_guard<std::mutex> lock(h.mutex);
  h.failures[name ? name : ""] = {skip > 0 ? skip : 0, code};
  h.armed.store(true, std::memory_order_release);
}

// Drops failures not yet used up, so they do not reach a later test. Call counts are kept.
void FSKitTest_ClearFailures(void) {
  auto& h = fskit::hooks();
  std::lock_guard<std::mutex> lock(h.mutex);
  h.failures.clear();
  h.armed.store(false, std::memory_order_release);
}
