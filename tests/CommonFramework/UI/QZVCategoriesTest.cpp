/*
 * Checks the small helpers behind the screens: colours from hex numbers, indexed timing curves,
 * font weights, image turning, bundle pictures and view animations. The pure functions are called
 * directly and compared with fixed numbers. Tests that need the application object, a device
 * profile or a controlled clock build on ScreenTest, and the size and format limits are tried with
 * files written to a temporary folder. Animation tests step the clock with advance() and read the
 * presentation layer, which holds the values in flight.
 */
#include <filesystem>
#include <fstream>
#include <unistd.h>

#include <opencv2/core.hpp>
#include <opencv2/imgcodecs.hpp>

#include "CommonFramework/UI/Categories/QZVColorCustom.h"
#include "CommonFramework/UI/Categories/QZVFontThickness.h"
#include "CommonFramework/UI/Categories/QZVImageUtils.h"
#include "CommonFramework/UI/Categories/QZVTimingFunction.h"
#include "CommonFramework/UI/Categories/QZVViewAnimations.h"
#include "UITestSupport.h"
#include "platform/device/Device.h"
#include "platform/foundation/Bundle.h"

namespace {

// The number is read as 0xRRGGBB: FF is 255 and gives 1.0, 80 is 128 and gives about 0.502, 00
// gives 0. Alpha is 1 unless it is passed separately.
TEST(ColorCustomTest, HexValuesAndNamedColours) {
    const plat::Color orange = QZVColorCustom::qzx_colorWithHex(0xFF8000);
    EXPECT_DOUBLE_EQ(orange.red, 1.0);
    EXPECT_DOUBLE_EQ(orange.green, 128 * 0.00392156862745098);
    EXPECT_DOUBLE_EQ(orange.blue, 0.0);
    EXPECT_DOUBLE_EQ(orange.alpha, 1.0);
    EXPECT_EQ(QZVColorCustom::qzx_colorWithHex(0x1FF8000), orange);  // bits above 23 ignored
    const plat::Color withAlpha = QZVColorCustom::qzx_colorWithHex(0x0000FF, 0.25);
    EXPECT_DOUBLE_EQ(withAlpha.blue, 1.0);
    EXPECT_DOUBLE_EQ(withAlpha.alpha, 0.25);
    // The f suffixes matter: components are doubles compared exactly, and 0.282f widened to double
    // is not the same number as 0.282.
    EXPECT_EQ(QZVColorCustom::qzxBlueColor(), (plat::Color{0.282f, 0.698f, 0.91f, 1.0f}));
    EXPECT_EQ(QZVColorCustom::qzxBlurColor(), (plat::Color{0, 0, 0, 0.2f}));
    EXPECT_EQ(QZVColorCustom::qzxLivenessFailureColor(), (plat::Color{1, 0.176f, 0.333f, 1}));
}

// An index outside the table gives an empty result instead of a default curve: 29 still has a
// curve, 30 and -1 have none. The four numbers are the two control points of a cubic Bezier curve,
// x before y.
TEST(TimingFunctionTest, IndexedCurves) {
    EXPECT_FALSE(QZVTimingFunction::qzx_customTimingFunctionFor(30));
    EXPECT_FALSE(QZVTimingFunction::qzx_customTimingFunctionFor(-1));
    EXPECT_EQ(*QZVTimingFunction::qzx_customTimingFunctionFor(5), QZVTimingFunction::qzx_easeInOutCubic());
    // Control points lying on the two ends make a straight line, so progress equals time.
    EXPECT_EQ(*QZVTimingFunction::qzx_customTimingFunctionFor(1), (QZVTimingFunction{0, 0, 1, 1}));
    EXPECT_EQ(*QZVTimingFunction::qzx_customTimingFunctionFor(22), (QZVTimingFunction{0.12f, 0.51f, -0.4f, 1.0f}));
    // The y values go below 0 and above 1 on purpose of the curve: it first moves backwards and
    // later passes its target. Clamping them to 0..1 would lose that.
    EXPECT_EQ(*QZVTimingFunction::qzx_customTimingFunctionFor(29), (QZVTimingFunction{0.77f, -0.63f, 0.23f, 1.37f}));
    EXPECT_EQ(QZVTimingFunction::qzx_easeOutExpo(), (QZVTimingFunction{0.19f, 1.0f, 0.22f, 1.0f}));
    // The mapped curve is the cubic one: ease-out-expo is far along at a quarter of the time.
    EXPECT_GT(QZVTimingFunction::qzx_easeOutExpo().curve().progress(0.25), 0.8);
}

// Thickness 0 and 6, just outside 1 to 5, both fall back to the regular weight 400. The size is
// passed through unrounded, as 12.5 shows.
TEST(FontThicknessTest, WeightsByThickness) {
    EXPECT_EQ(QZVFontThickness::systemFontOfSize(17, 0).weight, 400);
    EXPECT_EQ(QZVFontThickness::systemFontOfSize(17, 6).weight, 400);
    EXPECT_EQ(QZVFontThickness::systemFontOfSize(17, 1).weight, 200);
    EXPECT_EQ(QZVFontThickness::systemFontOfSize(17, 4).weight, 500);
    EXPECT_EQ(QZVFontThickness::systemFontOfSize(12.5, 5).weight, 700);
    EXPECT_DOUBLE_EQ(QZVFontThickness::systemFontOfSize(12.5, 5).size, 12.5);
}

TEST(ImageUtilsTest, FixingAnImageTurnedRight) {
    // Stored 200 wide and 300 high, shown turned a quarter clockwise: 300 by 200.
    cv::Mat stored(300, 200, CV_8UC1, cv::Scalar(0));
    // Pixels are addressed as row, column. For a stored height of 300, a clockwise quarter turn
    // sends (r, c) to (c, 299 - r), so (0, 0) lands on (0, 299) and (299, 0) on (0, 0). The two
    // marks differ in value, so a turn the wrong way or a mirrored result fails.
    stored.at<uint8_t>(0, 0) = 255;      // stored top-left
    stored.at<uint8_t>(299, 0) = 128;    // stored bottom-left
    const plat::ImageRef turned = plat::Image::create(stored, 1.0, plat::ImageOrientation::Right);
    const plat::ImageRef upright = QZVImageUtils::fixOrientationOfImage(turned);
    ASSERT_TRUE(upright);
    EXPECT_EQ(upright->imageOrientation(), plat::ImageOrientation::Up);
    EXPECT_EQ(upright->pixels().cols, 300);
    EXPECT_EQ(upright->pixels().rows, 200);
    // A quarter turn clockwise: the stored top-left ends top-right, bottom-left top-left.
    EXPECT_EQ(upright->pixels().at<uint8_t>(0, 299), 255);
    EXPECT_EQ(upright->pixels().at<uint8_t>(0, 0), 128);

    const plat::ImageRef up = plat::Image::create(stored);
    // An image that is already upright comes back as the same object, with no redraw.
    EXPECT_EQ(QZVImageUtils::fixOrientationOfImage(up), up);

    // A point size below the pixel size (scale 2) is drawn at scale 1 into its points.
    const plat::ImageRef sharp = plat::Image::create(stored, 2.0, plat::ImageOrientation::Down);
    // 200 by 300 pixels at scale 2 are 100 by 150 points. A half turn keeps width and height, and
    // at scale 1 each point becomes one pixel, which gives 100 by 150 pixels.
    const plat::ImageRef redrawn = QZVImageUtils::fixOrientationOfImage(sharp);
    EXPECT_EQ(redrawn->pixels().cols, 100);
    EXPECT_EQ(redrawn->pixels().rows, 150);
    EXPECT_DOUBLE_EQ(redrawn->scale(), 1.0);
}

class BundleImageTest : public ScreenTest {
protected:
    void TearDown() override {
        // The device profile is process-wide, so it is put back here or later tests would see the
        // changed screen scale.
        plat::Device::resetProfile();
        ScreenTest::TearDown();
    }
};

TEST_F(BundleImageTest, ScreenImagesLoadAtTheScreenScale) {
    plat::DeviceProfile profile = plat::Device::hostProfile();
    profile.screen.scale = 3;
    plat::Device::setProfile(profile);
    for (const char* name : {"Close", "ic_flash_on", "ic_flash_off", "scan-corner-ul", "scan-corner-ur",
                             "scan-corner-ll", "scan-corner-lr", "icon-help", "icon-ok-big", "icon-ok-big-selected",
                             "icon-skip", "icon-skip-selected", "arrow", "arrow_pressed", "No Camera-100"}) {
        const plat::ImageRef image = QZVImageUtils::qzx_pngImageInFrameworkBundleNamed(name);
        ASSERT_TRUE(image) << name;
        EXPECT_DOUBLE_EQ(image->scale(), 3.0) << name;
        EXPECT_TRUE(image->hasAlpha()) << name;
    }
    const plat::ImageRef camera = QZVImageUtils::qzx_pngImageInFrameworkBundleNamed("No Camera-100");
    // Size is in points: at scale 3 a width of 100 means 300 pixels.
    EXPECT_DOUBLE_EQ(camera->size().width, 100);
    profile.screen.scale = 1;
    plat::Device::setProfile(profile);
    // The same name loaded at scale 3 above, so the screen scale is read at the lookup and not
    // kept from an earlier one.
    EXPECT_DOUBLE_EQ(QZVImageUtils::qzx_pngImageInFrameworkBundleNamed("Close")->scale(), 1.0);

    EXPECT_FALSE(QZVImageUtils::qzx_pngImageInFrameworkBundleNamed("no-such-image"));
    // A name that carries a path is refused, even one that leads back into a folder called
    // resources.
    EXPECT_FALSE(QZVImageUtils::qzx_pngImageInFrameworkBundleNamed("../resources/Close"));
    EXPECT_FALSE(QZVImageUtils::qzx_imageNamed("en", "strings", app->resourcesBundle()));  // not a picture
    EXPECT_FALSE(QZVImageUtils::qzx_imageNamed("Close", "png", nullptr));
}

TEST(BundlePictureTest, PicturesAreDecodedOnlyAsPngsOfAUsableSize) {
    namespace fs = std::filesystem;
    // The process id keeps test processes that run side by side out of each other's folder.
    const fs::path folder = fs::temp_directory_path() / ("bundle_pictures_" + std::to_string(::getpid()));
    fs::create_directories(folder);
    const auto write = [&](const std::string& name, const cv::Mat& image) {
        std::vector<uchar> png;
        // ASSERT inside a lambda leaves only the lambda, so after a failed encoding the test
        // carries on without that file.
        ASSERT_TRUE(cv::imencode(".png", image, png));
        std::ofstream(folder / name, std::ios::binary).write(reinterpret_cast<const char*>(png.data()), png.size());
    };
    write("largest.png", cv::Mat::zeros(8192, 8192, CV_8UC1));
    // One row more than the largest accepted picture. The pair fixes the bound at 8192 by 8192,
    // but does not tell a limit on the side from a limit on the area.
    write("too-large.png", cv::Mat::zeros(8193, 8192, CV_8UC1));
    // The name ends in .png but the bytes begin with a GIF signature, so the content decides and
    // not the extension.
    std::ofstream(folder / "not-png.png", std::ios::binary) << "GIF89a this is no PNG";
    const plat::BundleRef bundle = plat::Bundle::bundleWithPath(folder.string());
    ASSERT_TRUE(bundle);
    const plat::ImageRef largest = QZVImageUtils::qzx_imageNamed("largest", "png", bundle);
    ASSERT_TRUE(largest);
    EXPECT_EQ(largest->pixels().rows, 8192);
    EXPECT_FALSE(QZVImageUtils::qzx_imageNamed("too-large", "png", bundle));
    EXPECT_FALSE(QZVImageUtils::qzx_imageNamed("not-png", "png", bundle));
    // Files up to 64 MiB are read (a small PNG, then bytes its decoder never
    // reaches); one byte more is refused unread.
    write("at-bound.png", cv::Mat(4, 4, CV_8UC1, cv::Scalar(9)));
    // Copied before either file is resized, so both start as the same valid PNG and differ only in
    // length: 67,108,864 bytes against one more. Growing a file with resize_file fills the new
    // part with zeros.
    fs::copy_file(folder / "at-bound.png", folder / "over-bound.png");
    fs::resize_file(folder / "at-bound.png", std::uintmax_t(64) << 20);
    fs::resize_file(folder / "over-bound.png", (std::uintmax_t(64) << 20) + 1);
    const plat::ImageRef atBound = QZVImageUtils::qzx_imageNamed("at-bound", "png", bundle);
    ASSERT_TRUE(atBound);
    // The last pixel has its value, so the padded file was decoded to the end of its picture.
    EXPECT_EQ(atBound->pixels().at<uint8_t>(3, 3), 9);
    EXPECT_FALSE(QZVImageUtils::qzx_imageNamed("over-bound", "png", bundle));
    fs::remove_all(folder);
}

}  // namespace

namespace {

class ViewAnimationsTest : public ScreenTest {};

// Three animations share one clock that only advance() moves, so the values read halfway are exact
// and not a matter of timing.
TEST_F(ViewAnimationsTest, RippleBlinkAndIndexedCurveBlocks) {
    auto view = plat::View::create({0, 0, 80, 40});
    QZVViewAnimations::addRippleEffectToView(*view, plat::AffineTransform::scaling(2, 2), 0.5, 1,
                                             plat::Color::white());
    ASSERT_EQ(view->layer()->sublayers().size(), 1u);
    const plat::LayerRef ripple = view->layer()->sublayers().back();
    EXPECT_DOUBLE_EQ(ripple->presentation().opacity, 1.0);
    advance(0.25);
    EXPECT_GT(ripple->presentation().transform.a, 1.0);
    // 0.25 + 0.3 = 0.55 s, past the ripple's 0.5 s. The finished ripple keeps its layer in the
    // view, at opacity 0.
    advance(0.3);
    EXPECT_DOUBLE_EQ(ripple->presentation().opacity, 0.0);  // stays, invisible
    EXPECT_EQ(view->layer()->sublayers().size(), 1u);

    QZVViewAnimations::addBlinkingEffect(*view, 0.5);
    advance(0.25);
    EXPECT_NEAR(view->layer()->presentation().opacity, 0.5, 1e-6);
    advance(3600.0);  // an hour later it still blinks
    // Animations that end would be gone after an hour, so this shows that the blinking repeats
    // without a limit.
    EXPECT_TRUE(view->layer()->isAnimating(plat::LayerProperty::Opacity));

    // Index 1 is linear: half the time, half the way.
    auto moved = plat::View::create({0, 0, 10, 10});
    bool done = false;
    // A 10 by 10 view at the origin has its centre at x = 5, so halfway to 105 is 55. The second
    // advance brings the total to 1.1 s, past the 1 s duration, which is when the completion runs.
    QZVViewAnimations::animateWithDuration(1.0, 1, [&] { moved->setCenter({105, 5}); }, [&](bool) { done = true; });
    advance(0.5);
    EXPECT_NEAR(moved->layer()->presentation().position.x, 55, 1e-6);
    advance(0.6);
    EXPECT_TRUE(done);
}

}  // namespace
