#include <gtest/gtest.h>
#include <opencv2/imgproc.hpp>

#include "ocr/tarvic/engine/RuleEraser.h"
#include "tests/ocr/tarvic/engine/TextPages.h"

namespace {

using ocr::RuleEraser;

struct Erased {
    bool painted = false;
    cv::Mat page;
};

Erased erase(const cv::Mat& page) {
    Erased out{false, page.clone()};
    const cv::Mat mask(page.size(), CV_8UC1, cv::Scalar(255));
    ocr::TextDetector::Edges edges;
    out.painted = RuleEraser::erase(out.page, mask, edges);
    // The edges left are those of the page as painted.
    ocr::TextDetector::Edges again;
    if (ocr::TextDetector::computeEdges(out.page, mask, again)) {
        EXPECT_EQ(cv::countNonZero(edges.edges != again.edges), 0);
        EXPECT_EQ(edges.threshold, again.threshold);
    } else {
        EXPECT_TRUE(edges.edges.empty());
    }
    return out;
}

TEST(RuleEraser, ABoxCloseAroundTextGoesAndTheLettersStay) {
    // A box drawn 4 pixels from the letters, on white paper and on grey
    // paper under grey ink: its top and bottom take the paper's level, the
    // letters away from them keep theirs. (Its sides, shorter than the least
    // length of a rule, stay.)
    struct Case {
        int paper, ink, width;
    };
    for (const Case& c : {Case{255, 0, 1}, Case{255, 0, 3}, Case{180, 60, 2}}) {
        cv::Mat page(90, 420, CV_8UC1, cv::Scalar(c.paper));
        textpages::drawText(page, "Amount due 1,250.00", {40, 55}, 28, c.ink);
        const cv::Mat letters = page < (c.paper + c.ink) / 2;
        const cv::Rect ink = cv::boundingRect(letters);
        const int m = 4, w = c.width, left = ink.x - m - w, right = ink.x + ink.width + m + w;
        const cv::Rect top(left, ink.y - m - w, right - left, w), bottom(left, ink.y + ink.height + m, right - left, w);
        cv::Mat rules(page.size(), CV_8UC1, cv::Scalar(0));
        rules(top).setTo(255);
        rules(bottom).setTo(255);
        rules(cv::Rect(left, top.y, w, bottom.y + w - top.y)).setTo(255);
        rules(cv::Rect(right - w, top.y, w, bottom.y + w - top.y)).setTo(255);
        page.setTo(c.ink, rules);
        const Erased e = erase(page);
        ASSERT_TRUE(e.painted) << w;
        cv::Mat across(page.size(), CV_8UC1, cv::Scalar(0));
        across(top).setTo(255);
        across(bottom).setTo(255);
        cv::Mat diff;
        cv::absdiff(e.page, cv::Scalar(c.paper), diff);
        EXPECT_EQ(cv::countNonZero((diff > 10) & across), 0) << w;
        cv::Mat nearRules;
        cv::dilate(rules, nearRules, cv::Mat(), cv::Point(-1, -1), 2);
        EXPECT_EQ(cv::countNonZero((e.page != page) & letters & ~nearRules), 0) << w;
    }
}

TEST(RuleEraser, RulesFromFortyPixelsUpToSevenThick) {
    // A bar 2 pixels high makes edge segments of the least length (40) once
    // it is 43 long; shorter, like the bar of a letter, it stays.
    for (const auto& [length, painted] : {std::pair{42, false}, std::pair{43, true}}) {
        cv::Mat page(120, 400, CV_8UC1, cv::Scalar(255));
        page(cv::Rect(40, 60, length, 2)).setTo(0);
        const Erased e = erase(page);
        EXPECT_EQ(e.painted, painted) << length;
        EXPECT_EQ(cv::countNonZero(e.page < 128), painted ? 0 : length * 2) << length;
    }
    // A rule up to 7 pixels thick takes the paper's level from the median of
    // the 15 x 15 window around; from 8 pixels the window's median is the
    // rule's own ink, and a dark band stays dark (it may carry light text).
    for (const auto& [thickness, gone] : {std::pair{7, true}, std::pair{8, false}}) {
        cv::Mat page(120, 400, CV_8UC1, cv::Scalar(230));
        page(cv::Rect(40, 60, 300, thickness)).setTo(30);
        const Erased e = erase(page);
        EXPECT_TRUE(e.painted) << thickness;
        EXPECT_EQ(cv::countNonZero(e.page < 130) == 0, gone) << thickness;
    }
}

TEST(RuleEraser, ARuleIsLongForTheThicknessOfItsInk) {
    // Its band (the bar and its edges' reach, 3 pixels beyond each end) at
    // least 24 times as long as the ink near it is thick: a bar 3 thick from
    // 55 pixels, one 5 thick from 104, along a row or a column.
    struct Case {
        int thickness, length;
        bool painted;
    };
    for (const bool vertical : {false, true}) {
        for (const Case& c : {Case{3, 54, false}, Case{3, 55, true}, Case{5, 103, false}, Case{5, 104, true}}) {
            cv::Mat page(240, 400, CV_8UC1, cv::Scalar(255));
            page(vertical ? cv::Rect(60, 20, c.thickness, c.length) : cv::Rect(40, 60, c.length, c.thickness)).setTo(0);
            EXPECT_EQ(erase(page).painted, c.painted) << vertical << " " << c.thickness << " " << c.length;
        }
    }
    // The stems of letters set large are as long as short rules but thick
    // for their length: a line of serif text 90 pixels high is left as it is.
    cv::Mat page(160, 900, CV_8UC1, cv::Scalar(255));
    textpages::drawText(page, "Whole milk 1kg", {20, 120}, 90, 0, textpages::kSerif);
    ASSERT_TRUE(RuleEraser::mayHoldRules(page));
    const Erased e = erase(page);
    EXPECT_FALSE(e.painted);
    EXPECT_EQ(cv::countNonZero(e.page != page), 0);
}

TEST(RuleEraser, OnlyAPageWithARunOfInkFortyLongMayHoldRules) {
    // A run of ink along a row or a column, dark on light paper or light on
    // a dark ground, beside a line of text whose strokes are shorter.
    struct Case {
        bool light, vertical;
        int length;
        bool may;
    };
    for (const Case& c : {Case{false, false, 39, false}, Case{false, false, 40, true}, Case{false, true, 39, false},
                          Case{false, true, 40, true}, Case{true, false, 39, false}, Case{true, true, 40, true}}) {
        const int paper = c.light ? 30 : 230, ink = c.light ? 220 : 20;
        cv::Mat page(120, 400, CV_8UC1, cv::Scalar(paper));
        textpages::drawText(page, "Quantity 12", {20, 40}, 16, ink);
        page(c.vertical ? cv::Rect(300, 60, 2, c.length) : cv::Rect(200, 90, c.length, 2)).setTo(ink);
        EXPECT_EQ(RuleEraser::mayHoldRules(page), c.may) << c.light << c.vertical << c.length;
    }
}

TEST(RuleEraser, APageWithoutRulesIsLeftAlone) {
    const cv::Mat page = textpages::textPage({640, 200}, 24);
    const Erased e = erase(page);
    EXPECT_FALSE(e.painted);
    EXPECT_EQ(cv::countNonZero(e.page != page), 0);
    // Neither is a page of another type or with a mask of another size.
    ocr::TextDetector::Edges edges;
    cv::Mat colour(40, 40, CV_8UC3, cv::Scalar(255, 255, 255));
    EXPECT_FALSE(RuleEraser::erase(colour, cv::Mat(40, 40, CV_8UC1, cv::Scalar(255)), edges));
    cv::Mat gray(40, 40, CV_8UC1, cv::Scalar(255));
    EXPECT_FALSE(RuleEraser::erase(gray, cv::Mat(20, 40, CV_8UC1, cv::Scalar(255)), edges));
    EXPECT_TRUE(edges.edges.empty());
}

}  // namespace
