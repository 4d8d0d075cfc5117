/*
 * Checks what a recognition context keeps, drops or hands over when it is reset, moved or given
 * another delegate. The tests fill its typed cache slots, its records, status and pointers, then
 * act on it and look at what is left. Two small types count their destructions in an int of the
 * test, which shows when the context really lets go of an object. Other tests show that wrong slot
 * indexes and kinds are answered rather than fatal, and that two contexts share no default
 * delegate.
 */
#include "parsing/RecognitionContext.h"

#include <gtest/gtest.h>

namespace qzx {
namespace {

// Adds one to the test's counter on destruction, so the counter must outlive every holder of the
// object; the tests declare it before the context.
struct Tracked : CacheObject {
    explicit Tracked(int* deaths) : deaths(deaths) {}
    ~Tracked() override { ++*deaths; }
    int* deaths;
};

struct TrackedRecord : RecognitionData {
    explicit TrackedRecord(int* deaths) : deaths(deaths) {}
    ~TrackedRecord() override { ++*deaths; }
    int* deaths;
};

TEST(RecognitionContextTest, ResetReleasesSlotsAndRecordsButKeepsDelegateAndStopFlag) {
    int objectDeaths = 0;
    int recordDeaths = 0;
    RecognizerDelegate own;
    RecognitionContext context;
    context.setDelegate(&own);
    context.shouldStopOnFirstSuccess_ = false;
    context.recognitionStatus_ = 1;
    int marker = 0;

    // Referenced by the test as well as by the slot: the count is 2 before the reset and 1 after
    // it, and the object survives.
    boost::intrusive_ptr<CacheObject> kept(new Tracked(&objectDeaths));
    ASSERT_TRUE(context.store(kCacheSlotLineSegments, kept));
    // The temporary pointer is gone after this statement, which leaves the slot with the only
    // reference.
    ASSERT_TRUE(context.store(5, boost::intrusive_ptr<CacheObject>(new Tracked(&objectDeaths))));
    ASSERT_TRUE(context.store(kCacheSlotInputString, std::string("input text")));
    // The cast selects the raw pointer kind of slot. Only the address goes in; marker stays a
    // local of the test.
    ASSERT_TRUE(context.store(kCacheSlotPdf417Data, static_cast<const void*>(&marker)));
    context.results_.emplace_back(new TrackedRecord(&recordDeaths));
    context.results_.emplace_back(new TrackedRecord(&recordDeaths));
    EXPECT_EQ(kept->referenceCount(), 2u);
    EXPECT_EQ(*context.stringAt(kCacheSlotInputString), "input text");
    EXPECT_EQ(context.pointerAt(kCacheSlotPdf417Data), &marker);

    context.reset();

    EXPECT_EQ(objectDeaths, 1);  // the slot's sole object; the shared one lives on
    EXPECT_EQ(kept->referenceCount(), 1u);
    EXPECT_EQ(recordDeaths, 2);
    EXPECT_TRUE(context.results_.empty());
    // A cleared slot holds a null const void*, whatever kind it held before, so the string and
    // object slots change their kind here.
    for (std::size_t slot = 0; slot < RecognitionContext::kCacheSlots; ++slot) {
        ASSERT_TRUE(std::holds_alternative<const void*>(context.recognitionCache_[slot])) << slot;
        EXPECT_EQ(context.pointerAt(slot), nullptr) << slot;
    }
    EXPECT_EQ(context.recognitionStatus_, 0);
    EXPECT_EQ(context.pDelegate_, &own);
    EXPECT_FALSE(context.shouldStopOnFirstSuccess_);
}

TEST(RecognitionContextTest, SlotAccessIsCheckedByIndexAndKind) {
    RecognitionContext context;
    int marker = 0;
    // kCacheSlots is one past the last index. Storing there returns false, and reading there or
    // far beyond gives null.
    EXPECT_FALSE(context.store(RecognitionContext::kCacheSlots, static_cast<const void*>(&marker)));
    EXPECT_EQ(context.pointerAt(RecognitionContext::kCacheSlots), nullptr);
    EXPECT_EQ(context.stringAt(1000), nullptr);
    EXPECT_EQ(context.objectAt(1000), nullptr);

    ASSERT_TRUE(context.store(kCacheSlotInputString, std::string("abc")));
    // Asking for the wrong kind also gives null, so null alone does not tell an empty slot from
    // one of another kind.
    EXPECT_EQ(context.pointerAt(kCacheSlotInputString), nullptr);
    EXPECT_EQ(context.objectAt(kCacheSlotInputString), nullptr);
    ASSERT_TRUE(context.store(23, static_cast<const void*>(&marker)));
    EXPECT_EQ(context.stringAt(23), nullptr);
    EXPECT_EQ(context.pointerAt(23), &marker);
}

TEST(RecognitionContextTest, DefaultDelegateStateBelongsToOneContext) {
    RecognitionContext first;
    RecognitionContext second;
    ASSERT_TRUE(first.usesDefaultDelegate());
    ASSERT_NE(first.pDelegate_, second.pDelegate_);

    DisplayableQuad nothing;
    EXPECT_TRUE(first.delegate().onQuadDetectionFinished(nothing));
    EXPECT_TRUE(first.delegate().failedDetection_);  // status 0 keeps the flag

    DisplayableQuad found;
    found.detectionStatus = 1;
    // Status 1 clears failedDetection_, but only in the first context; the second keeps its
    // initial true.
    EXPECT_TRUE(first.delegate().onQuadDetectionFinished(found));
    EXPECT_FALSE(first.delegate().failedDetection_);
    EXPECT_TRUE(second.delegate().failedDetection_);

    DisplayablePoints points;  // no points, status 0: still reaches the delegate, flag kept
    EXPECT_TRUE(second.delegate().onPointsDetectionFinished(points));
    EXPECT_TRUE(second.delegate().failedDetection_);

    first.delegate().cancel_ = true;
    EXPECT_TRUE(first.isCancelled());
    EXPECT_FALSE(second.isCancelled());

    const cv::Matx33d transform =
        second.delegate().computeScreenTransform(cv::Size(640, 480), Quadrangle(), Quadrangle(), false);
    // A norm of 0 means that all nine entries of the matrix are 0.
    EXPECT_EQ(cv::norm(transform), 0.0);
}

TEST(RecognitionContextTest, NullDelegateFallsBackToTheContextsOwn) {
    RecognizerDelegate own;
    RecognitionContext context;
    context.setDelegate(&own);
    EXPECT_FALSE(context.usesDefaultDelegate());
    // Null selects the context's own delegate instead of being stored, so delegate() still has an
    // object to return.
    context.setDelegate(nullptr);
    EXPECT_TRUE(context.usesDefaultDelegate());
    EXPECT_EQ(&context.delegate(), &context.defaultDelegate());
}

TEST(RecognitionContextTest, MoveTakesEverythingAndLeavesAnEmptyContext) {
    int deaths = 0;
    RecognizerDelegate own;
    RecognitionContext source;
    source.setDelegate(&own);
    source.shouldStopOnFirstSuccess_ = false;
    source.recognitionStatus_ = 1;
    // Only the pointer value matters here. It is the address of an int, so nothing may call
    // through it as a frame.
    source.cameraFrame_ = reinterpret_cast<mv::ICameraFrame*>(&deaths);
    source.store(kCacheSlotLineSegments, boost::intrusive_ptr<CacheObject>(new Tracked(&deaths)));
    source.store(kCacheSlotInputString, std::string("text"));

    RecognitionContext moved(std::move(source));
    EXPECT_EQ(moved.pDelegate_, &own);
    EXPECT_FALSE(moved.shouldStopOnFirstSuccess_);
    EXPECT_EQ(moved.recognitionStatus_, 1);
    EXPECT_NE(moved.cameraFrame_, nullptr);
    ASSERT_NE(moved.objectAt(kCacheSlotLineSegments), nullptr);
    // A count of 1 shows the reference was moved; a copy left behind in the source would make it
    // 2.
    EXPECT_EQ(moved.objectAt(kCacheSlotLineSegments)->referenceCount(), 1u);
    EXPECT_EQ(*moved.stringAt(kCacheSlotInputString), "text");

    // The source stays usable after the move: it is back on its own default delegate and its slots
    // are empty.
    EXPECT_EQ(source.cameraFrame_, nullptr);
    EXPECT_TRUE(source.usesDefaultDelegate());
    EXPECT_EQ(source.objectAt(kCacheSlotLineSegments), nullptr);
    EXPECT_EQ(source.stringAt(kCacheSlotInputString), nullptr);
    EXPECT_EQ(deaths, 0);

    // A context on its own default delegate moves onto the new context's own.
    RecognitionContext onDefault;
    // The flag starts as true, so reading false after the move proves that the delegate's state
    // was carried over as well.
    onDefault.delegate().failedDetection_ = false;
    RecognitionContext movedDefault(std::move(onDefault));
    EXPECT_TRUE(movedDefault.usesDefaultDelegate());
    EXPECT_FALSE(movedDefault.delegate().failedDetection_);
}

}  // namespace
}  // namespace qzx
