// Text pages of the PDF kit: the characters of MuPDF's structured text, each
// line ended by a generated '\n'.
#include "kit_internal.h"

#include <cstdio>
#include <new>

using fskit::threadContext;

namespace {

// Runs the display list through MuPDF's text extraction with no option flags set. On failure it
// returns null and fills in the code; on success the code is not touched.
fz_stext_page* buildText(fz_context* ctx, fz_display_list* list, FS_RESULT* code) {
  fz_stext_page* text = nullptr;
  fz_var(text);
  fz_try(ctx) {
    fz_stext_options opts = {};
    text = fz_new_stext_page_from_display_list(ctx, list, &opts);
  }
  fz_catch(ctx) {
    *code = fskit::caughtCode(ctx);
    text = nullptr;
  }
  return text;
}

// Turns the block, line and character lists into one flat array in PDF space. A line "Hi" gives
// three entries: H, i and the generated newline. An exception from growing the vector becomes
// false, because the caller still has MuPDF objects to drop.
bool collect(const fz_stext_page* text, fz_matrix toPdf, std::vector<FSKitTextChar>& out) noexcept {
  try {
    for (const fz_stext_block* block = text->first_block; block; block = block->next) {
      // The block content is a union, so u.t may be read only for text blocks.
      if (block->type != FZ_STEXT_BLOCK_TEXT)
        continue;
      for (const fz_stext_line* line = block->u.t.first_line; line; line = line->next) {
        const fz_stext_char* last = nullptr;
        for (const fz_stext_char* ch = line->first_char; ch; ch = ch->next) {
          FSKitTextChar c;
          c.c = ch->c;
          // Characters with no usable Unicode value, including the replacement character U+FFFD,
          // keep their entry, so indexes and boxes stay complete; appendChars leaves them out of
          // text.
          c.flag = (ch->c < 0 || ch->c == 0xFFFD) ? FSPDF_CHAR_UNUNICODE : FSPDF_CHAR_NORMAL;
          c.size = ch->size;
          fz_point o = fz_transform_point(ch->origin, toPdf);
          c.originX = o.x;
          c.originY = o.y;
          c.box = fskit::toKitRect(fz_rect_from_quad(ch->quad), toPdf);
          out.push_back(c);
          last = ch;
        }
        // A line without characters gets no newline, since there is no character to place it by.
        if (!last)
          continue;
        FSKitTextChar nl;
        nl.c = '\n';
        nl.flag = FSPDF_CHAR_GENERATED;
        nl.size = last->size;
        fz_rect lb = fz_rect_from_quad(last->quad);
        // The newline's box has no width and sits at the right edge of the last character: a box
        // from 90 to 96 gives one from 96 to 96.
        fz_rect end = fz_make_rect(lb.x1, lb.y0, lb.x1, lb.y1);
        fz_point o = fz_transform_point(fz_make_point(lb.x1, last->origin.y), toPdf);
        nl.originX = o.x;
        nl.originY = o.y;
        nl.box = fskit::toKitRect(end, toPdf);
        out.push_back(nl);
      }
    }
    return true;
  } catch (...) {
    return false;
  }
}

// The caller must make sure that start + count is within the array. The result is UTF-8, so its
// byte length can differ from count. May throw when memory runs out.
void appendChars(std::string& out, const FSKitTextPage* t, size_t start, size_t count) {
  for (size_t i = start; i < start + count; ++i) {
    const FSKitTextChar& c = t->chars[i];
    if (c.flag != FSPDF_CHAR_UNUNICODE)
      fskit::appendUtf8(out, c.c);
  }
}

}  // namespace

FS_RESULT FSPDF_TextPage_Load(FSCRT_PAGE page, FSPDF_TEXTPAGE* textPage) {
  FSKIT_ENTER("FSPDF_TextPage_Load");
  if (!page || !textPage)
    return FSCRT_ERR_PARAM;
  *textPage = nullptr;
  fz_context* ctx = threadContext();
  if (!ctx)
    return FSCRT_ERR_NOTINITIALIZED;
  FS_RESULT code;
  fz_display_list* list = page->keepList(ctx, &code);
  if (!list)
    return code;
  fz_stext_page* text = buildText(ctx, list, &code);
  // The structured text does not need the list any more, so it is dropped before the result is
  // checked and no path leaks it.
  fz_drop_display_list(ctx, list);
  if (!text)
    return code;
  auto* t = new (std::nothrow) FSKitTextPage;
  fz_matrix toPdf;
  {
    std::lock_guard<std::recursive_mutex> lock(page->document->mutex);
    toPdf = page->toPdf;
  }
  // A failed allocation short-circuits here, so one test below covers both that and a failed
  // collect.
  bool ok = t && collect(text, toPdf, t->chars);
  fz_drop_stext_page(ctx, text);
  if (!ok) {
    if (t)
      t->unref();
    return FSCRT_ERR_OUTOFMEMORY;
  }
  // Taken last, so the failure path above has no page reference to give back.
  page->ref();
  t->page = page;
  *textPage = t;
  return FSCRT_ERR_SUCCESS;
}

FS_RESULT FSPDF_TextPage_Release(FSPDF_TEXTPAGE textPage) {
  FSKIT_ENTER("FSPDF_TextPage_Release");
  if (!textPage)
    return FSCRT_ERR_PARAM;
  textPage->unref();
  return FSCRT_ERR_SUCCESS;
}

FS_RESULT FSPDF_TextPage_CountChars(FSPDF_TEXTPAGE textPage, int32_t* count) {
  FSKIT_ENTER("FSPDF_TextPage_CountChars");
  if (!textPage || !count)
    return FSCRT_ERR_PARAM;
  *count = static_cast<int32_t>(textPage->chars.size());
  return FSCRT_ERR_SUCCESS;
}

FS_RESULT FSPDF_TextPage_GetChars(FSPDF_TEXTPAGE textPage, int32_t start, int32_t count, FSCRT_BSTR* chars) {
  FSKIT_ENTER("FSPDF_TextPage_GetChars");
  if (!textPage || !chars || start < 0 || count < 0)
    return FSCRT_ERR_PARAM;
  size_t n = textPage->chars.size();
  // The first test keeps n - start from wrapping. With 10 characters, start 8 and count 3 fail
  // because only 2 remain; start 10 with count 0 is a valid empty request.
  if (static_cast<size_t>(start) > n || static_cast<size_t>(count) > n - static_cast<size_t>(start) ||
      (count > 0 && static_cast<size_t>(start) == n))
    return FSCRT_ERR_NOTFOUND;
  try {
    std::string s;
    appendChars(s, textPage, static_cast<size_t>(start), static_cast<size_t>(count));
    // Empty for a count of 0, and also when the range holds nothing but characters without
    // Unicode.
    if (s.empty())
      return FSCRT_BStr_Clear(chars);
    return FSCRT_BStr_Set(chars, s.data(), static_cast<uint32_t>(s.size()));
  } catch (...) {
    return FSCRT_ERR_OUTOFMEMORY;
  }
}

FS_RESULT FSPDF_TextPage_GetCharInfo(FSPDF_TEXTPAGE textPage, int32_t index, FSPDF_CHARINFO* info) {
  FSKIT_ENTER("FSPDF_TextPage_GetCharInfo");
  if (!textPage || !info)
    return FSCRT_ERR_PARAM;
  if (index < 0 || static_cast<size_t>(index) >= textPage->chars.size())
    return FSCRT_ERR_NOTFOUND;
  const FSKitTextChar& c = textPage->chars[static_cast<size_t>(index)];
  *info = FSPDF_CHARINFO{};
  info->flag = c.flag;
  info->fontSize = c.size;
  info->originX = c.originX;
  info->originY = c.originY;
  info->charBox = c.box;
  // Always the identity; position and size are given by the origin, the box and the font size.
  info->matrix = FSCRT_MATRIX{1, 0, 0, 1, 0, 0};
  return FSCRT_ERR_SUCCESS;
}

FS_RESULT FSPDF_TextPage_ExportToFile(FSPDF_TEXTPAGE textPage, FSCRT_FILE file) {
  FSKIT_ENTER("FSPDF_TextPage_ExportToFile");
  if (!textPage || !file || file->mode != FSKitFile::Write || file->finished)
    return FSCRT_ERR_PARAM;
  std::string s;
  try {
    appendChars(s, textPage, 0, textPage->chars.size());
  } catch (...) {
    return FSCRT_ERR_OUTOFMEMORY;
  }
  // Binary mode keeps '\n' as a single byte on Windows. The text goes to the temporary path, like
  // the image files.
  FILE* f = fopen(file->temp.c_str(), "wb");
  if (!f)
    return FSCRT_ERR_FILE;
  bool ok = fwrite(s.data(), 1, s.size(), f) == s.size();
  // Buffered data may reach the disk only at the close, so a failure here counts as a failed
  // write.
  if (fclose(f) != 0)
    ok = false;
  if (!ok)
    return FSCRT_ERR_FILE;
  // Set only after a complete write and close, so a partial file is not marked for keeping.
  file->committed = true;
  return FSCRT_ERR_SUCCESS;
}
