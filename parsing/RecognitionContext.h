#pragma once
// The per-input blackboard of a recognition run: the input frame, the
// delegate, the run's flags and 24 cache slots through which the
// recognizers of one chain share intermediate work on the same input.

#include <array>
#include <cstddef>
#include <string>
#include <variant>
#include <vector>

#include <boost/intrusive_ptr.hpp>

#include "parsing/CacheObject.h"
#include "parsing/RecognitionData.h"
#include "parsing/RecognizerDelegate.h"

namespace mv {
class ICameraFrame;
}

namespace qzx {

/// Fixed meaning of the cache slots in use; every other index stays empty.
enum CacheSlot : std::size_t {
    kCacheSlotMrzDetection = 0,      ///< const void*: the zone record of this input
    kCacheSlotMrzText = 1,           ///< const void*: the zone's ocr::OcrResult
    kCacheSlotInputString = 2,       ///< std::string: the input of a string run
    kCacheSlotMrzLightOnDark = 3,    ///< const void*: non-null when the zone was found as light print on dark
    kCacheSlotMrzOutline = 4,        ///< const void*: the zone's outline in perspective (qzx::QuadPoints)
    kCacheSlotPdf417Data = 8,        ///< const void*: a PDF417 read of this input
    kCacheSlotLineSegments = 11,     ///< CacheObject: the document detector's segments
    kCacheSlotSkipTemplating = 14,   ///< const void*: non-null makes templating skip
    kCacheSlotTemplatingClass = 15,  ///< const void*: the class that matched
};

using CacheValue = std::variant<const void*, std::string, boost::intrusive_ptr<CacheObject>>;

class RecognitionContext {
public:
    static constexpr std::size_t kCacheSlots = 24;

    /// No frame, no records, the context's own default delegate, stop on the
    /// first success, no glare, every slot empty.
    RecognitionContext();
    /// Takes the frame, records, delegate, flags and slots; the source keeps
    /// no frame, no records, empty slots and its own default delegate.
    RecognitionContext(RecognitionContext&& other) noexcept;
    RecognitionContext& operator=(RecognitionContext&&) = delete;
    RecognitionContext(const RecognitionContext&) = delete;
    RecognitionContext& operator=(const RecognitionContext&) = delete;
    ~RecognitionContext();

    /// Empties the context before the next input: releases the records (last
    /// first), empties every slot (dropping counted references, destroying
    /// strings) and clears the glare status. Frame, delegate and the stop
    /// flag are kept.
    void reset();

    /// The run's delegate (never null).
    RecognizerDelegate& delegate() const { return *pDelegate_; }
    /// Installs a delegate owned by the caller; null returns to this
    /// context's own default delegate.
    void setDelegate(RecognizerDelegate* delegate);
    /// The default delegate of this context. It drops every report; its
    /// detection flag and cancel flag belong to this context alone.
    RecognizerDelegate& defaultDelegate() { return defaultDelegate_; }
    bool usesDefaultDelegate() const { return pDelegate_ == &defaultDelegate_; }

    /// The delegate's cancel flag.
    bool isCancelled() const;

    // Checked slot access: an index outside the 24 slots, or a slot holding
    // another kind of value, reads as null.
    const void* pointerAt(std::size_t slot) const;
    const std::string* stringAt(std::size_t slot) const;
    CacheObject* objectAt(std::size_t slot) const;
    /// Stores a value; false (and nothing stored) for an index outside the slots.
    bool store(std::size_t slot, CacheValue value);

    mv::ICameraFrame* cameraFrame_ = nullptr;
    std::vector<boost::intrusive_ptr<RecognitionData>> results_;
    RecognizerDelegate* pDelegate_;
    bool shouldStopOnFirstSuccess_ = true;
    /// 1 when glare was detected on the current input, else 0.
    std::uint8_t recognitionStatus_ = 0;
    std::array<CacheValue, kCacheSlots> recognitionCache_;

private:
    void releaseRecords();
    void clearSlots();

    RecognizerDelegate defaultDelegate_;
};

}  // namespace qzx
