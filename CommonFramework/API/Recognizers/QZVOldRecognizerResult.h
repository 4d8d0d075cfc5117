#pragma once
// The older, dictionary-shaped form of a recognition result: element names
// mapped to values, each with a type code, made from one native record of
// named values. Applications written against element names read the values
// through the typed getters; a few operations turn amounts, IBANs, names and
// key-value pairs into display text.

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "CommonFramework/API/Images/QZVImage.h"
#include "CommonFramework/API/Images/QZVQuadrangle.h"
#include "CommonFramework/API/Recognizers/QZVDateResult.h"
#include "CommonFramework/API/Recognizers/QZVOcrLayout.h"
#include "CommonFramework/API/Utils/QZVAttributedString.h"
#include "CommonFramework/API/Utils/StringCrypto.h"
#include "parsing/RecognitionValue.h"

/// Public type codes of the elements.
enum QZVResultElementType : uint64_t {
    QZVResultElementTypeNone = 0,
    QZVResultElementTypeBool = 1,
    QZVResultElementTypeInt = 2,
    QZVResultElementTypeString = 3,
    QZVResultElementTypeQuadrangle = 5,
    QZVResultElementTypeOther = 6,
    QZVResultElementTypeOcrLayout = 7,
    QZVResultElementTypeDate = 8,
    QZVResultElementTypeBytes = 9,
    QZVResultElementTypeImage = 10,
};

/// One element: the null object, a boolean or integer number, bytes (strings
/// are kept as their raw bytes), or one of the public value objects.
using QZVResultElement =
    std::variant<std::monostate, bool, int32_t, std::vector<uint8_t>, std::shared_ptr<QZVQuadrangle>,
                 std::shared_ptr<QZVOcrLayout>, std::shared_ptr<QZVDateResult>, std::shared_ptr<QZVImage>>;

class QZVOldRecognizerResult {
public:
    using Elements = std::map<std::string, QZVResultElement>;
    using ElementTypes = std::map<std::string, uint64_t>;

    QZVOldRecognizerResult() = default;
    /// The elements of every value of `data` (none for null).
    explicit QZVOldRecognizerResult(const qzx::RecognitionValueData* data);
    QZVOldRecognizerResult(Elements elements, ElementTypes types)
        : resultElements_(std::move(elements)), resultElementTypes_(std::move(types)) {}
    virtual ~QZVOldRecognizerResult() = default;

    /// Adds the elements of every value of `data`, in name order; a value
    /// replaces an earlier element of the same name. Every value's type is
    /// recorded, also when it gives no element.
    void initializeWithData(const qzx::RecognitionValueData& data);
    /// The public type code of a native one: 1, 2, 3 as they are, 4 to 9 one
    /// higher, anything else 0.
    static uint64_t typeFromCppType(uint32_t type);

    const Elements& resultElements() const { return resultElements_; }
    void setResultElements(Elements elements) { resultElements_ = std::move(elements); }
    const ElementTypes& resultElementTypes() const { return resultElementTypes_; }
    void setResultElementTypes(ElementTypes types) { resultElementTypes_ = std::move(types); }
    const Elements& getAllElements() const { return resultElements_; }
    const ElementTypes& getAllElementTypes() const { return resultElementTypes_; }
    /// The byte elements as text (encoding detected) and the numbers as their
    /// decimal text (a boolean as 1 or 0); other elements are left out.
    std::map<std::string, std::string> getAllStringElements() const;

    // Typed getters: nothing when the name is absent or the element is of
    // another kind.
    const QZVResultElement* getObjectElement(const std::string& name) const;
    std::optional<std::vector<uint8_t>> getDataElement(const std::string& name) const;
    std::shared_ptr<QZVImage> getImageElement(const std::string& name) const;
    std::shared_ptr<QZVOcrLayout> getOcrLayoutElement(const std::string& name) const;
    std::shared_ptr<QZVQuadrangle> getQuadrangleElement(const std::string& name) const;
    std::shared_ptr<QZVDateResult> getDateResultElement(const std::string& name) const;
    std::optional<bool> getBoolElement(const std::string& name) const;
    std::optional<int32_t> getIntElement(const std::string& name) const;
    /// The bytes element as text, its encoding detected.
    std::optional<std::string> getStringElementUsingGuessedEncoding(const std::string& name) const;
    /// The bytes element decoded in `encoding` (nothing when they do not
    /// decode); without a bytes element, the text of a date element.
    std::optional<std::string> getStringElement(const std::string& name, StringCrypto::Encoding encoding) const;

    // Getters of the element named `prefix` followed by a fixed suffix.
    std::shared_ptr<QZVImage> getFaceImage(const std::string& prefix) const;
    std::shared_ptr<QZVImage> getSignatureImage(const std::string& prefix) const;
    std::shared_ptr<QZVImage> getFullDocumentImage(const std::string& prefix) const;
    std::shared_ptr<QZVImage> getMrzImage(const std::string& prefix) const;
    std::optional<std::vector<uint8_t>> getEncodedFaceImage(const std::string& prefix) const;
    std::optional<std::vector<uint8_t>> getEncodedSignatureImage(const std::string& prefix) const;
    std::optional<std::vector<uint8_t>> getEncodedFullDocumentImage(const std::string& prefix) const;
    std::optional<std::vector<uint8_t>> getEncodedMrzImage(const std::string& prefix) const;

    /// The decimal value of the digits of the element "version" (0 without
    /// digits), saturating at the largest signed 64-bit value.
    uint64_t getLegacySignatureVersion() const;

    /// An amount in hundredths (its low 32 bits, signed) as "units,cents":
    /// 12345 gives "123,45", 5 gives "0,05", -150 gives "-1,50".
    static std::string formattedAmount(int64_t amount);
    /// Groups of four characters separated by a blank, the last group of one
    /// to four characters; nothing for a text shorter than 4 characters.
    std::optional<std::string> formattedIban(const std::optional<std::string>& iban) const;
    /// Appends "\n<surname>, <name>\n\n\n" in dark grey 7-point medium type,
    /// the surname, the comma and the name in 20-point medium type. A missing
    /// name counts as "Name", a missing surname as "Surname".
    void appendName(const std::optional<std::string>& name, const std::optional<std::string>& surname,
                    QZVAttributedString& attributedString) const;
    /// Appends "<key>: <value>\n" in grey 16-point light type, the key in
    /// dark grey 14-point regular type; nothing for a missing or empty value.
    void appendAttributedPair(const std::string& key, const std::optional<std::string>& value,
                              QZVAttributedString& attributedString) const;
    /// An empty text.
    QZVAttributedString attributedDescription() const;
    std::string xml() const { return {}; }
    /// The bytes in lower-case hexadecimal, two digits each.
    static std::string urlStringFromData(const std::vector<uint8_t>& data);

    /// A new result with the same elements and type codes.
    virtual std::shared_ptr<QZVOldRecognizerResult> copy() const {
        return std::make_shared<QZVOldRecognizerResult>(resultElements_, resultElementTypes_);
    }

private:
    Elements resultElements_;
    ElementTypes resultElementTypes_;
};
