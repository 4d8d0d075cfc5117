#pragma once
// Brings a result into the one-block shape the multi-frame combiner compares:
// lines at the same height joined into one, positions left to right.

#include <list>

#include "ocr/result/OcrResult.h"

namespace ocr {

/// Positions' mean span: smallest x, mean y, width to the largest right edge,
/// mean height (integer means truncating toward zero). Empty box for none.
Box lineSpanBox(const std::list<CharWithVariants>& positions);

/// Joins every line into one block: lines sorted by height, each trimmed and
/// closed by a line feed, lines whose spans overlap vertically by at least
/// 65% merged (positions ordered by x, inner tabs and line feeds turned into
/// spaces across the gap). The first line also starts with a line feed.
class LineRegrouper {
public:
    virtual ~LineRegrouper() = default;
    virtual void process(OcrResult& result);
};

}  // namespace ocr
