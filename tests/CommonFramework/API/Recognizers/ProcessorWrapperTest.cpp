/*
 * Exercises the wrappers of the parser group and image return processors on their native objects,
 * without running recognition. Both refuse changes between initialize() and terminate(), and their
 * copies carry the source's settings. A group copy refers to the same parser objects as its
 * source, so a change to one of these parsers is seen through both. Image results are planted in
 * the native result and read back live, as a snapshot and as an image handed out.
 */
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "CommonFramework/API/Recognizers/QZVImageReturnProcessor.h"
#include "CommonFramework/API/Recognizers/QZVParserGroupProcessor.h"
#include "CommonFramework/API/Recognizers/QZVRawParser.h"
#include "CommonFramework/API/Recognizers/QZVRegexParser.h"
#include "CommonFramework/API/Utils/QZVException.h"

namespace {

using qzx::RecognizerResultState;

// The native group stores references to parsers, so comparing these addresses checks both their
// identity and their order. The pointers are valid only while the parsers exist.
std::vector<const qzx::parser::Parser*> nativeParsers(const QZVParserGroupProcessor& group) {
    std::vector<const qzx::parser::Parser*> out;
    for (const auto& parser : group.processor().settings_.parsers_) out.push_back(&parser.get());
    return out;
}

TEST(ProcessorWrapperTest, GroupKeepsParserOrderNativelyAndCopiesShareParsers) {
    auto raw = QZVRawParser::create();
    auto regex = QZVRegexParser::create("[0-9]+");
    auto group = QZVParserGroupProcessor::create({regex, raw, regex});

    EXPECT_EQ(group->processorImpl()->type, qzx::processor::ProcessorType::ParserGroup);
    EXPECT_FALSE(group->oneOptionalElementInGroupShouldBeValid());
    EXPECT_EQ(group->result()->resultState(), 0);
    EXPECT_TRUE(group->result()->ocrLayout()->blocks().empty());
    // The same parser listed twice runs twice.
    ASSERT_EQ(group->parsers().size(), 3u);
    EXPECT_EQ(group->parsers()[0], regex);
    EXPECT_EQ(group->parsers()[1], raw);
    EXPECT_EQ(nativeParsers(*group), (std::vector<const qzx::parser::Parser*>{regex->parserImpl(), raw->parserImpl(),
                                                                              regex->parserImpl()}));

    group->setOneOptionalElementInGroupShouldBeValid(true);
    group->processor().settings_.parserGroupName = "amounts";
    auto copy = std::dynamic_pointer_cast<QZVParserGroupProcessor>(group->copy());
    ASSERT_TRUE(copy);
    EXPECT_TRUE(copy->oneOptionalElementInGroupShouldBeValid());
    EXPECT_EQ(copy->processor().settings_.parserGroupName, "amounts");
    // Shared pointers compare by address, so separate parsers with equal settings would fail here.
    // The next line checks that the native references were carried over in the same order.
    EXPECT_EQ(copy->parsers(), group->parsers());
    EXPECT_EQ(nativeParsers(*copy), nativeParsers(*group));
    // A parser set through the copy is the source's parser.
    std::dynamic_pointer_cast<QZVRawParser>(copy->parsers()[1])->setUseSieve(true);
    EXPECT_TRUE(raw->useSieve());
    EXPECT_NE(copy->processorImpl(), group->processorImpl());
    // Null entries are dropped on creation: two go in, one parser remains.
    EXPECT_EQ(QZVParserGroupProcessor::create({nullptr, raw})->parsers().size(), 1u);
}

TEST(ProcessorWrapperTest, SettersRefuseWhileInUse) {
    auto group = QZVParserGroupProcessor::create({QZVRawParser::create()});
    auto image = QZVImageReturnProcessor::create();
    group->processor().initialize();
    image->processor().initialize();
    ASSERT_TRUE(group->processorImpl()->isInUse());
    ASSERT_TRUE(image->processorImpl()->isInUse());
    try {
        group->setOneOptionalElementInGroupShouldBeValid(true);
        FAIL() << "no exception";
    } catch (const QZVException& e) {
        EXPECT_EQ(e.name(), "QZX(IllegalModificationException)");
        EXPECT_EQ(e.reason(), kQZVEntityInUseReason);
    }
    EXPECT_THROW(image->setEncodeImage(true), QZVException);
    EXPECT_FALSE(group->oneOptionalElementInGroupShouldBeValid());
    EXPECT_FALSE(image->encodeImage());
    // A copy is not in use and can be changed.
    auto copy = std::dynamic_pointer_cast<QZVImageReturnProcessor>(image->copy());
    EXPECT_FALSE(copy->processorImpl()->isInUse());
    copy->setEncodeImage(true);
    EXPECT_TRUE(copy->encodeImage());
    // Ends the use begun by initialize() above, before the wrappers are destroyed.
    group->processor().terminate();
    image->processor().terminate();
}

TEST(ProcessorWrapperTest, ImageReturnDefaultsCopiesAndSnapshots) {
    auto image = QZVImageReturnProcessor::create();
    EXPECT_EQ(image->processorImpl()->type, qzx::processor::ProcessorType::ImageReturn);
    EXPECT_FALSE(image->encodeImage());
    EXPECT_TRUE(image->result()->rawImage()->mat().empty());
    EXPECT_TRUE(image->result()->encodedImage().empty());
    EXPECT_EQ(image->processor().settings_.numberOfFramesRequired, 3);

    int calls = 0;
    image->setEncodeImage(true);
    image->processor().settings_.numberOfFramesRequired = 5;
    image->processor().settings_.detectGlare = true;
    // The counter is captured by reference. Calling the copy's function therefore raises the same
    // counter, which proves that the callback itself was carried over and not just the plain
    // values.
    image->processor().settings_.preprocess = [&calls](cv::Mat&) { ++calls; };
    auto copy = std::dynamic_pointer_cast<QZVImageReturnProcessor>(image->copy());
    EXPECT_TRUE(copy->encodeImage());
    EXPECT_EQ(copy->processor().settings_.numberOfFramesRequired, 5);
    EXPECT_TRUE(copy->processor().settings_.detectGlare);
    cv::Mat scratch;
    copy->processor().settings_.preprocess(scratch);
    EXPECT_EQ(calls, 1);

    // The live result follows the native one; the snapshot keeps its values.
    auto& native = image->processor().result_;
    native.state_ = RecognizerResultState::Valid;
    native.image_.rawImage_ = cv::Mat(4, 6, CV_8UC3, cv::Scalar(10, 20, 30));
    native.image_.encodedImage_ = {0xFF, 0xD8};
    auto snapshot = std::dynamic_pointer_cast<QZVImageReturnProcessorResult>(image->result()->copy());
    ASSERT_TRUE(snapshot);
    native.state_ = RecognizerResultState::Uncertain;
    // This gives the native result a new pixel buffer and leaves the old one untouched. It shows
    // that the snapshot does not follow the native image, but not yet that pixels are copied.
    native.image_.rawImage_ = cv::Mat(2, 2, CV_8UC3, cv::Scalar(0, 0, 0));
    native.image_.encodedImage_.clear();
    EXPECT_EQ(image->result()->resultState(), 1);
    EXPECT_EQ(image->result()->rawImage()->mat().cols, 2);
    EXPECT_EQ(snapshot->resultState(), 2);
    EXPECT_EQ(snapshot->rawImage()->mat().cols, 6);
    EXPECT_EQ(snapshot->rawImage()->mat().at<cv::Vec3b>(3, 5), cv::Vec3b(10, 20, 30));
    EXPECT_EQ(snapshot->encodedImage(), (std::vector<uint8_t>{0xFF, 0xD8}));
    // The image handed out holds its own pixels.
    auto handedOut = image->result()->rawImage();
    // setTo() writes into the existing buffer. Copying a cv::Mat normally shares that buffer, so
    // an image handed out without cloning would turn to 99 here; it has to stay 0.
    native.image_.rawImage_.setTo(cv::Scalar(99, 99, 99));
    EXPECT_EQ(handedOut->mat().at<cv::Vec3b>(0, 0), cv::Vec3b(0, 0, 0));
}

TEST(ProcessorWrapperTest, ResultStateMapping) {
    // 0, 1 and 2 map to themselves, and a number beyond them counts as 0, so an unknown native
    // state is not reported as a result.
    EXPECT_EQ(QZVProcessorResult::getProcessorResultStateFor(0), 0);
    EXPECT_EQ(QZVProcessorResult::getProcessorResultStateFor(1), 1);
    EXPECT_EQ(QZVProcessorResult::getProcessorResultStateFor(2), 2);
    EXPECT_EQ(QZVProcessorResult::getProcessorResultStateFor(3), 0);
    EXPECT_EQ(QZVProcessorResult::getProcessorResultStateFor(200), 0);
}

}  // namespace
