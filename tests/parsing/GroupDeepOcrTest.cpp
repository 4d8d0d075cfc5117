// The parser group's deep-engine reading, driven by a stand-in network that
// answers prepared detections.

#include <gtest/gtest.h>

#include <cstring>
#include <memory>

#include "core/imaging/ImageKernels.h"
#include "core/runtime/Allocator.h"
#include "parsing/GroupDeepNetworks.h"
#include "parsing/ParserGroupProcessor.h"
#include "tests/ocr/deep/PreparedReadings.h"
#include "tests/parsing/GroupFakes.h"

namespace qzx::processor {
namespace {

namespace alloc = qzx::allocator;
using Group = Processors::ParserGroupProcessor;
using ocr::prepared::blockOf;
using ocr::prepared::group;

// Corners are in pixels of the image given to the network. A detection's place in the list is the
// index by which groups refer to it.
struct Detection {
    float x0, y0, x1, y1;
    float score;
    uint16_t code;
};

struct StandInState {
    std::vector<Detection> detections;
    /// Groups per cell; cells beyond the list are empty.
    std::vector<std::vector<ocr::CharGroup>> cells;
    bool loadSucceeds = true;
    int loads = 0;
    float nms = 0.0f;
    float score = 0.0f;
    // Copying a cv::Mat shares its pixels, so seen.data equals image.data when the image was
    // passed on without conversion, inversion or padding.
    cv::Mat seen;
    std::pair<uint32_t, uint32_t> scratchAsked{0, 0};
};

// The network table holds plain functions that cannot capture anything, so they reach the test's
// data through this one object.
StandInState& state() {
    static StandInState s;
    return s;
}

// Turns the prepared lists into blocks: boxes and scores under a common index, and cells as an
// array of pointers to blocks of groups. With the cancel flag raised it returns default
// detections, but has noted the image by then.
ocr::DeepOcrDetections recognize(const cv::Mat& image, const std::atomic<bool>* cancel) {
    StandInState& s = state();
    s.seen = image;
    if (cancel != nullptr && cancel->load()) return {};
    std::vector<ocr::CharBox> boxes;
    std::vector<ocr::CharScore> scores;
    for (const Detection& d : s.detections) {
        boxes.push_back({d.x0, d.y0, d.x1, d.y1});
        scores.push_back({d.score, d.code});
    }
    ocr::DeepOcrDetections out;
    // Blocks are made between beginRun and endRun, and the groups of a cell before the cells
    // block, which stores pointers to them.
    alloc::beginRun();
    out.boxes = blockOf(boxes);
    out.scores = blockOf(scores);
    std::vector<alloc::Block*> cells;
    for (const auto& groups : s.cells) cells.push_back(blockOf(groups));
    // Three more cells point to the shared nullBlock, so a reading with detections also has to
    // cope with cells that hold no groups.
    cells.resize(cells.size() + 3, &alloc::nullBlock);
    out.cells = blockOf(cells);
    alloc::endRun();
    // The count is the total over the cells, not a figure per cell.
    for (const auto& groups : s.cells) out.groupCount = static_cast<uint16_t>(out.groupCount + groups.size());
    return out;
}

// Captureless lambdas convert to function pointers, which allows a constexpr table. The first
// entry counts each attempt to load, failed ones too, and the second answers true from the first
// attempt on.
constexpr ocr::DeepOcrNetwork kStandIn{
    [](const char*, size_t) {
        ++state().loads;
        return state().loadSucceeds;
    },
    [] { return state().loads > 0; },
    [] {},
    recognize,
    [] { return ocr::DeepOcrInputGeometry{}; },
    [](float nms, float score) {
        state().nms = nms;
        state().score = score;
    },
    [](uint32_t rows, uint32_t cols) {
        // The returned size is fixed; tests look at the rows and columns that were asked for.
        state().scratchAsked = {rows, cols};
        return uint32_t{4096};
    },
};

// One group per detection, all in the first cell.
void singles(std::vector<Detection> detections) {
    // The groups have a leader and no members, so a reading made this way shows no variants.
    state().detections = std::move(detections);
    state().cells = {{}};
    for (size_t i = 0; i < state().detections.size(); ++i) state().cells[0].push_back(group(static_cast<uint16_t>(i)));
}

// Chosen characters with line feeds as '|', variants in brackets.
std::string reading(const ocr::OcrResult& result) {
    // A reading opens with a line feed and closes each line with one, so the lines "AB C" and "DE"
    // come out as |AB C|DE|. Cutting codes to char is enough for the ASCII characters used here.
    std::string s;
    for (const auto& b : result.blocks_) {
        for (const auto& l : b.lines_) {
            for (const auto& p : l.chars_) {
                s.push_back(p.char_.value == 10 ? '|' : static_cast<char>(p.char_.value));
                if (!p.variants_.empty()) {
                    s.push_back('[');
                    for (const auto& v : p.variants_) s.push_back(static_cast<char>(v.value));
                    s.push_back(']');
                }
            }
        }
    }
    return s;
}

class GroupDeepOcrTest : public ::testing::Test {
protected:
    void SetUp() override {
        state() = StandInState{};
        installGroupDeepOcrNetwork(ocr::DeepOcrModel::General, &kStandIn);
        installGroupDeepOcrNetwork(ocr::DeepOcrModel::Mrz, &kStandIn);
        options.layouterParameters_ = {layouter::aligner::NoneAlignerParameter{}, layouter::spacer::NoneSpacerParameter{}};
        options.minimalLineHeight_ = 0.0f;
    }
    // The installed networks outlive the fixture, so PaymentCard is cleared as well, although a
    // single test installs it.
    void TearDown() override {
        installGroupDeepOcrNetwork(ocr::DeepOcrModel::General, nullptr);
        installGroupDeepOcrNetwork(ocr::DeepOcrModel::Mrz, nullptr);
        installGroupDeepOcrNetwork(ocr::DeepOcrModel::PaymentCard, nullptr);
    }
    ocr::OcrResult read() { return Group::ocrWithDeepEngine(image, options, delegate); }

    // With 100 rows, a height limit of 0.1 means 10 pixels. Plain white also counts as a light
    // ground, so the image is not inverted before reading.
    cv::Mat image = cv::Mat(100, 200, CV_8UC1, cv::Scalar(255));
    ocr::DeepEngineOptions options;
    RecognizerDelegate delegate;
};

// Height limits are fractions of the image height with both ends included: 0.1 and 0.5 of 100 rows
// keep 10 and 50 pixels and drop 9.5 and 51. A box may touch the right or bottom edge but not
// start at -1, and its centre must lie inside: R spans columns 180 to 220, so its centre is at
// 200, one past the last column.
TEST_F(GroupDeepOcrTest, DetectionsAreFilteredBySizePositionAndWhitelist) {
    options.minimalCharHeight_ = 0.1f;
    options.maximalCharHeight_ = 0.5f;
    singles({
        {10, 20, 20, 60, 0.9f, 'A'},    // kept
        {22, 50, 26, 52, 0.9f, ','},    // two pixels: punctuation may be low
        {28, 50, 32, 52, 0.9f, 'b'},    // two pixels: dropped
        {34, 30, 38, 39.5f, 0.9f, 'c'}, // 9.5 of at least 10: dropped
        {40, 30, 44, 40, 0.9f, 'd'},    // exactly 10: kept
        {46, 10, 56, 61, 0.9f, 'T'},    // 51 of at most 50: dropped
        {58, 10, 68, 60, 0.9f, 'U'},    // exactly 50: kept
        {70, -1, 80, 30, 0.9f, 'V'},    // above the image
        {82, 70, 92, 100, 0.9f, 'W'},   // y1 on the last row's edge: the centre inside
        {190, 20, 200, 60, 0.9f, 'X'},  // x1 on the last column's edge: the centre inside
        {100, 60, 110, 140, 0.9f, 'Q'}, // centre on the row below the image
        {180, 20, 220, 60, 0.9f, 'R'},  // centre on the column right of the image
        {-1, 20, 9, 60, 0.9f, 'Y'},     // left of the image
        {95, 20, 95, 60, 0.9f, 'Z'},    // no width
    });
    EXPECT_EQ(reading(read()), "|A,dUWX|");

    // The whitelist applies on top of the size limits. U passes with 3 just as d does with 255, so
    // the second number does not decide here.
    options.whitelist_ = {{'d', 255}, {'U', 3}};
    EXPECT_EQ(reading(read()), "|dU|");

    // Every detection too tall: nothing.
    options.whitelist_.clear();
    // 0.01 of 100 rows is one pixel. The comma, two pixels high, goes too, so its exception covers
    // the lower limit and not the upper.
    options.maximalCharHeight_ = 0.01f;
    EXPECT_TRUE(read().blocks_.empty());
}

// The limit counts members beside the leader. X is not on the whitelist, so a takes its place and
// b becomes the variant; those two use up the limit of 2, and c is left out although it would
// pass.
TEST_F(GroupDeepOcrTest, AlternativesComeFromTheMembersThatPass) {
    state().detections = {
        {10, 10, 20, 40, 0.8f, 'X'}, {10, 10, 20, 40, 0.7f, 'a'}, {10, 10, 20, 40, 0.6f, 'b'},
        {10, 10, 20, 40, 0.5f, 'c'}, {30, 10, 40, 40, 0.9f, 'K'}, {30, 10, 40, 40, 0.5f, 'k'},
    };
    state().cells = {{group(0, {1, 2, 3}), group(4, {5})}};
    options.whitelist_ = {{'a', 255}, {'b', 255}, {'c', 255}, {'K', 255}, {'k', 255}};
    options.maxCharAlternatives_ = 2;
    EXPECT_EQ(reading(read()), "|a[b]K[k]|");

    // At zero no member is tried, so nothing replaces X and its position disappears, while K
    // stands as an allowed leader.
    options.maxCharAlternatives_ = 0;
    EXPECT_EQ(reading(read()), "|K|");

    // Indices beyond the detections and member counts above eight are read
    // no further than what exists.
    ocr::CharGroup broken = group(99, {1, 77, 2, 3});
    // There are six detections, so 99, 77 and 1000 refer to none. Such an index is skipped and
    // does not end the group: b and c, listed behind 77, still come out.
    broken.memberCount = 200;
    state().cells = {{broken, group(4, {5, 1000})}};
    options.maxCharAlternatives_ = 8;
    EXPECT_EQ(reading(read()), "|a[bc]K[k]|");
}

// Edges are rounded first, halves to the even number, and then subtracted. A's 2.5 and 13.5 become
// 2 and 14, a width of 12 and not 11; B's 11.5 and 30.5 become 12 and 30, a height of 18. The
// bounding box runs from 2 to 31 and from 10 to 30, hence 29 by 20.
TEST_F(GroupDeepOcrTest, CharactersHaveFixedAttributesAndRoundedBoxes) {
    singles({{2.5f, 10.5f, 13.5f, 30.5f, 0.42f, 'A'}, {20.5f, 11.5f, 31.49f, 30.5f, 0.9f, 'B'}});
    const ocr::OcrResult result = read();
    ASSERT_EQ(reading(result), "|AB|");
    const auto& chars = result.blocks_.front().lines_.front().chars_;
    // Element 0 is the opening line feed, so A and B are elements 1 and 2.
    const ocr::OcrChar& a = std::next(chars.begin(), 1)->char_;
    const ocr::OcrChar& b = std::next(chars.begin(), 2)->char_;
    EXPECT_EQ(a.box, (ocr::Box{2, 10, 12, 20}));
    EXPECT_EQ(b.box, (ocr::Box{20, 12, 11, 18}));
    // The loop takes in the line feeds as well. Quality and score stay fixed whatever the network
    // gave, such as 0.42 for A.
    for (const auto& p : chars) {
        EXPECT_EQ(p.char_.quality, 100);
        EXPECT_EQ(p.char_.font, 0);
        EXPECT_EQ(p.char_.height, 10);
        EXPECT_FLOAT_EQ(p.char_.score, 1.0f);
        EXPECT_FALSE(p.char_.isUncertain);
    }
    EXPECT_EQ(chars.back().char_.value, 10);
    EXPECT_EQ(result.boundingBox_, (ocr::Box{2, 10, 29, 20}));
}

// Going over the count limit empties the result instead of shortening it, and a count equal to the
// limit passes. Line feeds are not counted against it: 40 characters pass a limit of 40, and
// charCount then gives 42.
TEST_F(GroupDeepOcrTest, TooManyPositionsAndLowLinesGiveNothing) {
    std::vector<Detection> many;
    // The last box ends at column 160 of 200, so no character is lost to the position check.
    for (int i = 0; i < 40; ++i) many.push_back({4.0f * i + 1, 10, 4.0f * i + 4, 40, 0.9f, 'I'});
    singles(many);
    options.maxCharsExpected_ = 30;
    EXPECT_TRUE(read().blocks_.empty());
    options.maxCharsExpected_ = 40;
    EXPECT_EQ(read().charCount(), 42u);

    // A line lower than a tenth of the image is dropped with its block.
    singles({{10, 10, 20, 19, 0.9f, 'a'}, {22, 10, 30, 19, 0.9f, 'b'}});
    // The line is 9 of 100 rows high: too low for 0.1, kept at 0.09, and too high once the maximum
    // is 0.08.
    options.minimalLineHeight_ = 0.1f;
    EXPECT_TRUE(read().blocks_.empty());
    options.minimalLineHeight_ = 0.09f;
    EXPECT_EQ(reading(read()), "|ab|");
    options.maximalLineHeight_ = 0.08f;
    EXPECT_TRUE(read().blocks_.empty());
}

TEST_F(GroupDeepOcrTest, DefaultLayouterSplitsRowsIntoLinesAndSpacesWideGaps) {
    // Fresh options bring back the default layouter that SetUp had replaced. The 28 pixels between
    // B and C earn a space next to characters 10 wide, the 2 pixels between A and B do not, and
    // the two rows do not overlap.
    options = ocr::DeepEngineOptions{};
    singles({{10, 10, 20, 40, 0.9f, 'A'}, {22, 10, 32, 40, 0.9f, 'B'}, {60, 10, 70, 40, 0.9f, 'C'},
             {10, 60, 20, 90, 0.9f, 'D'}, {22, 60, 32, 90, 0.9f, 'E'}});
    EXPECT_EQ(reading(read()), "|AB C|DE|");
}

TEST_F(GroupDeepOcrTest, TheMrzNetworkReadsTheRegionPaddedWithZeros) {
    // The Mrz network pads to 8k + 1: 100 x 200 is read as 105 x 201, the
    // added rows and column black; characters count while their centre
    // lies inside the region.
    options.model_ = ocr::DeepOcrModel::Mrz;
    // Varied pixels make a shift or a scaling visible, which the plain white image would hide.
    for (int r = 0; r < image.rows; ++r)
        for (int c = 0; c < image.cols; ++c) image.at<uint8_t>(r, c) = static_cast<uint8_t>((r * 7 + c * 3) % 251);
    // B reaches into the padding, but its centre (195.5, 87) is inside and it is kept. C's centre
    // lies on row 100 and D's at column 200.5, both in the padding, so they are dropped.
    singles({{10, 20, 20, 60, 0.9f, 'A'}, {190, 70, 201, 104, 0.9f, 'B'}, {40, 90, 50, 110, 0.9f, 'C'},
             {195, 20, 206, 60, 0.9f, 'D'}});
    // A and B lie a line apart: the zone's layout keeps them apart.
    EXPECT_EQ(reading(read()), "|A|B|");
    // cv::Size takes the width first.
    ASSERT_EQ(state().seen.size(), cv::Size(201, 105));
    EXPECT_EQ(cv::norm(state().seen(cv::Rect(0, 0, 200, 100)), image, cv::NORM_INF), 0.0);
    EXPECT_EQ(cv::countNonZero(state().seen.rowRange(100, 105)), 0);
    EXPECT_EQ(cv::countNonZero(state().seen.col(200)), 0);
}

// The Mrz network's reading is a zone's lines as the zone benchmark takes
// them (ReadingLines.h): laid out, trimmed to the zone's columns and settled
// by its places, whatever the layouter options say; the whitelist and the
// count limit still apply.
TEST_F(GroupDeepOcrTest, TheMrzNetworkReadsTheZonesLines) {
    options.model_ = ocr::DeepOcrModel::Mrz;
    image = cv::Mat(100, 400, CV_8UC1, cv::Scalar(255));
    const char* const lines[] = {"I<UTOD231458907<<<<<<<<<<<<<<<", "O408122F12O4159UTO<<<<<<<<<<<6",
                                 "ERIKSSON<<ANNA<MARIA<<<<<<<<<<"};
    state().detections.clear();
    state().cells = {{}};
    // Returns the index of the new detection for use in a group, so the order of the calls fixes
    // the numbering. Characters are 10 by 20 pixels, on a pitch of 12 across and 30 down.
    auto add = [&](float x, float y, float score, char code) {
        state().detections.push_back({x, y, x + 10, y + 20, score, static_cast<uint16_t>(code)});
        return static_cast<uint16_t>(state().detections.size() - 1);
    };
    for (int l = 0; l < 3; ++l) {
        for (int i = 0; i < 30; ++i) {
            const float x = 10.0f + 12.0f * float(i), y = 10.0f + 30.0f * float(l);
            const uint16_t leader = add(x, y, 0.9f, lines[l][i]);
            if (l == 1 && i == 0) {
                // The birth year's first digit read O; 7 and Q among the members.
                const uint16_t seven = add(x, y, 0.2f, '7'), q = add(x, y, 0.5f, 'Q');
                state().cells[0].push_back(group(leader, {q, seven}));
            } else {
                state().cells[0].push_back(group(leader));
            }
        }
    }
    // A mark read right of the zone, two pitches past its last column.
    state().cells[0].push_back(group(add(10.0f + 12.0f * 31.0f, 70.0f, 0.9f, 'K')));
    // A speck lower than 0.6 of the characters.
    state().detections.push_back({200.0f, 33.0f, 204.0f, 38.0f, 0.9f, '.'});
    state().cells[0].push_back(group(static_cast<uint16_t>(state().detections.size() - 1)));
    options.maxCharAlternatives_ = 1;

    const ocr::OcrResult result = read();
    EXPECT_EQ(reading(result),
              "|I<UTOD231458907<<<<<<<<<<<<<<<|7[Q]408122F1204159UTO<<<<<<<<<<<6|ERIKSSON<<ANNA<MARIA<<<<<<<<<<|");
    // The place that took a member has the member's score; the look-alike
    // keeps the leader's.
    const auto& second = std::next(result.blocks_.front().lines_.begin())->chars_;
    // The opening line feed belongs to the first line, so front() is the settled 7 and element 10
    // is place 10. Quality here is the score in percent, 0.2 giving 20 and 0.9 giving 90, unlike
    // the fixed 100 of the General reading.
    EXPECT_EQ(second.front().char_.quality, 20);
    EXPECT_EQ(second.front().char_.box, (ocr::Box{10, 40, 10, 20}));
    EXPECT_EQ(std::next(second.begin(), 10)->char_.quality, 90);

    // Characters outside the whitelist vanish without leaving gaps, so the lines come out with
    // different lengths.
    options.whitelist_ = {{'I', 255}, {'<', 255}};
    EXPECT_EQ(reading(read()), "|I<<<<<<<<<<<<<<<<|<<<<<<<<<<<|I<<<I<<<<<<<<<<|");
    options.whitelist_.clear();
    options.maxCharsExpected_ = 89;
    EXPECT_TRUE(read().blocks_.empty());
    // A limit of 90 is enough although the mark and the speck were detected too, so the trimmed
    // zone is what counts. The 94 are 90 characters, the opening line feed and one after each of
    // the three lines.
    options.maxCharsExpected_ = 90;
    EXPECT_EQ(read().charCount(), 94u);
}

TEST_F(GroupDeepOcrTest, TheNetworkReadsAGrayImageWithTheOptionsThresholds) {
    singles({{10, 10, 20, 40, 0.9f, 'A'}});
    options.deepOcrPostprocessorNmsThreshold_ = 0.25f;
    options.deepOcrPostprocessorScoreThreshold_ = 0.5f;
    read();
    EXPECT_FLOAT_EQ(state().nms, 0.25f);
    EXPECT_FLOAT_EQ(state().score, 0.5f);
    // A gray image on a light ground goes to the network without a copy.
    EXPECT_EQ(state().seen.data, image.data);

    cv::Mat colour(100, 200, CV_8UC3);
    cv::randu(colour, 0, 255);
    image = colour;
    cv::Mat weighted;
    cv::Mat saturated;
    mv::convertToGray(colour, weighted, 28);
    mv::convertToGrayWithSaturation(colour, saturated);
    // If both conversions gave the same pixels, the loop below could not tell which of them was
    // used.
    ASSERT_GT(cv::norm(weighted, saturated, cv::NORM_INF), 0.0);
    for (bool dropout : {false, true}) {
        options.colorDropoutEnabled_ = dropout;
        read();
        ASSERT_EQ(state().seen.type(), CV_8UC1);
        EXPECT_EQ(cv::norm(state().seen, dropout ? saturated : weighted, cv::NORM_INF), 0.0) << dropout;
    }

    // The detection of A is still prepared, so the empty result is due to the cancel flag.
    delegate.cancel_ = true;
    EXPECT_TRUE(read().blocks_.empty());
}

TEST_F(GroupDeepOcrTest, LightPrintOnADarkGroundIsTurnedDarkExceptForCards) {
    // A dark ground of 40 with a light stroke of 210 over a fifth of it.
    image = cv::Mat(100, 200, CV_8UC1, cv::Scalar(40));
    image.rowRange(40, 60).setTo(210);
    cv::Mat inverted;
    cv::bitwise_not(image, inverted);
    installGroupDeepOcrNetwork(ocr::DeepOcrModel::PaymentCard, &kStandIn);
    // The Mrz model pads its input, so the comparison covers just the area of the original image;
    // the size checks in the loop keep that area inside seen.
    const cv::Rect region(0, 0, image.cols, image.rows);
    for (ocr::DeepOcrModel model : {ocr::DeepOcrModel::General, ocr::DeepOcrModel::Mrz, ocr::DeepOcrModel::PaymentCard}) {
        options.model_ = model;
        read();
        ASSERT_GE(state().seen.rows, image.rows);
        ASSERT_GE(state().seen.cols, image.cols);
        const cv::Mat& expected = model == ocr::DeepOcrModel::PaymentCard ? image : inverted;
        EXPECT_EQ(cv::norm(state().seen(region), expected, cv::NORM_INF), 0.0) << int(model);
    }

    // The same stroke dark on a light ground reaches the network as it is.
    options.model_ = ocr::DeepOcrModel::General;
    image = inverted;
    read();
    // The same pixel address means the image was neither inverted nor copied.
    EXPECT_EQ(state().seen.data, image.data);
}

TEST_F(GroupDeepOcrTest, GroupSetsUpItsNetworkOnceAndStaysEmptyWhenItCannot) {
    std::vector<parser::ParserGroupSetupError> seen;
    // The observer refers to the local vector seen, so it is taken out again at the end of the
    // test, before seen is destroyed.
    parser::setParserGroupSetupObserver([&](parser::ParserGroupSetupError e) { seen.push_back(e); });
    singles({{10, 10, 20, 40, 0.9f, 'A'}, {22, 10, 32, 40, 0.9f, 'B'}});

    fakes::ScriptedParserEntity general;
    general.settings_.engineOptions = parser::ParserEngineOptions(ocr::DeepEngineOptions{});
    fakes::ScriptedParserEntity mrz;
    ocr::DeepEngineOptions mrzOptions;
    mrzOptions.model_ = ocr::DeepOcrModel::Mrz;
    mrz.settings_.engineOptions = parser::ParserEngineOptions(mrzOptions);

    RecognitionContext context;
    fakes::RecordingDelegate recording;
    context.setDelegate(&recording);
    ProcessorInput input;
    input.recognitionContext = &context;

    ParserGroupProcessorEntity group;
    // The group holds references to its parsers, so they are declared ahead of it and must outlive
    // it.
    group.settings_.parsers_ = {general};
    group.initialize();
    // The repeated call must not load the network again, which the count of 1 checks.
    group.initialize();
    EXPECT_EQ(state().loads, 1);
    EXPECT_EQ(state().scratchAsked, (std::pair<uint32_t, uint32_t>{1080, 1920}));
    group.process(input, image, Quadrangle(), Quadrangle::fromSize(200, 100));
    EXPECT_EQ(group.state(), ParserResultState::Valid);
    ASSERT_EQ(recording.reported.size(), 1u);
    EXPECT_EQ(recording.reported[0].text, "\nAB\n\n");
    group.terminate();
    EXPECT_TRUE(seen.empty());

    ParserGroupProcessorEntity mrzGroup;
    mrzGroup.settings_.parsers_ = {mrz};
    mrzGroup.initialize();
    // The Mrz model asks for 400 rows by 1080 columns of scratch, where the General one above
    // asked for 1080 by 1920.
    EXPECT_EQ(state().scratchAsked, (std::pair<uint32_t, uint32_t>{400, 1080}));
    mrzGroup.terminate();

    struct Case {
        std::vector<std::reference_wrapper<parser::Parser>> parsers;
        bool loads;
        parser::ParserGroupSetupError error;
    };
    // The first case fails for mixing two models although loading would succeed; the second has a
    // single model whose load fails. Either way one error is observed, process returns false and
    // the state stays Empty.
    const Case cases[] = {
        {{general, mrz}, true, parser::ParserGroupSetupError::MixedDeepModels},
        {{general}, false, parser::ParserGroupSetupError::ModelLoadFailed},
    };
    for (const Case& c : cases) {
        seen.clear();
        state().loadSucceeds = c.loads;
        ParserGroupProcessorEntity failing;
        failing.settings_.parsers_ = c.parsers;
        failing.initialize();
        EXPECT_EQ(seen, std::vector<parser::ParserGroupSetupError>{c.error});
        EXPECT_FALSE(failing.process(input, image, Quadrangle(), Quadrangle()));
        EXPECT_EQ(failing.state(), ParserResultState::Empty);
        failing.terminate();
    }
    // Still the one report from the first group, so the failing groups passed nothing on.
    EXPECT_EQ(recording.reported.size(), 1u);
    parser::setParserGroupSetupObserver({});
}

}  // namespace
}  // namespace qzx::processor
