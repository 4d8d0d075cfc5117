#pragma once
// What a recognizer that captures a whole document offers of its image: the
// switches for the straightened image, its encoding and the margins around
// the document, and on the result side the image and its encoding.

#include <cstdint>
#include <memory>
#include <vector>

#include "CommonFramework/API/Images/QZVImage.h"

/// Margins around the document as fractions of its size, in the order the
/// native recognizer stores them (above, right, below, left).
struct QZVImageExtensionFactors {
    double upFactor = 0;
    double rightFactor = 0;
    double downFactor = 0;
    double leftFactor = 0;
    bool operator==(const QZVImageExtensionFactors&) const = default;
};

class QZVFullDocumentImage {
public:
    virtual ~QZVFullDocumentImage() = default;
    virtual bool returnFullDocumentImage() const = 0;
    virtual void setReturnFullDocumentImage(bool value) = 0;
};

class QZVEncodeFullDocumentImage {
public:
    virtual ~QZVEncodeFullDocumentImage() = default;
    virtual bool encodeFullDocumentImage() const = 0;
    virtual void setEncodeFullDocumentImage(bool value) = 0;
};

class QZVFullDocumentImageExtensionFactors {
public:
    virtual ~QZVFullDocumentImageExtensionFactors() = default;
    virtual QZVImageExtensionFactors fullDocumentImageExtensionFactors() const = 0;
    virtual void setFullDocumentImageExtensionFactors(const QZVImageExtensionFactors& factors) = 0;
};

class QZVFullDocumentImageResult {
public:
    virtual ~QZVFullDocumentImageResult() = default;
    virtual std::shared_ptr<QZVCvMatImage> fullDocumentImage() const = 0;
};

class QZVEncodedFullDocumentImageResult {
public:
    virtual ~QZVEncodedFullDocumentImageResult() = default;
    virtual std::vector<uint8_t> encodedFullDocumentImage() const = 0;
};
