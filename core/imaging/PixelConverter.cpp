/*
 * Converts B, G, R pixels to 8-bit values through the shared apply formula and manages the numbers
 * it uses. Conversions read the working factors and offset, which the setters change. The JSON
 * output, the original getters and the hash rest on the values given at construction, so adjusting
 * a converter does not change its hash.
 */
#include "core/imaging/PixelConverter.h"

#include <cmath>

#include "core/runtime/Log.h"

namespace mv {

uint32_t PixelConverter::computeHash(int bFactor, int gFactor, int rFactor, int offset, const uint8_t* table) {
    // The casts to unsigned keep the shifts well defined for negative factors. For the gray
    // converter, 28 << 16 is 0x1C0000, 151 << 8 is 0x9700 and 77 is 0x4D; with the constant they
    // combine to 0x11C974D.
    uint32_t h = ((static_cast<uint32_t>(bFactor) & 0xFFFFu) << 16) ^ (static_cast<uint32_t>(gFactor) << 8) ^
                 static_cast<uint32_t>(rFactor) ^ (static_cast<uint32_t>(offset) << 20) ^ 0x1000000u;
    // Only these four entries are read, so tables that differ elsewhere do not change the hash.
    if (table) h ^= table[0] ^ table[64] ^ table[128] ^ table[192];
    return h;
}

PixelConverter::PixelConverter(int bFactor, int gFactor, int rFactor, int offset, const uint8_t* table, PCType type,
                               bool useContrastStretch)
    : originalBFactor_(bFactor),
      originalGFactor_(gFactor),
      originalRFactor_(rFactor),
      originalOffset_(offset),
      bFactor_(bFactor),
      gFactor_(gFactor),
      rFactor_(rFactor),
      offset_(offset),
      type_(type),
      useContrastStretch_(useContrastStretch),
      hash_(computeHash(bFactor, gFactor, rFactor, offset, table)),
      table_(table) {}

void PixelConverter::toJson(JsonWriter& writer, int& error) const {
    writer.StartObject();
    writer.Key("type");
    writer.String("PixelConverter");
    writer.Key("originalBFactor");
    writer.Int(originalBFactor_);
    writer.Key("originalGFactor");
    writer.Int(originalGFactor_);
    // This key has a lower-case f, unlike the blue and green ones; readers of the output must
    // match it exactly.
    writer.Key("originalRfactor");
    writer.Int(originalRFactor_);
    writer.Key("originalOffset");
    writer.Int(originalOffset_);
    writer.Key("PCType");
    writer.Uint(static_cast<uint32_t>(type_));
    writer.Key("useContrastStretch");
    writer.Bool(useContrastStretch_);
    writer.EndObject();
    error = 0;
}

void PixelConverter::fromJson(const rapidjson::Value&, int& error) {
    qzx::log(qzx::kLogError, "func", "line", __LINE__, "Class PixelConverter can not be read from json, has const elements");
    error = 1;
}

uint8_t PixelConverter::convert(int r, int g, int b) const {
    // The parameters come red first, but apply takes blue first. With the gray weights, pure red
    // gives 77 * 255 = 19635, and shifted right by 8 that is 76.
    return apply(bFactor_, gFactor_, rFactor_, offset_, table_, b, g, r);
}

Ref<PixelConverter> PixelConverter::clone() const {
    // The constructor computes a new hash from the working offset passed here, so after
    // setOffset(5) on a gray converter its clone has a different hash from the source.
    Ref<PixelConverter> copy(new PixelConverter(originalBFactor_, originalGFactor_, originalRFactor_, offset_, table_,
                                                PCType::MultiplicativePixelConverter, useContrastStretch_));
    return copy;
}

void PixelConverter::setFactors(int r, int g, int b) {
    rFactor_ = r;
    gFactor_ = g;
    bFactor_ = b;
}

void PixelConverter::setOffset(int offset) { offset_ = offset; }

static int32_t toFixed(float x) {
    const float product = x * 256.0f;
    // Adding 0.5 before floor rounds halves upward, also for negative values: 0.3 gives 76.8 and
    // then 77, while -0.5 / 256 gives 0. The product must fit into int32_t for the cast to be
    // defined.
    return static_cast<int32_t>(std::floor(static_cast<double>(product) + 0.5));
}

// The argument types select the overload: 1.0f stores 256, a weight of one, while the integer 1
// stores 1, a weight of 1/256.
void PixelConverter::setFactors(float r, float g, float b) {
    rFactor_ = toFixed(r);
    gFactor_ = toFixed(g);
    bFactor_ = toFixed(b);
}

void PixelConverter::setGrayOffset(int offset) { offset_ = offset; }

uint8_t PixelConverter::convertBgr(const uint8_t* p) const {
    return apply(bFactor_, gFactor_, rFactor_, offset_, table_, p[0], p[1], p[2]);
}

uint8_t PixelConverter::convertBgra(const uint8_t* p) const {
    return apply(bFactor_, gFactor_, rFactor_, offset_, table_, p[0], p[1], p[2]);
}

void PixelConverter::originalFactors(int& r, int& g, int& b) const {
    r = originalRFactor_;
    g = originalGFactor_;
    b = originalBFactor_;
}

void PixelConverter::originalOffset(int& offset) const { offset = originalOffset_; }

void PixelConverter::originalFactors(float& r, float& g, float& b) const {
    r = static_cast<float>(originalRFactor_) / 256.0f;
    g = static_cast<float>(originalGFactor_) / 256.0f;
    b = static_cast<float>(originalBFactor_) / 256.0f;
}

void PixelConverter::originalOffset(float& offset) const {
    // Offsets are gray levels and scale by 255, not by 256 as the factors do: 51 becomes about
    // 0.2.
    offset = static_cast<float>(originalOffset_) * 0.003921569f;
}

bool PixelConverter::useContrastStretch() const { return useContrastStretch_; }

uint32_t PixelConverter::hash() const { return hash_; }

Ref<PixelConverter> makeGrayConverter() {
    // The weights add up to 256, so a neutral pixel keeps its level: 200 in all three channels
    // gives 200 * 256 >> 8 = 200.
    return Ref<PixelConverter>(new MultiplicativePixelConverter(28, 151, 77, 0, nullptr));
}

}  // namespace mv
