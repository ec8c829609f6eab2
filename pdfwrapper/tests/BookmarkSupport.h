// Helpers for bookmark tests: building trees and describing them as text.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "pdfwrapper/PDFBookmark.h"

namespace pdftest {

using BookmarkPtr = std::shared_ptr<FSPDFWrapper::PDFBookmark>;

// A bookmark with one go-to action (zoom mode Fit) per page.
BookmarkPtr mark(const std::string& title, const std::vector<int32_t>& pages = {},
                 const std::vector<BookmarkPtr>& children = {});
BookmarkPtr rootOf(const std::vector<BookmarkPtr>& children);

// "title@page{child,child}" for every child of NODE (the node itself is left
// out when it is a root); "@page" is left out for bookmarks without go-to.
std::string shape(FSPDFWrapper::IPDFBookmark& node);

// One line a bookmark with its colour, style and go-to actions in full
// ("n" for a NaN parameter), indented two spaces a level.
std::string details(FSPDFWrapper::IPDFBookmark& root);

}  // namespace pdftest
