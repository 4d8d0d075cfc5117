// Templating classes, processor groups, dewarp policies and the detector
// recognizer: arguments, native lists, class ids, guards and copies.

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "CommonFramework/API/Recognizers/QZVDocumentDetector.h"
#include "CommonFramework/API/Recognizers/QZVImageReturnProcessor.h"
#include "CommonFramework/API/Recognizers/QZVMrtdDetector.h"
#include "CommonFramework/API/Recognizers/QZVParserGroupProcessor.h"
#include "CommonFramework/API/Recognizers/QZVRawParser.h"
#include "CommonFramework/API/Recognizers/QZVTemplatingRecognizer.h"
#include "CommonFramework/API/Utils/QZVException.h"

namespace {

namespace policies = qzx::templating::dewarpPolicies;

/// The reason of the exception `make` raises, or "" when it raises none.
template <class Make>
std::string reasonOf(Make&& make, const char* name = "QZX(InvalidArgumentException)") {
    // Only QZVException is caught, so any other exception type leaves the helper and fails the
    // calling test. Because no throw yields "", a test that expects a message also fails when the
    // call is accepted.
    try {
        make();
    } catch (const QZVException& e) {
        // A wrong exception name is recorded as a failure without stopping, so the reason still
        // reaches the caller's own comparison.
        EXPECT_EQ(e.name(), name);
        return e.reason();
    }
    return "";
}

// Walks each dewarp policy through its default, the values at and just past its limits, and the
// native variant it turns into.
TEST(TemplatingWrapperTest, PolicyRangesAndMessages) {
    EXPECT_EQ(QZVFixedDewarpPolicy::create()->dewarpHeight(), 100);
    EXPECT_EQ(QZVNoUpScalingDewarpPolicy::create()->maxAllowedDewarpHeight(), 400);
    EXPECT_EQ(QZVDPIBasedDewarpPolicy::create()->desiredDPI(), 250);

    // 0 and 65536 sit one step outside the accepted range 1 to 65535, and -3 covers negatives. The
    // two ends themselves are accepted further down.
    for (int64_t bad : {0, 65536, -3}) {
        EXPECT_EQ(reasonOf([&] { QZVFixedDewarpPolicy::create(bad); }), "Invalid dewarp height.") << bad;
        EXPECT_EQ(reasonOf([&] { QZVNoUpScalingDewarpPolicy::create(bad); }), "Invalid max dewarp height.") << bad;
    }
    EXPECT_EQ(QZVFixedDewarpPolicy::create(1)->dewarpHeight(), 1);
    EXPECT_EQ(QZVFixedDewarpPolicy::create(65535)->dewarpHeight(), 65535);
    EXPECT_EQ(std::get<policies::Fixed>(QZVFixedDewarpPolicy::create(65535)->getDewarpPolicy()).dewarpHeight_, 65535);

    // The message carries the refused value, so 99 and 401 each need their own expected text; 100
    // and 400 are the accepted ends.
    EXPECT_EQ(reasonOf([] { QZVDPIBasedDewarpPolicy::create(99); }),
              "DPI value must be in range [100, 400], you are trying to set DPI to: 99.");
    EXPECT_EQ(reasonOf([] { QZVDPIBasedDewarpPolicy::create(401); }),
              "DPI value must be in range [100, 400], you are trying to set DPI to: 401.");
    EXPECT_EQ(QZVDPIBasedDewarpPolicy::create(100)->desiredDPI(), 100);
    EXPECT_EQ(std::get<policies::DPIBased>(QZVDPIBasedDewarpPolicy::create(400)->getDewarpPolicy()).dpi_, 400);

    // Only the maximum is given by the caller; the native policy still arrives with a minimum of
    // 20.
    const auto noUp = std::get<policies::NoUpScaling>(QZVNoUpScalingDewarpPolicy::create(333)->getDewarpPolicy());
    EXPECT_EQ(noUp.maxAllowedDewarpHeight_, 333);
    EXPECT_EQ(noUp.minAllowedDewarpHeight_, 20);
    // The base policy chooses no dewarping variant, which the native side sees as the empty
    // monostate alternative.
    EXPECT_TRUE(std::holds_alternative<std::monostate>(QZVDewarpPolicy::create()->getDewarpPolicy()));
}

// Each refused call is wrong in a known set of arguments, so the message shows which check ran
// first. The accepted call then shows what reaches the native group.
TEST(TemplatingWrapperTest, ProcessorGroupArgumentsInOrderOfChecks) {
    auto image = QZVImageReturnProcessor::create();
    auto group = QZVParserGroupProcessor::create({QZVRawParser::create()});
    auto policy = QZVFixedDewarpPolicy::create(80);

    // The location is checked before the policy, the policy before the processors.
    EXPECT_EQ(reasonOf([&] { QZVProcessorGroup::create({0, 0, 0, 1}, nullptr, {}); }),
              "Processing location cannot be nil");
    // A negative height is refused like a zero width, even with a good policy and processor.
    EXPECT_EQ(reasonOf([&] { QZVProcessorGroup::create({0, 0, 1, -1}, policy, {image}); }),
              "Processing location cannot be nil");
    EXPECT_EQ(reasonOf([&] { QZVProcessorGroup::create({0, 0, 1, 1}, nullptr, {}); }), "Dewarp policy cannot be nil");
    EXPECT_EQ(reasonOf([&] { QZVProcessorGroup::create({0, 0, 1, 1}, policy, {}); }),
              "Processors cannot be nil nor empty!");
    // A null entry inside a list that is not empty gets the same message as an empty list.
    EXPECT_EQ(reasonOf([&] { QZVProcessorGroup::create({0, 0, 1, 1}, policy, {nullptr}); }),
              "Processors cannot be nil nor empty!");

    // These fractions are exact in binary, so narrowing them to float loses nothing and the
    // rectangle can be compared with plain equality.
    auto made = QZVProcessorGroup::create({0.25, 0.5, 0.5, 0.125}, policy, {image, group});
    const auto& native = *made->processorGroup();
    EXPECT_EQ(native.processingLocation, cv::Rect_<float>(0.25f, 0.5f, 0.5f, 0.125f));
    EXPECT_EQ(std::get<policies::Fixed>(native.dewarpPolicy).dewarpHeight_, 80);
    ASSERT_EQ(native.processors().size(), 2u);
    // Pointers are compared, not contents: the native group refers to the very objects the
    // wrappers own, in the order given.
    EXPECT_EQ(native.processors()[0], image->processorImpl());
    EXPECT_EQ(native.processors()[1], group->processorImpl());
    EXPECT_EQ(made->processors(), (std::vector<std::shared_ptr<QZVProcessor>>{image, group}));
}

// Gives the same answer on every call, so a test can tell that the native callback reached this
// object.
class FixedClassifier : public QZVTemplatingClassifier {
public:
    explicit FixedClassifier(bool answer) : answer_(answer) {}
    bool classify() override { return answer_; }

private:
    bool answer_;
};

// Builds a fresh group covering the whole unit square on each call, so two results never share a
// native pointer and can be told apart in lists.
std::shared_ptr<QZVProcessorGroup> someGroup() {
    return QZVProcessorGroup::create({0, 0, 1, 1}, QZVFixedDewarpPolicy::create(),
                                     {QZVParserGroupProcessor::create({QZVRawParser::create()})});
}

// Setting a list on the wrapper must update both the wrapper's list and the native pointers, and
// the classifier's lifetime must follow the setter.
TEST(TemplatingWrapperTest, ClassGroupListsAndClassifier) {
    auto tclass = QZVTemplatingClass::create();
    auto a = someGroup(), b = someGroup();
    tclass->setClassificationProcessorGroups({a, b});
    // Group b is put in both lists: membership in one does not bar it from the other.
    tclass->setNonClassificationProcessorGroups({b});
    auto* native = tclass->templatingClass();
    EXPECT_EQ(native->classificationProcessorGroups_,
              (std::vector<qzx::templating::BaseProcessorGroup*>{a->processorGroup(), b->processorGroup()}));
    ASSERT_EQ(native->nonClassificationProcessorGroups_.size(), 1u);
    // An empty list changes nothing.
    tclass->setClassificationProcessorGroups({});
    EXPECT_EQ(tclass->getClassificationProcessorGroups().size(), 2u);
    EXPECT_EQ(native->classificationProcessorGroups_.size(), 2u);

    EXPECT_FALSE(native->classifier_);
    auto classifier = std::make_shared<FixedClassifier>(true);
    // The weak pointer watches the lifetime without extending it. After the move below, the test
    // holds no owning reference itself.
    std::weak_ptr<FixedClassifier> weak = classifier;
    tclass->setTemplatingClassifier(std::move(classifier));
    ASSERT_TRUE(native->classifier_);
    EXPECT_TRUE(native->classifier_());
    EXPECT_FALSE(weak.expired());  // the class keeps it alive
    // Passing null empties the native callback and also drops the last owner, so the weak pointer
    // expires at once.
    tclass->setTemplatingClassifier(nullptr);
    EXPECT_FALSE(native->classifier_);
    EXPECT_TRUE(weak.expired());
}

// Follows one recognizer from creation through class lists, class ids, a result snapshot and a
// copy. Later steps depend on the list {a, b} left by earlier ones.
TEST(TemplatingWrapperTest, DetectorRecognizerClassesAndClassIds) {
    auto detector = QZVMrtdDetector::create();
    auto r = QZVDetectorRecognizer::create(detector);
    EXPECT_EQ(r->recognizer().settings_.pDetector, &detector->detector());
    EXPECT_FALSE(r->allowFlipped());
    // On a new recognizer the public flag and the native setting are not equal: false here, true
    // in the native settings below.
    EXPECT_FALSE(r->useGlareDetector());
    EXPECT_TRUE(r->recognizer().settings_.useGlareDetector);
    EXPECT_TRUE(r->templatingClasses().empty());

    auto a = QZVTemplatingClass::create(), b = QZVTemplatingClass::create(), c = QZVTemplatingClass::create();
    r->setTemplatingClasses({});
    EXPECT_TRUE(r->recognizer().settings_.classes_.empty());
    // The second call replaces the list instead of adding to it, so c is gone and only {a, b}
    // remains. That makes c usable below as a class the recognizer does not know.
    r->setTemplatingClasses({c});
    r->setTemplatingClasses({a, b});
    EXPECT_EQ(r->recognizer().settings_.classes_,
              (std::vector<qzx::templating::BaseTClass*>{a->templatingClass(), b->templatingClass()}));
    // Once classes are set, an empty list is ignored and {a, b} stays, as with the group lists of
    // a class.
    r->setTemplatingClasses({});
    EXPECT_EQ(r->templatingClasses(), (QZVTemplatingRecognizer::Classes{a, b}));

    auto result = r->result();
    EXPECT_EQ(result->detectorRecognizer(), r);
    // -1 means that no class has been assigned in the native result.
    EXPECT_EQ(result->getClassID(), -1);
    EXPECT_EQ(result->templatingClass(), nullptr);
    // Writing the native field directly takes the place of a scan. The id is the position in the
    // class list: b is second in {a, b}, so 1.
    r->recognizer().result_.documentClassification_ = b->templatingClass();
    EXPECT_EQ(result->getClassID(), 1);
    EXPECT_EQ(result->templatingClass(), b);
    EXPECT_EQ(r->templatingResult()->templatingClass(), b);
    auto snapshot = std::dynamic_pointer_cast<QZVDetectorRecognizerResult>(result->copy());
    ASSERT_TRUE(snapshot);
    EXPECT_EQ(snapshot->templatingClass(), nullptr);
    // The snapshot does not resolve b any more: it gives -2 and no class, the same pair that an
    // unlisted class gives below.
    EXPECT_EQ(snapshot->getClassID(), -2);
    r->recognizer().result_.documentClassification_ = c->templatingClass();
    EXPECT_EQ(result->getClassID(), -2);
    EXPECT_EQ(result->templatingClass(), nullptr);

    r->setAllowFlipped(true);
    // The copy shares the detector and the class objects with r instead of cloning them, so the
    // native pointers match too. Its result, however, must refer back to the copy and not to r.
    auto copy = std::dynamic_pointer_cast<QZVDetectorRecognizer>(r->copy());
    ASSERT_TRUE(copy);
    EXPECT_EQ(copy->detector(), detector);
    EXPECT_TRUE(copy->allowFlipped());
    EXPECT_EQ(copy->templatingClasses(), r->templatingClasses());
    EXPECT_EQ(copy->recognizer().settings_.classes_, r->recognizer().settings_.classes_);
    EXPECT_EQ(copy->recognizer().settings_.pDetector, &detector->detector());
    EXPECT_FALSE(copy->recognizerImpl()->isInUse());
    EXPECT_EQ(copy->result()->detectorRecognizer(), copy);
}

// Use spreads from the recognizer to its detector, classes, groups and processors. While it lasts,
// setters throw and leave the old state; after terminate they work again.
TEST(TemplatingWrapperTest, ClassesAndRecognizerRefuseChangesWhileInUse) {
    auto tclass = QZVTemplatingClass::create();
    tclass->setClassificationProcessorGroups({someGroup()});
    auto idle = QZVTemplatingClass::create();
    auto r = QZVDetectorRecognizer::create(QZVDocumentDetector::create({QZVDocumentSpecification::createFromPreset(0)}));
    r->setTemplatingClasses({tclass});
    r->recognizerImpl()->initialize();
    ASSERT_TRUE(r->recognizerImpl()->isInUse());
    // The detector and the processors are in use with the recognizer.
    EXPECT_TRUE(r->detector()->detectorImpl()->isInUse());
    EXPECT_TRUE(tclass->getClassificationProcessorGroups()[0]->processors()[0]->processorImpl()->isInUse());

    EXPECT_THROW(r->setTemplatingClasses({idle}), QZVException);
    EXPECT_THROW(r->setAllowFlipped(true), QZVException);
    // The second argument is needed because this refusal has a different exception name from the
    // helper's default.
    EXPECT_EQ(reasonOf([&] { tclass->setNonClassificationProcessorGroups({someGroup()}); },
                       "QZX(IllegalModificationException)"),
              kQZVEntityInUseReason);
    EXPECT_THROW(tclass->setTemplatingClassifier(std::make_shared<FixedClassifier>(false)), QZVException);
    EXPECT_TRUE(tclass->getNonClassificationProcessorGroups().empty());
    // The refused call above must not have replaced the list, which is also why idle is still
    // unlisted in the next step.
    EXPECT_EQ(r->templatingClasses(), (QZVTemplatingRecognizer::Classes{tclass}));
    idle->setTemplatingClassifier(std::make_shared<FixedClassifier>(false));  // not listed: free

    r->recognizerImpl()->terminate();
    tclass->setNonClassificationProcessorGroups({someGroup()});
    EXPECT_EQ(tclass->getNonClassificationProcessorGroups().size(), 1u);
}

// Initialising reorders the native lists only. The inputs interleave the two processor types so
// that both the grouping by type and the stability within a type show.
TEST(TemplatingWrapperTest, InitialisationSortsGroupsAndProcessorsStablyByType) {
    auto parserGroup = [] { return QZVParserGroupProcessor::create({QZVRawParser::create()}); };
    auto i1 = QZVImageReturnProcessor::create(), i2 = QZVImageReturnProcessor::create();
    auto p1 = parserGroup(), p2 = parserGroup();
    auto mixed = QZVProcessorGroup::create({0, 0, 1, 1}, QZVFixedDewarpPolicy::create(), {i1, p1, i2, p2});
    auto imageFirst = QZVProcessorGroup::create({0, 0, 1, 1}, QZVFixedDewarpPolicy::create(),
                                                {QZVImageReturnProcessor::create()});
    auto parserA = QZVProcessorGroup::create({0, 0, 1, 1}, QZVFixedDewarpPolicy::create(), {parserGroup()});
    auto parserB = QZVProcessorGroup::create({0, 0, 1, 1}, QZVFixedDewarpPolicy::create(), {parserGroup()});
    auto tclass = QZVTemplatingClass::create();
    // If groups sorted their own processors first, mixed would begin with p1 and land between
    // parserA and parserB. Its place after imageFirst proves the order of the two sorts.
    tclass->setClassificationProcessorGroups({imageFirst, parserA, mixed, parserB});
    auto r = QZVDetectorRecognizer::create(QZVMrtdDetector::create());
    r->setTemplatingClasses({tclass});
    r->recognizerImpl()->initialize();

    // The groups are sorted by their first processor as given (`mixed`
    // begins with an image-return processor), groups that begin with a
    // parser group first and equal types in the order they were given in;
    // then each group sorts its own processors.
    EXPECT_EQ(tclass->templatingClass()->classificationProcessorGroups_,
              (std::vector<qzx::templating::BaseProcessorGroup*>{parserA->processorGroup(), parserB->processorGroup(),
                                                                 imageFirst->processorGroup(),
                                                                 mixed->processorGroup()}));
    // Taken once, so that begin and end below come from the same object. The given order i1, p1,
    // i2, p2 must have become p1, p2, i1, i2.
    const auto processors = mixed->processorGroup()->processors();
    EXPECT_EQ(std::vector<qzx::processor::Processor*>(processors.begin(), processors.end()),
              (std::vector<qzx::processor::Processor*>{p1->processorImpl(), p2->processorImpl(), i1->processorImpl(),
                                                       i2->processorImpl()}));
    // The public lists keep the application's order.
    EXPECT_EQ(tclass->getClassificationProcessorGroups()[0], imageFirst);
    EXPECT_EQ(mixed->processors()[0], i1);
    r->recognizerImpl()->terminate();
}

}  // namespace
