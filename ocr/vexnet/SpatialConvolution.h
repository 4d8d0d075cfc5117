#pragma once
// Two-dimensional convolution, stride 1, zero padding: every output plane o
// is bias[o] plus the sum over input planes c and kernel positions (kw, kh)
// of weight(kw, kh, c, o) times the input at (x - padW + kw, y - padH + kh)
// of plane c (0 outside the input). Computed as one matrix product of the
// unfolded input columns with the weights.

#include <cstdint>
#include <memory>

#include "ocr/vexnet/Layer.h"

namespace vexnet {

class WordStream;

class SpatialConvolution final : public Layer {
public:
    static constexpr const char* kNot3dMessage = "SpatialConvolution::init() - Input not 3D!";
    static constexpr const char* kPlanesMessage =
        "SpatialConvolution::init() - ERROR: incorrect number of input features!";
    static constexpr const char* kKernelTooLargeMessage =
        "SpatialConvolution::init() - ERROR: kernel larger than the padded input!";

    /// A layer with zero weights (sizes (kW, kH, nInputPlane, nOutputPlane))
    /// and bias (size nOutputPlane); null when the weights would be too large.
    static std::unique_ptr<SpatialConvolution> create(std::uint32_t kW, std::uint32_t kH, std::uint32_t nInputPlane,
                                                      std::uint32_t nOutputPlane, std::uint32_t padW,
                                                      std::uint32_t padH);

    std::int32_t typeCode() const override { return 7; }
    const char* name() const override { return "SpatialConvolution"; }
    /// Input (inW, inH, nInputPlane); output (inW - kW + 2 padW + 1,
    /// inH - kH + 2 padH + 1, nOutputPlane). Fails with kNot3dMessage,
    /// kPlanesMessage, or kKernelTooLargeMessage when an output size would
    /// not be positive.
    Status forward(const Tensor& input, std::unique_ptr<Tensor>& output) const override;

    /// Copy the weight's or bias' count() values from `values`.
    void setWeight(const float* values) { weight_->setData(values); }
    void setBias(const float* values) { bias_->setData(values); }
    /// Read them from a stream; false, with nothing changed, when it has too few words.
    bool readWeight(WordStream& stream) { return weight_->readData(stream); }
    bool readBias(WordStream& stream) { return bias_->readData(stream); }
    const Tensor& weight() const { return *weight_; }
    const Tensor& bias() const { return *bias_; }

    std::uint32_t kW() const { return kW_; }
    std::uint32_t kH() const { return kH_; }
    std::uint32_t nInputPlane() const { return nInputPlane_; }
    std::uint32_t nOutputPlane() const { return nOutputPlane_; }
    std::uint32_t padW() const { return padW_; }
    std::uint32_t padH() const { return padH_; }

private:
    SpatialConvolution(std::uint32_t kW, std::uint32_t kH, std::uint32_t nInputPlane, std::uint32_t nOutputPlane,
                       std::uint32_t padW, std::uint32_t padH, std::unique_ptr<Tensor> weight,
                       std::unique_ptr<Tensor> bias);

    std::uint32_t kW_;
    std::uint32_t kH_;
    std::uint32_t nInputPlane_;
    std::uint32_t nOutputPlane_;
    std::uint32_t padW_;
    std::uint32_t padH_;
    std::unique_ptr<Tensor> weight_;
    std::unique_ptr<Tensor> bias_;
};

}  // namespace vexnet
