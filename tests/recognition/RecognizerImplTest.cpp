// Lifecycle and takeOver of the recognizer template at both reuse levels.

#include "recognition/RecognizerImpl.h"

#include <gtest/gtest.h>

#include "RecognitionFakes.h"
#include "recognition/Detector.h"

namespace {

// Goes up by one for each Impl built from settings, so equal serials mean the same implementation
// and a different serial means a rebuild. All Counted types share it, so tests compare serials
// with each other and never with fixed numbers.
int gSerial = 0;

// Level is not read inside the struct. It only makes two distinct types, one for each reuse level;
// the level that the template acts on comes from RecognizerImplTraits.
template <qzx::EntityImplReuseLevel Level>
struct Counted {
    struct Settings {
        int value = 0;
        // Compares by value, so that settings in two separate entities can count as equal when one
        // takes over the other.
        bool operator==(const Settings&) const = default;
    };
    struct Result : qzx::EntityResult {
        int payload = 0;
    };
    struct Impl {
        // Copies the value at construction. A later change to settings_ therefore shows up as a
        // difference from builtFrom until the implementation is rebuilt.
        explicit Impl(const Settings& s) : builtFrom(s.value), serial(++gSerial) {}
        int builtFrom;
        int serial;
    };
    static constexpr std::uint32_t kRecognizerId = 7;
    static constexpr qzx::Recognizer_v2::Descriptor kDescriptor{.canProcessFrame = true};
};

// Shares settings and the counting implementation with the recognizers, but has a plain result
// that does not derive from EntityResult.
struct CountedDetector {
    using Settings = Counted<qzx::EntityImplReuseLevel::Disabled>::Settings;
    struct Result {
        std::uint8_t detectionStatus_ = 0;
    };
    using Impl = Counted<qzx::EntityImplReuseLevel::Disabled>::Impl;
    static constexpr std::uint32_t kDetectorId = 1;
};

using SupportedDesc = Counted<qzx::EntityImplReuseLevel::Supported>;
using DisabledDesc = Counted<qzx::EntityImplReuseLevel::Disabled>;

}  // namespace

namespace qzx {

using SupportedEntity = RecognizerImpl<SupportedDesc, RecognizerImplTraits<EntityImplReuseLevel::Supported>>;
using DisabledEntity = RecognizerImpl<DisabledDesc, RecognizerImplTraits<EntityImplReuseLevel::Disabled>>;

template <>
void SupportedEntity::recognize(RecognitionContext&) {}
template <>
void DisabledEntity::recognize(RecognitionContext&) {}

using FakeDetector = DetectorImpl<CountedDetector>;
// The status is written before the cancel flag is read, so it is set even when the answer is true.
// The return value reports cancelling, not whether something was found.
template <>
bool FakeDetector::detect(RecognitionContext& context) {
    result_.detectionStatus_ = 1;
    return context.isCancelled();
}

namespace {

// Traces of the exchange: with values 4 and 9, self receives the implementation built from 4,
// finds that its settings differ and builds a new one from 9, while other is left without any.
// When both are in use with equal settings, the two implementations simply swap places, so other
// ends up with self's old serial.
TEST(RecognizerImplTest, SupportedTakeOverExchangesAndRebuildsOnlyOnDifferentSettings) {
    struct Case {
        const char* name;
        int otherValue;
        int ownValue;
        bool ownInUse;
        bool rebuilt;
    };
    for (const Case& c : {Case{"equal settings", 4, 4, false, false}, Case{"one setting differs", 4, 9, false, true},
                          Case{"both in use, equal", 4, 4, true, false}}) {
        SCOPED_TRACE(c.name);
        SupportedEntity other;
        other.settings_.value = c.otherValue;
        other.initialize();
        // Read before takeOver, because afterwards other may hold no implementation at all.
        const int otherSerial = other.pImpl_->serial;

        SupportedEntity self;
        self.settings_.value = c.ownValue;
        int ownSerial = 0;
        if (c.ownInUse) {
            self.initialize();
            ownSerial = self.pImpl_->serial;
        }
        self.result_.state_ = RecognizerResultState::Uncertain;
        self.result_.payload = 11;

        self.takeOver(other);

        ASSERT_TRUE(self.isInUse());
        EXPECT_EQ(self.pImpl_->builtFrom, c.ownValue);
        EXPECT_EQ(self.pImpl_->serial != otherSerial, c.rebuilt);
        EXPECT_EQ(other.isInUse(), c.ownInUse);
        if (c.ownInUse) {
            EXPECT_EQ(other.pImpl_->serial, ownSerial);
        }
        // The result keeps its content.
        EXPECT_EQ(self.state(), RecognizerResultState::Uncertain);
        EXPECT_EQ(self.result_.payload, 11);
    }
}

TEST(RecognizerImplTest, SupportedTakeOverOfItselfOrAnotherTypeChangesNothing) {
    SupportedEntity self;
    self.initialize();
    const int serial = self.pImpl_->serial;
    self.result_.state_ = RecognizerResultState::Valid;
    self.takeOver(self);
    EXPECT_EQ(self.pImpl_->serial, serial);
    EXPECT_EQ(self.state(), RecognizerResultState::Valid);

    // An entity with another descriptor type has an implementation that self cannot hold, so both
    // must stay as they were.
    DisabledEntity stranger;
    stranger.initialize();
    self.takeOver(stranger);
    EXPECT_EQ(self.pImpl_->serial, serial);
    EXPECT_TRUE(stranger.isInUse());
}

TEST(RecognizerImplTest, DisabledTakeOverTerminatesTheOtherAndInitializesThis) {
    DisabledEntity other;
    other.initialize();
    DisabledEntity self;
    // Set beforehand to show the contrast with the Supported level: here taking over empties the
    // result instead of keeping it.
    self.result_.state_ = RecognizerResultState::Valid;
    self.takeOver(other);
    EXPECT_FALSE(other.isInUse());
    EXPECT_TRUE(self.isInUse());
    EXPECT_EQ(self.state(), RecognizerResultState::Empty);

    // With itself: re-initialized, emptied result, new implementation.
    const int serial = self.pImpl_->serial;
    self.result_.state_ = RecognizerResultState::Uncertain;
    // Terminating the other and initializing this hit the same object, which must still end up in
    // use.
    self.takeOver(self);
    ASSERT_TRUE(self.isInUse());
    EXPECT_NE(self.pImpl_->serial, serial);
    EXPECT_EQ(self.state(), RecognizerResultState::Empty);
}

TEST(RecognizerImplTest, LifecycleOutsideUse) {
    DisabledEntity entity;
    entity.result_.state_ = RecognizerResultState::Valid;
    entity.result_.payload = 3;
    entity.reconfigure();  // not in use: nothing, not even the result
    EXPECT_FALSE(entity.isInUse());
    EXPECT_EQ(entity.result_.payload, 3);
    EXPECT_EQ(entity.state(), RecognizerResultState::Valid);

    entity.reset(false);  // not in use: empties the result, creates nothing
    EXPECT_FALSE(entity.isInUse());
    EXPECT_EQ(entity.result_.payload, 0);
    EXPECT_EQ(entity.state(), RecognizerResultState::Empty);

    entity.initialize();
    const int serial = entity.pImpl_->serial;
    entity.initialize();  // a new implementation replaces the old one
    EXPECT_NE(entity.pImpl_->serial, serial);

    // Changing settings_ does not touch the existing implementation. Now that the entity is in
    // use, reconfigure builds a new one from 5 and empties the result.
    entity.settings_.value = 5;
    entity.result_.state_ = RecognizerResultState::Uncertain;
    entity.reconfigure();
    EXPECT_EQ(entity.pImpl_->builtFrom, 5);
    EXPECT_EQ(entity.state(), RecognizerResultState::Empty);

    // Copies take settings and descriptor only.
    DisabledEntity copy(entity);
    EXPECT_FALSE(copy.isInUse());
    EXPECT_EQ(copy.settings_.value, 5);
    EXPECT_TRUE(copy.descriptor.canProcessFrame);
    EXPECT_EQ(copy.recognizerId(), 7u);
    // The copy's interface pointers lead to its own settings and result.
    EXPECT_EQ(copy.Recognizer_v2::settings_, &copy.settings_);
    // Had the copy kept the original's result pointer, this write would not show in its own
    // state().
    copy.result_.state_ = RecognizerResultState::Uncertain;
    EXPECT_EQ(copy.state(), RecognizerResultState::Uncertain);
    EXPECT_EQ(entity.state(), RecognizerResultState::Empty);
}

TEST(DetectorImplTest, LifecycleAndCancelAnswer) {
    FakeDetector other;
    other.initialize();
    FakeDetector detector;
    detector.takeOver(other);
    EXPECT_FALSE(other.isInUse());
    ASSERT_TRUE(detector.isInUse());
    EXPECT_EQ(detector.detectorId(), 1u);

    RecognitionContext context;
    EXPECT_FALSE(detector.detect(context));
    context.delegate().cancel_ = true;
    EXPECT_TRUE(detector.detect(context));
    // The result seen through the untyped base pointer must be the one detect has just written.
    EXPECT_EQ(static_cast<CountedDetector::Result*>(detector.lastResult_)->detectionStatus_, 1);
    // Unlike terminate, reset clears the result and leaves the detector in use.
    detector.reset(false);
    EXPECT_EQ(detector.result_.detectionStatus_, 0);
    EXPECT_TRUE(detector.isInUse());
}

}  // namespace
}  // namespace qzx
