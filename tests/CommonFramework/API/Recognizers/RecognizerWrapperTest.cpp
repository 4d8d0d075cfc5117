// The wrapper model shared by every public recognizer, and the recognizer
// collection, driven by a real master recognizer.

#include "CommonFramework/API/Recognizers/QZVRecognizer.h"

#include <gtest/gtest.h>

#include "CommonFramework/API/Utils/QZVException.h"
#include "CommonFramework/API/Recognizers/QZVRecognizerCollection.h"
#include "CommonFramework/API/Recognizers/QZVRecognizerSettings.h"
#include "recognition/MasterRecognizer.h"
#include "recognition/RecognizerImpl.h"

namespace {

// Supplies what RecognizerImpl is instantiated with: settings, result, an empty Impl, an id and a
// descriptor. Landscape sets the two frame requirements to opposite values, so the two variants
// give different answers to both descriptor questions.
template <bool Landscape>
struct Counter {
    struct Settings {
        int threshold = 5;
        bool strict = false;
        bool operator==(const Settings&) const = default;
    };
    struct Result : qzx::EntityResult {
        std::string text;
        int count = 0;
    };
    struct Impl {};
    static constexpr std::uint32_t kRecognizerId = 901;
    static constexpr qzx::Recognizer_v2::Descriptor kDescriptor{
        .requiresLandscapeMode = Landscape, .requiresBGRAFrame = !Landscape, .canProcessFrame = true};
};

}  // namespace

namespace qzx {
// The alias and the specializations below sit in qzx because a member of a template has to be
// specialized in a namespace that encloses the template.
template <bool L>
using CounterEntity = RecognizerImpl<Counter<L>, RecognizerImplTraits<EntityImplReuseLevel::Supported>>;

// Counts its runs; Valid once the count reaches the threshold.
template <>
void CounterEntity<false>::recognize(RecognitionContext&) {
    // The count lives in the result and grows from run to run. With threshold 2, the first run
    // gives "run 1" and Uncertain, and the second gives "run 2" and Valid because 2 >= 2.
    result_.count += 1;
    result_.text = "run " + std::to_string(result_.count);
    result_.state_ = result_.count >= settings_.threshold ? RecognizerResultState::Valid
                                                          : RecognizerResultState::Uncertain;
}
// The landscape variant is there for its descriptor and does nothing with a frame.
template <>
void CounterEntity<true>::recognize(RecognitionContext&) {}
}  // namespace qzx

namespace {

template <bool L>
class CounterResult : public QZVTypedRecognizerResult<typename Counter<L>::Result> {
public:
    using QZVTypedRecognizerResult<typename Counter<L>::Result>::QZVTypedRecognizerResult;
    std::string text() const { return this->recognizerResult()->text; }
    int count() const { return this->recognizerResult()->count; }
    // Copies the native value into an owner object, so the new result depends on neither the
    // recognizer nor the result it came from. This also works when the source is itself a
    // snapshot.
    std::shared_ptr<QZVRecognizerResult> copy() const override {
        return std::make_shared<QZVRecognizerResultOwner<CounterResult>>(*this->recognizerResult());
    }

protected:
    const char* className() const override { return "CounterResult"; }
    std::vector<QZVDescribedProperty> describedProperties() const override {
        using K = QZVDescribedProperty::Kind;
        // The entries cover what description() has to leave out: images, data, nil values and
        // empty strings. documentDataMatch has the same kind as count and a value, yet is expected
        // to be missing too. That leaves count, and text once it is filled.
        return {{"text", K::String, text()},
                {"image", K::Image, ""},
                {"data", K::Data, ""},
                {"count", K::Value, std::to_string(count())},
                {"label", K::String, ""},
                {"missing", K::Nil, ""},
                {"documentDataMatch", K::Value, "1"}};
    }
};

template <bool L>
class CounterRecognizer : public QZVNativeRecognizerWrapper<qzx::CounterEntity<L>, CounterResult<L>> {
public:
    // The constructor is private, so instances made here start out owned by a shared_ptr.
    // make_shared could not reach that constructor, hence the plain new.
    static std::shared_ptr<CounterRecognizer> create() { return std::shared_ptr<CounterRecognizer>(new CounterRecognizer); }

    int threshold() const { return this->settings().threshold; }
    // The range check sits inside the callback so that the in-use check comes first. It throws
    // before the assignment, which leaves the old threshold in place.
    void setThreshold(int threshold) {
        this->modifySettings([&](auto& settings) {
            if (threshold < 1) throw QZVException(kQZVInvalidArgumentException, "threshold below 1");
            settings.threshold = threshold;
        });
    }
    bool strict() const { return this->settings().strict; }
    void setStrict(bool strict) { this->modifySettings([&](auto& settings) { settings.strict = strict; }); }

    std::shared_ptr<QZVRecognizer> copy() const override {
        // Starts from a fresh recognizer and takes over settings alone, so the copy is not in use
        // and its result is empty.
        auto copy = create();
        this->copySettingsTo(*copy);
        return copy;
    }

private:
    CounterRecognizer() = default;
};

using PortraitRecognizer = CounterRecognizer<false>;
using LandscapeRecognizer = CounterRecognizer<true>;

// Runs the collection's chain `runs` times on one master recognizer and
// hands it back; destroying it terminates the recognizers.
std::unique_ptr<qzx::MasterRecognizer> run(const QZVRecognizerCollection& collection, int runs) {
    auto master = std::make_unique<qzx::MasterRecognizer>();
    // The chain holds references, not owners, so the recognizers must outlive the returned master.
    // In the tests the collection is declared first and therefore destroyed last.
    master->buildChain(collection.recognizerVector(), collection.allowMultipleResults());
    for (int i = 0; i < runs; ++i) {
        // Resets the per-frame context but not the recognizers' results, so counts add up over the
        // runs.
        master->context().reset();
        master->recognize(qzx::canProcessFramePredicate);
    }
    return master;
}

TEST(QZVRecognizerResult, StatesAndNames) {
    struct Case {
        uint8_t native;
        QZVRecognizerResultState state;
        const char* name;
    };
    // Recognizers know 3 as StageValid, a state that parsers and processors lack. Numbers without
    // a state, such as 7 and 255, read as Empty.
    const Case cases[] = {{0, QZVRecognizerResultStateEmpty, "Empty"},
                          {1, QZVRecognizerResultStateUncertain, "Uncertain"},
                          {2, QZVRecognizerResultStateValid, "Valid"},
                          {3, QZVRecognizerResultStateStageValid, "StageValid"},
                          {7, QZVRecognizerResultStateEmpty, "Empty"},
                          {255, QZVRecognizerResultStateEmpty, "Empty"}};
    auto recognizer = PortraitRecognizer::create();
    EXPECT_EQ(recognizer->result()->resultState(), QZVRecognizerResultStateEmpty);
    for (const Case& c : cases) {
        recognizer->recognizer().result_.state_ = static_cast<qzx::RecognizerResultState>(c.native);
        EXPECT_EQ(recognizer->result()->resultState(), c.state) << int(c.native);
        EXPECT_EQ(recognizer->result()->resultStateString(), c.name);
        EXPECT_EQ(QZVRecognizerResult::getRecognizerResultStateFor(c.native), c.state);
        // A snapshot reads its own copy.
        EXPECT_EQ(recognizer->result()->copy()->resultStateString(), c.name);
    }
}

TEST(QZVRecognizer, SettersRefuseWhileTheRunnerUsesTheRecognizer) {
    auto recognizer = PortraitRecognizer::create();
    recognizer->setThreshold(3);
    QZVRecognizerCollection collection({recognizer});
    // The master has to be kept in a variable: dropping it would terminate the recognizer at once,
    // and the setters would no longer refuse.
    auto master = run(collection, 1);
    ASSERT_TRUE(recognizer->recognizer().isInUse());

    try {
        recognizer->setThreshold(7);
        FAIL() << "no exception";
    } catch (const QZVException& e) {
        EXPECT_EQ(e.name(), "QZX(IllegalModificationException)");
        // The text is spelled out instead of using the constant, so that a change to the message
        // is noticed.
        EXPECT_EQ(e.reason(),
                  "It is not allowed to modify entity while it is being used for recognition. If you need to update "
                  "the recognizer settings, please use the copy method to obtain a copy of the recognizer and perform "
                  "required modifications on obtained copy and then update RecognizerRunnerViewController or "
                  "RecognizerRunner!");
    }
    EXPECT_THROW(recognizer->setStrict(true), QZVException);
    EXPECT_EQ(recognizer->threshold(), 3);
    EXPECT_FALSE(recognizer->strict());

    master.reset();
    ASSERT_FALSE(recognizer->recognizer().isInUse());
    recognizer->setThreshold(7);
    EXPECT_EQ(recognizer->threshold(), 7);
    // A setter's own validation runs after the check and changes nothing.
    EXPECT_THROW(recognizer->setThreshold(0), QZVException);
    EXPECT_EQ(recognizer->threshold(), 7);
}

TEST(QZVRecognizer, CopyOfARecognizerInUse) {
    auto recognizer = PortraitRecognizer::create();
    recognizer->setThreshold(2);
    recognizer->setStrict(true);
    QZVRecognizerCollection collection({recognizer});
    // Two runs reach the threshold of 2, so the original has a Valid result that the copy must not
    // take along.
    auto master = run(collection, 2);
    ASSERT_EQ(recognizer->result()->resultState(), QZVRecognizerResultStateValid);

    auto copy = std::dynamic_pointer_cast<PortraitRecognizer>(recognizer->copy());
    ASSERT_NE(copy, nullptr);
    EXPECT_FALSE(copy->recognizer().isInUse());
    EXPECT_EQ(copy->threshold(), 2);
    EXPECT_TRUE(copy->strict());
    EXPECT_EQ(copy->result()->resultState(), QZVRecognizerResultStateEmpty);
    EXPECT_EQ(copy->result()->count(), 0);
    copy->setThreshold(9);  // the copy can be changed while the original runs
    EXPECT_EQ(recognizer->threshold(), 2);
}

TEST(QZVRecognizer, LiveResultsAndSnapshots) {
    auto recognizer = PortraitRecognizer::create();
    std::shared_ptr<CounterResult<false>> live = recognizer->result();
    // result() hands out the same object again, not a new wrapper per call.
    EXPECT_EQ(live, recognizer->result());
    EXPECT_EQ(recognizer->baseResult(), std::static_pointer_cast<QZVRecognizerResult>(live));

    QZVRecognizerCollection collection({recognizer});
    auto master = run(collection, 1);
    auto snapshot = std::dynamic_pointer_cast<CounterResult<false>>(live->copy());
    ASSERT_NE(snapshot, nullptr);
    auto snapshotOfSnapshot = std::dynamic_pointer_cast<CounterResult<false>>(snapshot->copy());

    master->recognize(qzx::canProcessFramePredicate);
    EXPECT_EQ(live->text(), "run 2");
    EXPECT_EQ(snapshot->text(), "run 1");
    EXPECT_EQ(snapshot->resultState(), QZVRecognizerResultStateUncertain);

    // The order matters: the master goes first because its chain refers to the recognizer. Then
    // the list and the local variable give up their shares, which leaves the live result as the
    // last owner.
    master.reset();
    collection.recognizerList()->clear();
    std::weak_ptr<QZVRecognizer> weakRecognizer = recognizer;
    recognizer.reset();
    // The live result keeps its recognizer; the snapshots need none.
    EXPECT_FALSE(weakRecognizer.expired());
    EXPECT_EQ(live->count(), 2);
    live.reset();
    EXPECT_TRUE(weakRecognizer.expired());
    EXPECT_EQ(snapshot->count(), 1);
    EXPECT_EQ(snapshotOfSnapshot->text(), "run 1");
}

TEST(QZVRecognizerResult, DescriptionListsOnlyPrintableProperties) {
    auto recognizer = PortraitRecognizer::create();
    recognizer->recognizer().result_.count = 4;
    const std::string empty = recognizer->result()->description();
    EXPECT_EQ(empty.rfind("<CounterResult: 0x", 0), 0u) << empty;
    // The head line contains an address that differs from run to run, so the comparison starts at
    // the closing ">".
    EXPECT_EQ(empty.substr(empty.find(">")), ">\ncount: 4\n");

    recognizer->recognizer().result_.text = "abc";
    const std::string full = recognizer->result()->description();
    EXPECT_EQ(full.substr(full.find(">")), ">\ntext: abc\ncount: 4\n");

    // Without properties the head line still ends with a newline.
    qzx::EntityResult head;
    // The result only points to head, which has to outlive it.
    QZVRecognizerResult base(&head);
    const std::string plain = base.description();
    EXPECT_EQ(plain.back(), '\n');
    EXPECT_EQ(plain.find('\n'), plain.size() - 1);
}

TEST(QZVRecognizer, DescriptorAnswers) {
    auto portrait = PortraitRecognizer::create();
    auto landscape = LandscapeRecognizer::create();
    EXPECT_EQ(portrait->getOptimalHudOrientation(), 30);
    EXPECT_TRUE(portrait->requiresBgraFrame());
    EXPECT_EQ(landscape->getOptimalHudOrientation(), 24);
    EXPECT_FALSE(landscape->requiresBgraFrame());
    EXPECT_EQ(portrait->recognizerImpl(), &portrait->recognizer());
}

TEST(QZVRecognizerCollection, OptionsCopiesAndTheSharedList) {
    auto list = std::make_shared<QZVRecognizerList>();
    QZVRecognizerCollection collection(list);
    EXPECT_TRUE(collection.allowMultipleResults());
    EXPECT_EQ(collection.partialRecognitionTimeout(), 0);
    EXPECT_EQ(collection.recognitionDebugMode(), 0);
    EXPECT_EQ(collection.frameQualityEstimationMode(), 0);
    EXPECT_TRUE(collection.recognizerVector().empty());
    EXPECT_EQ(collection.getOptimalHudOrientation(), 30);

    collection.setAllowMultipleResults(false);
    collection.setPartialRecognitionTimeout(2.5);
    collection.setRecognitionDebugMode(2);
    collection.setFrameQualityEstimationMode(1);
    // The copy gets the option values but shares the recognizer list itself, as the recognizers
    // added below show by appearing in both chains.
    auto copy = collection.copy();
    EXPECT_FALSE(copy->allowMultipleResults());
    EXPECT_EQ(copy->partialRecognitionTimeout(), 2.5);
    EXPECT_EQ(copy->recognitionDebugMode(), 2);
    EXPECT_EQ(copy->frameQualityEstimationMode(), 1);

    // Later changes to the list are seen by both, in list order.
    auto first = PortraitRecognizer::create();
    auto second = PortraitRecognizer::create();
    list->push_back(first);
    list->push_back(second);
    for (const QZVRecognizerCollection* c : {&collection, copy.get()}) {
        const qzx::RecognizerChain chain = c->recognizerVector();
        ASSERT_EQ(chain.size(), 2u);
        EXPECT_EQ(&chain[0].get(), first->recognizerImpl());
        EXPECT_EQ(&chain[1].get(), second->recognizerImpl());
    }
}

TEST(QZVRecognizerCollection, OneLandscapeRecognizerMakesTheCollectionLandscape) {
    // Tries the landscape recognizer at the front, in the middle and at the end, so a scan that
    // looked at one end of the list would be caught.
    for (size_t position = 0; position < 3; ++position) {
        QZVRecognizerList list{PortraitRecognizer::create(), PortraitRecognizer::create()};
        list.insert(list.begin() + position, LandscapeRecognizer::create());
        EXPECT_EQ(QZVRecognizerCollection(list).getOptimalHudOrientation(), 24) << position;
    }
    EXPECT_EQ(QZVRecognizerCollection({PortraitRecognizer::create()}).getOptimalHudOrientation(), 30);
}

TEST(QZVRecognizerCollection, StopsAtTheFirstValidResultUnlessMultipleAreAllowed) {
    for (bool multiple : {false, true}) {
        auto first = PortraitRecognizer::create();
        auto second = PortraitRecognizer::create();
        // Threshold 1 makes the first recognizer Valid on its first run. Without multiple results
        // the chain stops there and the second stays at count 0; with them the second runs as well
        // and reaches 1.
        first->setThreshold(1);
        QZVRecognizerCollection collection({first, second});
        collection.setAllowMultipleResults(multiple);
        auto master = run(collection, 1);
        EXPECT_EQ(first->result()->count(), 1);
        EXPECT_EQ(second->result()->count(), multiple ? 1 : 0);
    }
}

TEST(QZVRecognizerSettings, SharedLegacySettings) {
    boost::intrusive_ptr<qzx::RecognizerSettings> native(new qzx::RecognizerSettings);
    native->requiresLandscapeMode = true;
    QZVRecognizerSettings settings(native);
    // One reference is held by the local pointer and one by the wrapper. Both use the same object,
    // so setEnabled() below shows up in native.
    EXPECT_EQ(native->useCount(), 2u);
    EXPECT_EQ(settings.getOptimalHudOrientation(), 24);
    settings.setEnabled(false);
    EXPECT_FALSE(native->enabled);
    // The wrapper takes hold of the new object and releases the old one, which brings its count
    // back to 1. The answers then come from the new settings: 30 and enabled.
    settings.setSettings(new qzx::RecognizerSettings);
    EXPECT_EQ(native->useCount(), 1u);
    EXPECT_EQ(settings.getOptimalHudOrientation(), 30);
    EXPECT_TRUE(settings.isEnabled());
}

}  // namespace
