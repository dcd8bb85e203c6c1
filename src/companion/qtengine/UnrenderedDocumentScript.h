#pragma once

#include <QString>

namespace anchortrawler::companion {

// For pages read without layout (--no-layout). Run in the bridge's isolated world as each document is
// created, the top one and every frame's, it adopts a style sheet of its own that takes the root
// element out of rendering: the engine then builds no layout, paint or raster for the document,
// which on a page of a hundred thousand links is two thirds of its renderer's memory and most of
// its load time. Nothing read depends on it: links, frames and the body's tag name come from the
// document tree, and frames load without a box. The sheet is adopted, not inserted, so the document
// tree the page and the read see is the page's own; a page that replaces the adopted sheets is laid
// out as usual.
QString unrenderedDocumentScript();

} // namespace anchortrawler::companion
