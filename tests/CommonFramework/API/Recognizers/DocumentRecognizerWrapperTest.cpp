// The document-capture, field-by-field and frame-grabber recognizers: their
// settings, defaults, guards, copies and results.

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "CommonFramework/API/Recognizers/QZVBarcodeRecognizer.h"
#include "CommonFramework/API/Recognizers/QZVDocumentCaptureRecognizer.h"
#include "CommonFramework/API/Recognizers/QZVFennoraRecognizer.h"
#include "CommonFramework/API/Recognizers/QZVFrameGrabberRecognizer.h"
#include "CommonFramework/API/Recognizers/QZVImageReturnProcessor.h"
#include "CommonFramework/API/Recognizers/QZVParserGroupProcessor.h"
#include "CommonFramework/API/Recognizers/QZVRawParser.h"
#include "CommonFramework/API/Recognizers/QZVSuccessFrameGrabberRecognizer.h"
#include "CommonFramework/API/Utils/QZVException.h"
#include "CommonFramework/API/Utils/QZVKelvatriSDK.h"
#include "core/runtime/ResourceBundle.h"

namespace {

using qzx::RecognizerResultState;

// Settings are checked through the public wrapper and, where the wrapper hides a difference, on
// the native settings_ behind it. The order of the steps matters: the setters need a recognizer
// that is not in use, so the step that initializes it comes last.
TEST(DocumentCaptureWrapperTest, DefaultsAndDpiRange) {
    auto r = QZVDocumentCaptureRecognizer::create();
    EXPECT_EQ(r->numStableDetectionsThreshold(), 2);
    EXPECT_DOUBLE_EQ(r->minDocumentScale(), 0.5);
    EXPECT_FALSE(r->returnFullDocumentImage());
    EXPECT_FALSE(r->encodeFullDocumentImage());
    EXPECT_EQ(r->fullDocumentImageDpi(), 250);
    EXPECT_EQ(r->fullDocumentImageExtensionFactors(), QZVImageExtensionFactors{});
    // Extension factors that were never set read back as zeros, the same as factors set to zero.
    // Only the native field tells the two apart, which is why it is tested here and again after
    // zeros are assigned.
    EXPECT_FALSE(r->recognizer().settings_.extensions);

    // Both ends of the range are inclusive, so 100 and 400 themselves must be accepted.
    r->setFullDocumentImageDpi(100);
    EXPECT_EQ(r->fullDocumentImageDpi(), 100);
    r->setFullDocumentImageDpi(400);
    EXPECT_EQ(r->fullDocumentImageDpi(), 400);
    // 99 and 401 sit just outside the range. 65636 is 65536 + 100, so its low 16 bits are a valid
    // 100: the check has to see the full 64-bit argument, because a check made after narrowing to
    // 16 bits would let it through.
    for (int64_t bad : {99, 401, -1, 65636}) {
        try {
            r->setFullDocumentImageDpi(bad);
            FAIL() << bad;
        } catch (const QZVException& e) {
            EXPECT_EQ(e.name(), "QZX(MissingSettingsException)");
            EXPECT_EQ(e.reason(), "Invalid DPI value. Valid DPI ranges are [100,400].");
        }
        // A rejected value must leave the last accepted one in place, so the range check has to
        // come before the store.
        EXPECT_EQ(r->fullDocumentImageDpi(), 400);
    }

    r->setFullDocumentImageExtensionFactors({0.1, 0.2, 0.3, 0.4});
    const QZVImageExtensionFactors f = r->fullDocumentImageExtensionFactors();
    // The factors pass through a float, so 0.1 comes back as double(0.1f), which is not equal to
    // the double 0.1. An exact comparison therefore needs the same rounding on the expected side.
    EXPECT_EQ(f.upFactor, double(0.1f));
    EXPECT_EQ(f.rightFactor, double(0.2f));
    EXPECT_EQ(f.downFactor, double(0.3f));
    EXPECT_EQ(f.leftFactor, double(0.4f));
    r->setFullDocumentImageExtensionFactors({});
    EXPECT_TRUE(r->recognizer().settings_.extensions);  // set, to zeros

    // Only the low eight bits survive: 257 - 256 = 1, which is the value read from the copy below.
    r->setNumStableDetectionsThreshold(257);
    r->setMinDocumentScale(0.25);
    r->setReturnFullDocumentImage(true);
    r->setEncodeFullDocumentImage(true);
    // copy() returns a base type, so the cast also proves that the copy is still a
    // document-capture recognizer. Every setting above was moved off its default first; otherwise
    // a freshly created object would pass as a copy.
    auto copy = std::dynamic_pointer_cast<QZVDocumentCaptureRecognizer>(r->copy());
    ASSERT_TRUE(copy);
    EXPECT_EQ(copy->recognizer().settings_, r->recognizer().settings_);
    EXPECT_EQ(copy->numStableDetectionsThreshold(), 1);

    // The recognizer is in use once it holds the document-detector network.
    QZVKelvatriSDK::sharedInstance();
    // The bundle path must point at the model folder before initialize(), which loads the network
    // from it. It is set by a free function and not on r, so it is put back right after loading.
    qzx::setResourcesBundlePath(std::string(KELVATRI_SOURCE_DIR) + "/resources/deep");
    r->recognizerImpl()->initialize();
    qzx::setResourcesBundlePath("");
    ASSERT_TRUE(r->recognizerImpl()->isInUse());
    // 200 is within the DPI range, so this throw can only come from the in-use guard and not from
    // the range check.
    EXPECT_THROW(r->setFullDocumentImageDpi(200), QZVException);
    EXPECT_THROW(r->setReturnFullDocumentImage(false), QZVException);
    EXPECT_THROW(r->setFullDocumentImageExtensionFactors({}), QZVException);
    EXPECT_EQ(r->fullDocumentImageDpi(), 400);
    // Pairs with the initialize() above, after the guards have been checked.
    r->recognizerImpl()->terminate();
}

// The native result is filled by hand, so no recognition has to run. Consuming empties the state,
// the image and the encoded bytes of the source, while the location can afterwards be read from
// both sides.
TEST(DocumentCaptureWrapperTest, ConsumeResultMovesStateImageAndBytesAndCopiesTheLocation) {
    auto source = QZVDocumentCaptureRecognizer::create();
    auto target = QZVDocumentCaptureRecognizer::create();
    auto& s = source->recognizer().result_;
    s.state_ = RecognizerResultState::Valid;
    // cv::Mat takes rows before columns, while cv::Size takes width before height: 5 rows by 8
    // columns is read back as Size(8, 5).
    s.fullDocumentImage_.rawImage_ = cv::Mat(5, 8, CV_8UC3, cv::Scalar(1, 2, 3));
    s.fullDocumentImage_.encodedImage_ = {0xFF, 0xD8, 0xFF};
    s.detectionLocation_ = Quadrangle({3, 4}, {50, 4}, {3, 30}, {50, 30});
    // The snapshot has to be taken before the consume call, since it is there to show that a
    // copied result does not lose its contents when the original is emptied.
    auto snapshot = std::dynamic_pointer_cast<QZVDocumentCaptureRecognizerResult>(source->result()->copy());

    target->consumeResultFrom(*source);
    EXPECT_EQ(source->result()->resultState(), QZVRecognizerResultStateEmpty);
    EXPECT_TRUE(source->result()->encodedFullDocumentImage().empty());
    EXPECT_TRUE(source->result()->fullDocumentImage()->mat().empty());
    // Locations are compared by their description text, with the expected text built from the same
    // four corners.
    const std::string location = QZVQuadrangle(Quadrangle({3, 4}, {50, 4}, {3, 30}, {50, 30})).description();
    EXPECT_EQ(source->result()->detectionLocation()->description(), location);
    EXPECT_EQ(target->result()->resultState(), QZVRecognizerResultStateValid);
    EXPECT_EQ(target->result()->fullDocumentImage()->mat().size(), cv::Size(8, 5));
    EXPECT_EQ(target->result()->encodedFullDocumentImage(), (std::vector<uint8_t>{0xFF, 0xD8, 0xFF}));
    EXPECT_EQ(target->result()->detectionLocation()->description(), location);
    // The snapshot taken before keeps everything.
    EXPECT_EQ(snapshot->resultState(), QZVRecognizerResultStateValid);
    EXPECT_EQ(snapshot->fullDocumentImage()->mat().size(), cv::Size(8, 5));
    EXPECT_EQ(snapshot->encodedFullDocumentImage().size(), 3u);

    // Consuming its own result changes nothing.
    target->consumeResultFrom(*target);
    EXPECT_EQ(target->result()->resultState(), QZVRecognizerResultStateValid);
}

// The wrapper keeps a list of processors and the native settings keep a matching list of their
// implementations. Both must have the same order and the same length.
TEST(FennoraWrapperTest, ProcessorsInOrderAndCopiesShareThem) {
    auto group = QZVParserGroupProcessor::create({QZVRawParser::create()});
    auto image = QZVImageReturnProcessor::create();
    // The null entry is dropped, not stored: three entries go in, two come out, and group moves up
    // from index 2 to index 1 in both lists.
    auto r = QZVFennoraRecognizer::create({image, nullptr, group});
    ASSERT_EQ(r->processors().size(), 2u);
    const auto& natives = r->recognizer().settings_.processors_;
    ASSERT_EQ(natives.size(), 2u);
    // Addresses are compared, so the native side must refer to the very implementation the
    // caller's processor wraps and not to a duplicate of it.
    EXPECT_EQ(&natives[0].get(), image->processorImpl());
    EXPECT_EQ(&natives[1].get(), group->processorImpl());
    EXPECT_EQ(r->result()->resultState(), QZVRecognizerResultStateEmpty);

    auto copy = std::dynamic_pointer_cast<QZVFennoraRecognizer>(r->copy());
    ASSERT_TRUE(copy);
    // Comparing vectors of shared pointers compares the pointers, so the copy holds the same
    // processor objects. Its result object is its own, as the checks below show.
    EXPECT_EQ(copy->processors(), r->processors());
    EXPECT_EQ(copy->recognizer().settings_, r->recognizer().settings_);
    EXPECT_NE(copy->result(), r->result());
    EXPECT_EQ(copy->result()->resultState(), QZVRecognizerResultStateEmpty);
    EXPECT_TRUE(copy->requiresBgraFrame());

    // The state is set to Valid only while the snapshot is taken and then put back. A snapshot
    // that still looked at the live native result would read Empty.
    r->recognizer().result_.state_ = RecognizerResultState::Valid;
    auto snapshot = r->result()->copy();
    r->recognizer().result_.state_ = RecognizerResultState::Empty;
    EXPECT_EQ(snapshot->resultState(), QZVRecognizerResultStateValid);
}

// Records the arguments of each call in three parallel vectors: index i in all of them belongs to
// the same frame. The images are held by shared pointer, so they stay alive after the call
// returns.
class CountingDelegate : public QZVFrameGrabberRecognizerDelegate {
public:
    void onFrameAvailable(const std::shared_ptr<QZVImage>& image, bool isFocused, double quality) override {
        images.push_back(image);
        focused.push_back(isFocused);
        qualities.push_back(quality);
    }
    std::vector<std::shared_ptr<QZVImage>> images;
    std::vector<bool> focused;
    std::vector<double> qualities;
};

TEST(FrameGrabberWrapperTest, OrientationMapDefaultsCopiesAndTheDelegate) {
    // Codes 1 to 4 have their own entries, with 3 and 4 both giving Down. Code 0 and values
    // outside the range, here 5 and -1, give Right. The grabber and the success-frame result must
    // agree on the whole table.
    const std::pair<int32_t, plat::ImageOrientation> map[] = {
        {0, plat::ImageOrientation::Right}, {1, plat::ImageOrientation::Up},   {2, plat::ImageOrientation::Left},
        {3, plat::ImageOrientation::Down},  {4, plat::ImageOrientation::Down}, {5, plat::ImageOrientation::Right},
        {-1, plat::ImageOrientation::Right}};
    for (const auto& [code, orientation] : map) {
        EXPECT_EQ(QZVFrameGrabberRecognizer::imageOrientationForScreenOrientation(code), orientation) << code;
        EXPECT_EQ(QZVSuccessFrameGrabberRecognizerResult::imageOrientationForScreenOrientation(code), orientation);
    }

    // This local has to stay the only strong reference to the delegate, or the expiry check
    // further down would fail.
    auto delegate = std::make_shared<CountingDelegate>();
    auto grabber = QZVFrameGrabberRecognizer::create(delegate);
    EXPECT_TRUE(grabber->grabFocusedFrames());
    EXPECT_FALSE(grabber->grabUnfocusedFrames());
    EXPECT_EQ(grabber->delegate(), delegate);
    // Moved off its default of false so that the copy is shown to carry the setting over.
    grabber->setGrabUnfocusedFrames(true);
    auto copy = std::dynamic_pointer_cast<QZVFrameGrabberRecognizer>(grabber->copy());
    ASSERT_TRUE(copy);
    EXPECT_TRUE(copy->grabUnfocusedFrames());
    EXPECT_EQ(copy->delegate(), delegate);

    // The image handed over holds a copy of the frame's pixels.
    cv::Mat frame(6, 9, CV_8UC3, cv::Scalar(5, 6, 7));
    grabber->onFrameAvailable(frame, plat::ImageOrientation::Left, true, 0.75);
    // The source frame is overwritten after the hand-over. Had the image shared its pixels, the
    // last pixel, row 5 and column 8 of the 6 by 9 frame, would now read (0, 0, 0) in place of (5,
    // 6, 7).
    frame.setTo(cv::Scalar(0, 0, 0));
    ASSERT_EQ(delegate->images.size(), 1u);
    auto image = std::dynamic_pointer_cast<QZVCvMatImage>(delegate->images[0]);
    ASSERT_TRUE(image);
    EXPECT_EQ(image->mat().at<cv::Vec3b>(5, 8), cv::Vec3b(5, 6, 7));
    EXPECT_EQ(image->matOrientation(), plat::ImageOrientation::Left);
    EXPECT_TRUE(delegate->focused[0]);
    EXPECT_EQ(delegate->qualities[0], 0.75);

    // The delegate is weak: once released, frames go nowhere.
    std::weak_ptr<CountingDelegate> weak = delegate;
    // Both grabber and its copy still refer to the delegate here, so expiry proves that neither of
    // them owns it.
    delegate.reset();
    EXPECT_TRUE(weak.expired());
    EXPECT_EQ(grabber->delegate(), nullptr);
    grabber->onFrameAvailable(frame, plat::ImageOrientation::Up, true, 1.0);

    grabber->recognizerImpl()->initialize();
    // The in-use guard applies here as well, and the refused call leaves the setting at true.
    EXPECT_THROW(grabber->setGrabFocusedFrames(false), QZVException);
    EXPECT_TRUE(grabber->grabFocusedFrames());
    grabber->recognizerImpl()->terminate();
}

// The grabber wraps another recognizer and passes on that recognizer's answers about frame format,
// orientation, descriptor and id. Its own addition is the frame kept in its result.
TEST(SuccessFrameGrabberWrapperTest, AnswersAsItsSlaveAndKeepsTheFrame) {
    auto slave = QZVBarcodeRecognizer::create();
    auto grabber = QZVSuccessFrameGrabberRecognizer::create(slave);
    EXPECT_EQ(grabber->slaveRecognizer(), slave);
    EXPECT_EQ(grabber->requiresBgraFrame(), slave->requiresBgraFrame());
    EXPECT_EQ(grabber->getOptimalHudOrientation(), slave->getOptimalHudOrientation());
    EXPECT_EQ(grabber->recognizerImpl()->descriptor, slave->recognizerImpl()->descriptor);
    // A second kind of slave shows that the answers follow the wrapped recognizer and are not
    // fixed values that happen to suit the barcode one.
    auto fennora = QZVFennoraRecognizer::create({});
    auto overFennora = QZVSuccessFrameGrabberRecognizer::create(fennora);
    EXPECT_TRUE(overFennora->requiresBgraFrame());
    EXPECT_EQ(overFennora->recognizerImpl()->recognizerId(), fennora->recognizerImpl()->recognizerId());

    // Before a success there is still an image object to call; it simply wraps an empty matrix.
    EXPECT_TRUE(grabber->result()->successFrame()->mat().empty());
    auto& native = grabber->recognizer().result_;
    native.state_ = RecognizerResultState::Valid;
    native.successFrame_ = cv::Mat(3, 5, CV_8UC1, cv::Scalar(9));
    // The native result stores a screen orientation code, not an image orientation. Code 2 becomes
    // Left through the table tested above.
    native.frameOrientation_ = 2;
    auto snapshot = std::dynamic_pointer_cast<QZVSuccessFrameGrabberRecognizerResult>(grabber->result()->copy());
    // Frame and code are replaced after the snapshot. Reading the live result would give an empty
    // image and, for code 1, Up in place of Left.
    native.successFrame_ = cv::Mat();
    native.frameOrientation_ = 1;
    ASSERT_TRUE(snapshot);
    EXPECT_EQ(snapshot->successFrame()->mat().size(), cv::Size(5, 3));
    EXPECT_EQ(snapshot->successFrame()->matOrientation(), plat::ImageOrientation::Left);

    auto copy = std::dynamic_pointer_cast<QZVSuccessFrameGrabberRecognizer>(grabber->copy());
    ASSERT_TRUE(copy);
    // The slave is shared, not cloned, so the original and the copy wrap the same recognizer, in
    // the public field and in the native settings alike.
    EXPECT_EQ(copy->slaveRecognizer(), slave);
    EXPECT_EQ(copy->recognizer().settings_.slave_, slave->recognizerImpl());
}

}  // namespace
