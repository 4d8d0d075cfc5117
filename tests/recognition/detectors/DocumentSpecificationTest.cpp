/*
 * Pins the values a document specification starts with, by preset, by default and by explicit
 * ratio and height, and the way it is copied. The object carries its own reference count for
 * intrusive pointers, so copying and assignment have to treat that count apart from the other
 * fields.
 */
#include "recognition/detectors/DocumentSpecification.h"

#include <boost/intrusive_ptr.hpp>
#include <gtest/gtest.h>

namespace scanner {
namespace {

using Scale = std::pair<double, double>;

// The dewarp height is near 250 pixels per inch but cannot be computed from the physical height:
// 2.12 x 250 = 530 fits, while 3.37 x 250 = 842.5 stands against 840. The two vertical card
// presets hold the reciprocal ratio of their horizontal ones and swap the 0.6 and 0.4 of the
// scales.
TEST(DocumentSpecificationTest, PresetTable) {
    const struct {
        int preset;
        const char* name;
        float height;
        double ratio;
        std::uint16_t dewarpHeight;
        Scale landscape, portrait;
    } rows[] = {
        {0, "IDCard", 2.12f, 1.585772508336421, 530, {1.0, 0.6}, {1.0, 0.4}},
        {1, "ID2Card", 2.91f, 1.4189189189189189, 728, {1.0, 0.6}, {1.0, 0.4}},
        {2, "IDCardVertical", 3.37f, 0.630607476635514, 840, {1.0, 0.4}, {1.0, 0.6}},
        {3, "ID2CardVertical", 4.134f, 0.7047619047619048, 1030, {1.0, 0.4}, {1.0, 0.6}},
        {4, "Cheque", 3.67f, 2.3041474654377883, 918, {1.0, 0.6}, {1.0, 0.6}},
        {5, "A4Portrait", 11.69f, 0.7070707070707071, 2920, {1.0, 0.6}, {1.0, 0.6}},
        {6, "A4Landscape", 8.27f, 1.4142857142857144, 2068, {1.0, 0.6}, {1.0, 0.6}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        const DocumentSpecification s = DocumentSpecification::createFromPreset(row.preset);
        EXPECT_EQ(s.physicalHeightInInches_, row.height);
        EXPECT_DOUBLE_EQ(s.aspectRatio_, row.ratio);
        EXPECT_EQ(s.scanningMode_, 2);
        EXPECT_EQ(s.landscapeScale_, row.landscape);
        EXPECT_EQ(s.portraitScale_, row.portrait);
        EXPECT_EQ(s.maxAngle_, 25.0);
        EXPECT_EQ(s.xRange_, Scale(-1.0, 1.0));
        EXPECT_EQ(s.yRange_, Scale(-1.0, 1.0));
        EXPECT_EQ(s.referenceCount(), 0u);
        ASSERT_EQ(s.decodingInfos_.size(), 1u);
        EXPECT_EQ(s.decodingInfos_[0].name, row.name);
        EXPECT_EQ(s.decodingInfos_[0].dewarpHeight, row.dewarpHeight);
        EXPECT_EQ(s.decodingInfos_[0].location, (std::array<float, 4>{0, 0, 1, 1}));
    }
}

TEST(DocumentSpecificationTest, DefaultsAndUnknownPresets) {
    const DocumentSpecification d;
    EXPECT_TRUE(d.decodingInfos_.empty());
    EXPECT_EQ(d.physicalHeightInInches_, -1.0f);
    EXPECT_EQ(d.aspectRatio_, 0.0);
    EXPECT_FALSE(d.hasAspectRatio());
    EXPECT_EQ(d.scanningMode_, 2);
    EXPECT_EQ(d.landscapeScale_, Scale(1.0, 0.0));
    EXPECT_EQ(d.portraitScale_, Scale(1.0, 0.0));
    EXPECT_EQ(d.maxAngle_, 25.0);
    EXPECT_EQ(d.xRange_, Scale(-1.0, 1.0));

    // The values just past and just before the table yield a specification without decoding infos
    // rather than an error. Its ratio is -1.0 where the default has 0.0, and hasAspectRatio() is
    // false for both, so test with that method and not against one of the numbers.
    for (int preset : {7, -1}) {
        const DocumentSpecification s = DocumentSpecification::createFromPreset(preset);
        EXPECT_TRUE(s.decodingInfos_.empty());
        EXPECT_EQ(s.aspectRatio_, -1.0);
        EXPECT_EQ(s.physicalHeightInInches_, -1.0f);
        EXPECT_EQ(s.landscapeScale_, Scale(1.0, 0.0));
        EXPECT_FALSE(s.hasAspectRatio());
    }

    const DocumentSpecification custom(1.25, 3.5f);
    EXPECT_EQ(custom.aspectRatio_, 1.25);
    EXPECT_EQ(custom.physicalHeightInInches_, 3.5f);
    EXPECT_TRUE(custom.hasAspectRatio());
    EXPECT_EQ(custom.maxAngle_, 25.0);
}

// Two pointers share the object, so its count is 2, while the source on the stack has 0. Were the
// count assigned too, the owners would no longer match it and releasing them would go wrong. A
// copy is a new object without owners and starts at 0.
TEST(DocumentSpecificationTest, AssignmentCopiesEverythingButTheCount) {
    boost::intrusive_ptr<DocumentSpecification> held(new DocumentSpecification);
    boost::intrusive_ptr<DocumentSpecification> second = held;
    ASSERT_EQ(held->referenceCount(), 2u);
    DocumentSpecification source = DocumentSpecification::createFromPreset(4);
    // Fields changed after the preset was loaded show that the assignment takes the current values
    // and does not load the preset again.
    source.maxAngle_ = 12.0;
    source.yRange_ = {0.0, 0.5};
    *held = source;
    EXPECT_EQ(held->referenceCount(), 2u);
    EXPECT_EQ(held->decodingInfos_[0].name, "Cheque");
    EXPECT_EQ(held->maxAngle_, 12.0);
    EXPECT_EQ(held->yRange_, Scale(0.0, 0.5));
    const DocumentSpecification copy(*held);
    EXPECT_EQ(copy.referenceCount(), 0u);
    EXPECT_EQ(copy.aspectRatio_, source.aspectRatio_);
}

}  // namespace
}  // namespace scanner
