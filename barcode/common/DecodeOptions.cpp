/*
 * Reports and empties a sink's gathered points, and supplies the shared default options, built on
 * first use.
 */
#include "barcode/common/DecodeOptions.h"

namespace qzx::barcode {

void SymbolPointSink::flush() {
    if (points_.size() > kMaxReportedPoints) points_.clear();
    reportPoints(points_);
    points_.clear();
}

const DecodeOptions& defaultDecodeOptions() {
    static const DecodeOptions options{OptionBits::kAll, {}};
    return options;
}

}  // namespace qzx::barcode
