// Bookmark trees: nodes with a title, a colour, a style and actions, of which
// go-to actions (a page with a zoom mode) are modelled; the tree operations
// that follow page numbers.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "pdfwrapper/Export.h"
#include "pdfwrapper/PDFDocument.h"
#include "pdfwrapper/PDFError.h"

namespace FSPDFWrapper {

enum BookmarkActionType : int32_t {
  ACTION_OTHER = 0,
  ACTION_GOTO = 1,
};

// The kit's zoom mode minus one; ZOOM_UNKNOWN for any kit value outside 1..8.
enum ZoomMode : int32_t {
  ZOOM_XYZ = 0,
  ZOOM_FIT = 1,
  ZOOM_FITH = 2,
  ZOOM_FITV = 3,
  ZOOM_FITR = 4,
  ZOOM_FITB = 5,
  ZOOM_FITBH = 6,
  ZOOM_FITBV = 7,
  ZOOM_UNKNOWN = 8,
};

// By the rule above, kit value 1 gives ZOOM_XYZ and 8 gives ZOOM_FITBV, while 0 or 9 gives
// ZOOM_UNKNOWN, which zoomModeToKit refuses.
FSPDFWRAPPER_API ZoomMode zoomModeFromKit(int32_t kitMode);
// Throws FoxitWrapperException "Invalid zoom mode" (6) outside ZOOM_XYZ..ZOOM_FITBV.
FSPDFWRAPPER_API int32_t zoomModeToKit(ZoomMode mode);

// Declared ahead because the action interface names it in getGotoData, while the goto interface in
// turn derives from the action interface.
class IPDFBookmarkGotoData;

class FSPDFWRAPPER_API IPDFBookmarkActionData {
 public:
  virtual ~IPDFBookmarkActionData();
  virtual const BookmarkActionType& getType() = 0;
  virtual PDFError getGotoData(std::shared_ptr<IPDFBookmarkGotoData>& data) = 0;
};

// The base is virtual here and in IPDFBookmarkGotoData so that PDFBookmarkGotoData, which inherits
// from both, holds one IPDFBookmarkActionData. Without this a conversion to that interface would
// be ambiguous and getType would stay unimplemented on one side. The price is that going back down
// from the interface needs a dynamic_cast.
class FSPDFWRAPPER_API PDFBookmarkActionData : public virtual IPDFBookmarkActionData {
 public:
  explicit PDFBookmarkActionData(BookmarkActionType type);
  ~PDFBookmarkActionData() override;
  const BookmarkActionType& getType() override;
  PDFError getGotoData(std::shared_ptr<IPDFBookmarkGotoData>& data) override;
  // Pure, so this class cannot be created by itself; each concrete action has to supply its own
  // copy.
  virtual void clone(std::shared_ptr<PDFBookmarkActionData>& copy) = 0;
  virtual PDFError setPageIndex(int32_t index);

 protected:
  BookmarkActionType type_;
};

class FSPDFWRAPPER_API IPDFBookmarkGotoData : public virtual IPDFBookmarkActionData {
 public:
  virtual const int32_t& getPageIndex() = 0;
  virtual const ZoomMode& getZoomMode() = 0;
  virtual const std::vector<float>& getZoomParams() = 0;
};

// The shared_from_this base lets a method hand out a shared pointer to the object itself, which
// works only while a shared_ptr already owns it. Create instances with make_shared or directly
// into a shared_ptr, not on the stack.
class FSPDFWRAPPER_API PDFBookmarkGotoData : public IPDFBookmarkGotoData,
                                             public PDFBookmarkActionData,
                                             public std::enable_shared_from_this<PDFBookmarkGotoData> {
 public:
  PDFBookmarkGotoData(int32_t pageIndex, ZoomMode zoomMode, std::vector<float> zoomParams);
  // A copy does not share the original's ownership, so it needs a shared_ptr of its own before
  // shared_from_this works on it.
  PDFBookmarkGotoData(const PDFBookmarkGotoData& other);
  ~PDFBookmarkGotoData() override;
  PDFBookmarkGotoData& operator=(const PDFBookmarkGotoData&) = delete;

  PDFError getGotoData(std::shared_ptr<IPDFBookmarkGotoData>& data) override;
  // This getter and the next two return references to members: they are valid as long as the
  // object lives and show later changes, so copy the value to keep it.
  const int32_t& getPageIndex() override { return pageIndex_; }
  const ZoomMode& getZoomMode() override { return zoomMode_; }
  const std::vector<float>& getZoomParams() override { return zoomParams_; }
  void clone(std::shared_ptr<PDFBookmarkActionData>& copy) override;
  PDFError setPageIndex(int32_t index) override;

 private:
  int32_t pageIndex_;
  ZoomMode zoomMode_;
  std::vector<float> zoomParams_;
};

class FSPDFWRAPPER_API IPDFBookmarkData {
 public:
  virtual ~IPDFBookmarkData();
  virtual const std::string& getTitle() = 0;
  virtual uint32_t getColor() = 0;
  virtual uint32_t getStyle() = 0;
  virtual PDFError getActions(std::vector<std::shared_ptr<IPDFBookmarkActionData>>& actions) = 0;
};

class FSPDFWRAPPER_API PDFBookmarkData : public IPDFBookmarkData {
 public:
  PDFBookmarkData(std::string title, uint32_t color, uint32_t style);
  ~PDFBookmarkData() override;

  const std::string& getTitle() override { return title_; }
  uint32_t getColor() override { return color_; }
  uint32_t getStyle() override { return style_; }
  // The stored vector holds the concrete type and cannot convert to a vector of the interface
  // type, so the pointers have to be passed over one by one.
  PDFError getActions(std::vector<std::shared_ptr<IPDFBookmarkActionData>>& actions) override;

  void addAction(std::shared_ptr<PDFBookmarkActionData> action);
  // Gives the list itself with concrete pointers, which clone and setPageIndex need as the
  // interface lacks them. A later addAction may invalidate iterators into it.
  const std::vector<std::shared_ptr<PDFBookmarkActionData>>& actions() const { return actions_; }
  void clone(std::shared_ptr<PDFBookmarkData>& copy);
  // Open: the bookmark's children are shown (a positive /Count); read from
  // the document and written back. New data is closed.
  bool isOpen() const { return open_; }
  // The open state is not part of IPDFBookmarkData, so code holding the interface must reach the
  // concrete class to read or set it.
  void setOpen(bool open) { open_ = open; }

 private:
  std::string title_;
  uint32_t color_;
  uint32_t style_;
  bool open_ = false;
  std::vector<std::shared_ptr<PDFBookmarkActionData>> actions_;
};

class FSPDFWRAPPER_API IPDFBookmark {
 public:
  virtual ~IPDFBookmark();
  virtual PDFError getData(std::shared_ptr<IPDFBookmarkData>& data) = 0;
  virtual PDFError getChildren(std::vector<std::shared_ptr<IPDFBookmark>>& children) = 0;
  virtual void clone(std::shared_ptr<IPDFBookmark>& copy, bool deep) = 0;
  virtual PDFError addChild(const std::shared_ptr<IPDFBookmark>& child, bool sorted) = 0;
  virtual PDFError addChildren(const std::vector<std::shared_ptr<IPDFBookmark>>& children, bool sorted) = 0;
  virtual PDFError setPageIndex(int32_t index) = 0;
  virtual PDFError extractPages(const std::vector<PDFPageRange>& ranges, const std::vector<int32_t>& targets,
                                std::shared_ptr<IPDFBookmark>& result) = 0;
  virtual PDFError extractPages(const std::vector<PDFPageRange>& ranges, std::shared_ptr<IPDFBookmark>& result) = 0;
  virtual PDFError extractPages(const PDFPageRange& range, int32_t target, std::shared_ptr<IPDFBookmark>& result) = 0;
  virtual PDFError extractPages(const PDFPageRange& range, std::shared_ptr<IPDFBookmark>& result) = 0;
  virtual PDFError findLastBookmarkBeforePage(int32_t pageIndex, std::shared_ptr<IPDFBookmark>& bookmark) = 0;
  virtual PDFError getPageIndex(int32_t& pageIndex) = 0;
};

// Nodes can be neither copied nor assigned; clone is the way to duplicate one, with deep as the
// caller's choice. As with the goto action, shared_from_this requires that a shared_ptr already
// owns the node.
class FSPDFWRAPPER_API PDFBookmark : public IPDFBookmark, public std::enable_shared_from_this<PDFBookmark> {
 public:
  // Without arguments this makes a node that is not a root and has no data, so code that reads
  // data_ must expect null.
  explicit PDFBookmark(bool root = false, std::shared_ptr<IPDFBookmarkData> data = nullptr);
  ~PDFBookmark() override;
  PDFBookmark(const PDFBookmark&) = delete;
  PDFBookmark& operator=(const PDFBookmark&) = delete;

  PDFError getData(std::shared_ptr<IPDFBookmarkData>& data) override;
  PDFError getChildren(std::vector<std::shared_ptr<IPDFBookmark>>& children) override;
  void clone(std::shared_ptr<IPDFBookmark>& copy, bool deep) override;
  PDFError addChild(const std::shared_ptr<IPDFBookmark>& child, bool sorted) override;
  PDFError addChildren(const std::vector<std::shared_ptr<IPDFBookmark>>& children, bool sorted) override;
  PDFError setPageIndex(int32_t index) override;
  PDFError extractPages(const std::vector<PDFPageRange>& ranges, const std::vector<int32_t>& targets,
                        std::shared_ptr<IPDFBookmark>& result) override;
  PDFError extractPages(const std::vector<PDFPageRange>& ranges, std::shared_ptr<IPDFBookmark>& result) override;
  PDFError extractPages(const PDFPageRange& range, int32_t target, std::shared_ptr<IPDFBookmark>& result) override;
  PDFError extractPages(const PDFPageRange& range, std::shared_ptr<IPDFBookmark>& result) override;
  PDFError findLastBookmarkBeforePage(int32_t pageIndex, std::shared_ptr<IPDFBookmark>& bookmark) override;
  PDFError getPageIndex(int32_t& pageIndex) override;

  PDFError setData(std::shared_ptr<IPDFBookmarkData> data);
  bool isRoot() const { return root_; }

 private:
  PDFError insertSorted(const std::shared_ptr<IPDFBookmark>& child);
  // The depth is a private parameter, absent from the public calls, which therefore have to supply
  // the starting value; the same holds for cloneInto.
  PDFError search(int32_t pageIndex, int depth, bool& found, std::shared_ptr<IPDFBookmark>& bookmark);
  void cloneInto(std::shared_ptr<PDFBookmark>& copy, bool deep, int depth);

  bool root_;
  std::shared_ptr<IPDFBookmarkData> data_;
  // A node shares ownership of its children but has no link to its parent, so it cannot walk
  // upwards. Adding a node below itself would form a cycle that the shared pointers could not
  // free.
  std::vector<std::shared_ptr<IPDFBookmark>> children_;
};

}  // namespace FSPDFWrapper
