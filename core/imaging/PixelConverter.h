#pragma once
// Pixel converters: one B, G, R pixel to one 8-bit value by a weighted sum with
// integer weights in 1/256 units, an offset in gray levels added after the
// shift, clamping and an optional 256-entry lookup table. Frames cache one
// converted image per converter, the quality estimator samples with the gray
// converter and the dewarpers convert their output with their own.

#include <cstdint>

#include <rapidjson/document.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include "core/imaging/Ref.h"

namespace mv {

/// Kind of a converter. Every converter the system builds is multiplicative;
/// the other two values only name converters in generated source text.
enum class PCType : int32_t {
    RGBToColorDropoutConverter = 0,
    MultiplicativePixelConverter = 1,
    RGBToHSIColorDropPixelConverter = 3,
};

using JsonWriter = rapidjson::Writer<rapidjson::StringBuffer>;

/// One class for all kinds. Factors are in 1/256 units (256 means 1.0). The
/// original factors and offset are fixed at construction; the working ones,
/// which conversion uses, start equal to them and are changed by the setters
/// and by white-balance adjustment. The hash identifies the converter for
/// image caches and is computed once from the original values.
class PixelConverter : public RefCounted {
public:
    /// `table` (256 entries) is not owned and is shared by clones; it must
    /// outlive the converter and its clones.
    PixelConverter(int bFactor, int gFactor, int rFactor, int offset, const uint8_t* table, PCType type,
                   bool useContrastStretch = false);

    /// Appends {"type":"PixelConverter","originalBFactor":..,"originalGFactor":..,
    /// "originalRfactor":..,"originalOffset":..,"PCType":..,"useContrastStretch":..}
    /// to the writer; error 0.
    virtual void toJson(JsonWriter& writer, int& error) const;
    /// A converter has const members and cannot be read back: logs and sets
    /// error 1.
    virtual void fromJson(const rapidjson::Value& reader, int& error);

    ~PixelConverter() override = default;

    /// Conversion of one pixel given as three values, red first.
    virtual uint8_t convert(int r, int g, int b) const;
    /// A new converter with the source's original factors as both original and
    /// working factors (no white-balance adjustment), the source's working
    /// offset as both offsets, the same table and contrast-stretch flag, kind 1.
    virtual Ref<PixelConverter> clone() const;
    /// Working factors in 1/256 units, stored unchanged.
    virtual void setFactors(int r, int g, int b);
    /// Working offset in gray levels, stored unchanged.
    virtual void setOffset(int offset);
    /// Working factors from floats: floor(x * 256 + 0.5) each.
    virtual void setFactors(float r, float g, float b);
    /// Working offset in gray levels; the same store as setOffset, kept for
    /// callers that name the unit.
    virtual void setGrayOffset(int offset);
    /// Conversion of the pixel at p (B, G, R).
    virtual uint8_t convertBgr(const uint8_t* p) const;
    /// Conversion of the pixel at p (B, G, R, A); the fourth byte is ignored.
    virtual uint8_t convertBgra(const uint8_t* p) const;
    virtual void originalFactors(int& r, int& g, int& b) const;
    virtual void originalOffset(int& offset) const;
    /// Original factors / 256.
    virtual void originalFactors(float& r, float& g, float& b) const;
    /// Original offset / 255.
    virtual void originalOffset(float& offset) const;
    virtual bool useContrastStretch() const;
    virtual uint32_t hash() const;

    // Working values, read by image loops that convert inline.
    int bFactor() const { return bFactor_; }
    int gFactor() const { return gFactor_; }
    int rFactor() const { return rFactor_; }
    int offset() const { return offset_; }
    const uint8_t* table() const { return table_; }
    PCType type() const { return type_; }

    /// The conversion formula shared by every image loop: offset + (weighted
    /// sum >> 8), clamped to 0..255, then the table entry when there is one.
    static inline uint8_t apply(int fB, int fG, int fR, int offset, const uint8_t* table, int b, int g, int r) {
        // 64-bit so that no factor set from outside can overflow the sum.
        const int64_t s = int64_t{fB} * b + int64_t{fG} * g + int64_t{fR} * r;
        int64_t v = offset + (s >> 8);
        v = v < 0 ? 0 : (v > 255 ? 255 : v);
        return table ? table[v] : static_cast<uint8_t>(v);
    }

    /// h = ((B & 0xFFFF) << 16) ^ (G << 8) ^ R ^ (offset << 20) ^ 0x1000000,
    /// XORed with table entries 0, 64, 128 and 192 when there is a table.
    static uint32_t computeHash(int bFactor, int gFactor, int rFactor, int offset, const uint8_t* table);

private:
    int32_t originalBFactor_;
    int32_t originalGFactor_;
    int32_t originalRFactor_;
    int32_t originalOffset_;
    int32_t bFactor_;
    int32_t gFactor_;
    int32_t rFactor_;
    int32_t offset_;
    PCType type_;
    bool useContrastStretch_;
    uint32_t hash_;
    const uint8_t* table_;
};

/// The converter every system-built instance is: kind 1.
class MultiplicativePixelConverter : public PixelConverter {
public:
    MultiplicativePixelConverter(int bFactor, int gFactor, int rFactor, int offset, const uint8_t* table,
                                 bool useContrastStretch = false)
        : PixelConverter(bFactor, gFactor, rFactor, offset, table, PCType::MultiplicativePixelConverter,
                         useContrastStretch) {}
};

/// The gray converter: B 28, G 151, R 77, offset 0, no table (hash 0x11C974D).
Ref<PixelConverter> makeGrayConverter();

}  // namespace mv
