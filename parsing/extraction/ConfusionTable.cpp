/*
 * Stores OCR confusions keyed by the text that was read and finds those that apply at a position
 * of the result. The lookup extends a window over the text ahead and queries the multimap after
 * each extension, so shorter read texts are listed first.
 */
#include "parsing/extraction/ConfusionTable.h"

#include "core/runtime/Log.h"
#include "parsing/extraction/Element.h"

namespace ode {

void ConfusionTable::add(const std::u16string& from, const std::u16string& to, float cost) {
    // The longest length is kept in a uint8_t, so a longer text would not fit the counter that
    // bounds the lookup.
    if (from.size() > kMaxFromLength) {
        QZX_LOG(qzx::kLogError, "Confusion read text of %zu units is longer than %zu; ignored", from.size(),
                kMaxFromLength);
        return;
    }
    alternatives_.emplace(from, Alternative{cost, from, to});
    if (from.size() > maxFromLength_) maxFromLength_ = static_cast<uint8_t>(from.size());
}

void ConfusionTable::lookup(const ocr::OcrResultCharIterator& position, AlternativeList& out) const {
    out.count = 0;
    if (maxFromLength_ == 0) return;
    std::u16string window;
    window.reserve(maxFromLength_ + 1u);
    ocr::OcrResultCharIterator it = position;
    for (size_t i = 0; i < maxFromLength_ && !it.atEnd(); ++i) {
        window.push_back(static_cast<char16_t>(it.current().value));
        if (it.isLastOfBlock()) window.push_back(10);
        stepIterator(it);
        auto [first, last] = alternatives_.equal_range(window);
        for (auto a = first; a != last && out.count < AlternativeList::kMaxAlternatives; ++a) {
            // The list borrows pointers to the entries of the multimap, so it must not outlive the
            // table.
            out.items[out.count++] = &a->second;
        }
    }
}

}  // namespace ode
