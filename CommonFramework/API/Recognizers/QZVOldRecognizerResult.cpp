/*
 * Converts a native map of tagged values into two maps keyed by name, one with public type codes
 * and one with elements, and offers typed access to them. initializeWithData fills both maps; the
 * getters go through getObjectElement and yield an empty result when the name is missing or its
 * element has another type. Strings are kept as bytes and decoded only when read. The remaining
 * methods format amounts, account numbers, hex text and attributed text, and use no stored
 * elements.
 */
#include "CommonFramework/API/Recognizers/QZVOldRecognizerResult.h"

#include <cinttypes>
#include <cstdio>
#include <limits>

#include "core/runtime/Log.h"

namespace {

// The type tag and the stored payload are separate, so a tag does not prove which payload is
// present; a mismatch gives null here instead of an exception.
template <class T>
const T* payload(const qzx::RecognitionValue& value) {
    return std::get_if<T>(&value.value_);
}

/// Byte offsets of the starts of the UTF-8 characters of `text`, and its size
/// at the end.
std::vector<size_t> characterStarts(const std::string& text) {
    std::vector<size_t> starts;
    for (size_t i = 0; i < text.size(); ++i) {
        // Bytes of the form 10xxxxxx continue a character and are not starts. A one-byte letter
        // followed by a two-byte one gives {0, 1, 3}.
        if ((static_cast<unsigned char>(text[i]) & 0xC0) != 0x80) starts.push_back(i);
    }
    // The closing entry lets a character's length be taken as the difference of two neighbours,
    // and makes the character count size() - 1, which is 0 for empty text.
    starts.push_back(text.size());
    return starts;
}

}  // namespace

// Null data leaves both maps empty, so lookups by name find nothing.
QZVOldRecognizerResult::QZVOldRecognizerResult(const qzx::RecognitionValueData* data) {
    if (data) initializeWithData(*data);
}

// The public numbering leaves out 4: native 3 stays 3, while native 4 becomes 5 and native 9
// becomes 10. Zero and anything above 9 map to the none type.
uint64_t QZVOldRecognizerResult::typeFromCppType(uint32_t type) {
    if (type >= 1 && type <= 3) return type;
    if (type >= 4 && type <= 9) return type + 1;
    return QZVResultElementTypeNone;
}

// Neither map is cleared first, so a second call merges: names in the new data are replaced, and
// other names keep what they had.
void QZVOldRecognizerResult::initializeWithData(const qzx::RecognitionValueData& data) {
    using Value = qzx::RecognitionValue;
    for (const auto& [key, value] : data.values_) {
        const std::string name = StringCrypto::jqv_stringWithStringView(key);
        // Stored before the payload is looked at, so a name can have a type code and yet no
        // element.
        resultElementTypes_[name] = typeFromCppType(value.type_);
        // An unset optional means that there is nothing to store. That differs from the monostate
        // of a NONE value, which is stored and makes getObjectElement return a non-null pointer.
        std::optional<QZVResultElement> element;
        switch (value.type_) {
            case Value::RECOGNITION_VALUE_NONE: element = std::monostate{}; break;
            case Value::RECOGNITION_VALUE_BOOL:
                if (const bool* flag = payload<bool>(value)) element = *flag;
                break;
            case Value::RECOGNITION_VALUE_INT:
                if (const int32_t* number = payload<int32_t>(value)) element = *number;
                break;
            case Value::RECOGNITION_VALUE_STRING:
                if (const std::string* text = payload<std::string>(value)) {
                    // Kept undecoded, so that the reader can choose the encoding. Strings and
                    // plain bytes thereby share one element type: getDataElement also returns
                    // strings, and the string getters also decode bytes.
                    element = std::vector<uint8_t>(text->begin(), text->end());
                }
                break;
            case Value::RECOGNITION_VALUE_QUADRANGLE:
                if (const Quadrangle* quad = payload<Quadrangle>(value)) {
                    element = std::make_shared<QZVQuadrangle>(*quad);
                } else {
                    QZX_LOG(qzx::kLogError, "Got RECOGNITION_VALUE_QUADRANGLE, but turned out to be nil");
                }
                break;
            case Value::RECOGNITION_VALUE_OCR:
                if (const ocr::OcrResult* ocr = payload<ocr::OcrResult>(value)) {
                    // The layout is a converted copy held by shared_ptr, and getOcrLayoutElement
                    // hands out the same object on each call, so a change made by one holder is
                    // seen by the others.
                    element = std::make_shared<QZVOcrLayout>(*ocr);
                } else {
                    QZX_LOG(qzx::kLogError, "Got RECOGNITION_VALUE_OCR, but turned out to be nil!");
                }
                break;
            case Value::RECOGNITION_VALUE_DATE:
                if (const qzx::parser::Date* date = payload<qzx::parser::Date>(value)) {
                    element = QZVDateResult::dateResultWithDay(date->day_, date->month_, date->year_,
                                                               StringCrypto::jqv_stringWithUtf8String(date->originalString_));
                }
                break;
            case Value::RECOGNITION_VALUE_BYTES:
                if (const auto* bytes = payload<std::vector<uint8_t>>(value)) element = *bytes;
                break;
            case Value::RECOGNITION_VALUE_IMAGE:
                if (const cv::Mat* image = payload<cv::Mat>(value)) {
                    element = std::shared_ptr<QZVImage>(
                        QZVImage::allocImageWithCvMat(*image, plat::ImageOrientation::Up));
                }
                break;
            // A type without a case stores no element, and the code after the switch removes an
            // earlier one of that name.
            default: break;
        }
        // A payload that does not match its type gives no element; an older
        // element of the name must not outlive the new type code.
        if (element) {
            resultElements_[name] = std::move(*element);
        } else {
            resultElements_.erase(name);
        }
    }
}

// Covers bytes, flags and integers. Images, layouts, quadrangles, dates and empty elements are
// left out, even though getStringElement does give text for a date.
std::map<std::string, std::string> QZVOldRecognizerResult::getAllStringElements() const {
    std::map<std::string, std::string> strings;
    for (const auto& [name, element] : resultElements_) {
        if (const auto* bytes = std::get_if<std::vector<uint8_t>>(&element)) {
            strings[name] = StringCrypto::jqv_stringWithData(*bytes);
        } else if (const bool* flag = std::get_if<bool>(&element)) {
            strings[name] = *flag ? "1" : "0";
        } else if (const int32_t* number = std::get_if<int32_t>(&element)) {
            strings[name] = std::to_string(*number);
        }
    }
    return strings;
}

// The pointer leads into the map and stays owned by it. A later initializeWithData can erase that
// element or replace its content, so the pointer should not be kept across such a call.
const QZVResultElement* QZVOldRecognizerResult::getObjectElement(const std::string& name) const {
    const auto found = resultElements_.find(name);
    return found == resultElements_.end() ? nullptr : &found->second;
}

namespace {
// Passing null through lets the getters chain the lookup and the type check without testing in
// between.
template <class T>
const T* elementOf(const QZVResultElement* element) {
    return element ? std::get_if<T>(element) : nullptr;
}
// Returns a further owner of the stored object, or null when the element is missing or of another
// type.
template <class T>
std::shared_ptr<T> objectOf(const QZVResultElement* element) {
    const std::shared_ptr<T>* object = elementOf<std::shared_ptr<T>>(element);
    return object ? *object : nullptr;
}
}  // namespace

// Returns a copy of the bytes, so changing it leaves the stored element alone.
std::optional<std::vector<uint8_t>> QZVOldRecognizerResult::getDataElement(const std::string& name) const {
    const auto* bytes = elementOf<std::vector<uint8_t>>(getObjectElement(name));
    return bytes ? std::optional(*bytes) : std::nullopt;
}

std::shared_ptr<QZVImage> QZVOldRecognizerResult::getImageElement(const std::string& name) const {
    return objectOf<QZVImage>(getObjectElement(name));
}

std::shared_ptr<QZVOcrLayout> QZVOldRecognizerResult::getOcrLayoutElement(const std::string& name) const {
    return objectOf<QZVOcrLayout>(getObjectElement(name));
}

std::shared_ptr<QZVQuadrangle> QZVOldRecognizerResult::getQuadrangleElement(const std::string& name) const {
    return objectOf<QZVQuadrangle>(getObjectElement(name));
}

std::shared_ptr<QZVDateResult> QZVOldRecognizerResult::getDateResultElement(const std::string& name) const {
    return objectOf<QZVDateResult>(getObjectElement(name));
}

// The optional keeps a stored false apart from a missing flag.
std::optional<bool> QZVOldRecognizerResult::getBoolElement(const std::string& name) const {
    const bool* flag = elementOf<bool>(getObjectElement(name));
    return flag ? std::optional(*flag) : std::nullopt;
}

// The type must match exactly: a stored flag is not read as 0 or 1 here.
std::optional<int32_t> QZVOldRecognizerResult::getIntElement(const std::string& name) const {
    const int32_t* number = elementOf<int32_t>(getObjectElement(name));
    return number ? std::optional(*number) : std::nullopt;
}

std::optional<std::string> QZVOldRecognizerResult::getStringElementUsingGuessedEncoding(const std::string& name) const {
    // This is null when the name is missing or its element is not bytes, and it is handed on
    // without a check.
    const auto* bytes = elementOf<std::vector<uint8_t>>(getObjectElement(name));
    return StringCrypto::jqv_stringWithData(bytes);
}

std::optional<std::string> QZVOldRecognizerResult::getStringElement(const std::string& name,
                                                                    StringCrypto::Encoding encoding) const {
    // The encoding matters only for bytes; a date ignores it. Flags and integers give nothing
    // here, although getAllStringElements writes them out as text.
    const QZVResultElement* element = getObjectElement(name);
    if (const auto* bytes = elementOf<std::vector<uint8_t>>(element)) return StringCrypto::decode(*bytes, encoding);
    // Of the element objects only a date offers text of its own.
    if (auto date = objectOf<QZVDateResult>(element)) return date->stringResult();
    return std::nullopt;
}

// Each of these image getters appends a fixed suffix to the caller's prefix: "Card" looks up
// "Card.Face.RawImage". The dot is added here, so the prefix must not end in one.
std::shared_ptr<QZVImage> QZVOldRecognizerResult::getFaceImage(const std::string& prefix) const {
    return getImageElement(prefix + ".Face.RawImage");
}
std::shared_ptr<QZVImage> QZVOldRecognizerResult::getSignatureImage(const std::string& prefix) const {
    return getImageElement(prefix + ".Signature.RawImage");
}
std::shared_ptr<QZVImage> QZVOldRecognizerResult::getFullDocumentImage(const std::string& prefix) const {
    return getImageElement(prefix + ".FullDocument.RawImage");
}
std::shared_ptr<QZVImage> QZVOldRecognizerResult::getMrzImage(const std::string& prefix) const {
    return getImageElement(prefix + ".MachineReadableZone.RawImage");
}
// The encoded variants read bytes stored under ".Image" instead of ".RawImage". Nothing is encoded
// on the way, so a result holding only the raw image gives nothing here.
std::optional<std::vector<uint8_t>> QZVOldRecognizerResult::getEncodedFaceImage(const std::string& prefix) const {
    return getDataElement(prefix + ".Face.Image");
}
std::optional<std::vector<uint8_t>> QZVOldRecognizerResult::getEncodedSignatureImage(const std::string& prefix) const {
    return getDataElement(prefix + ".Signature.Image");
}
std::optional<std::vector<uint8_t>> QZVOldRecognizerResult::getEncodedFullDocumentImage(
    const std::string& prefix) const {
    return getDataElement(prefix + ".FullDocument.Image");
}
std::optional<std::vector<uint8_t>> QZVOldRecognizerResult::getEncodedMrzImage(const std::string& prefix) const {
    return getDataElement(prefix + ".MachineReadableZone.Image");
}

// Joins the digits and skips all other characters, so "1.2.3" gives 123. A missing version and one
// without digits both give 0.
uint64_t QZVOldRecognizerResult::getLegacySignatureVersion() const {
    const std::optional<std::string> version = getStringElementUsingGuessedEncoding("version");
    if (!version) return 0;
    // The ceiling is the largest signed 64-bit number, although the return type is unsigned.
    constexpr uint64_t kMax = std::numeric_limits<int64_t>::max();
    uint64_t value = 0;
    for (const char c : *version) {
        if (c < '0' || c > '9') continue;
        const uint64_t digit = static_cast<uint64_t>(c - '0');
        // The test comes before the multiplication, because the product could wrap around. Once
        // the ceiling is reached, further digits leave the value there.
        value = value > (kMax - digit) / 10 ? kMax : value * 10 + digit;
    }
    return value;
}

std::string QZVOldRecognizerResult::formattedAmount(int64_t amount) {
    // Only the low 32 bits count: 4294967446, which is 2^32 + 150, is formatted like 150.
    const int32_t a = static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint64_t>(amount)));
    // The sign is written once, before the units: -150 is "-1,50" and -5 is
    // "-0,05".
    const int64_t magnitude = a < 0 ? -static_cast<int64_t>(a) : a;
    // The longest output is "-21474836,48" with 12 characters, well within the buffer.
    char text[32];
    std::snprintf(text, sizeof text, "%s%" PRId64 ",%02" PRId64, a < 0 ? "-" : "", magnitude / 100, magnitude % 100);
    return text;
}

// Groups by characters rather than bytes, so a multi-byte character is never split. Fewer than
// four characters give no result, and spaces already present count as characters.
std::optional<std::string> QZVOldRecognizerResult::formattedIban(const std::optional<std::string>& iban) const {
    if (!iban) return std::nullopt;
    const std::vector<size_t> starts = characterStarts(*iban);
    const size_t n = starts.size() - 1;
    if (n < 4) return std::nullopt;
    std::string grouped;
    // Rounded up, so ten characters make three groups: "ABCDEFGHIJ" becomes "ABCD EFGH IJ".
    const size_t groups = (n + 3) / 4;
    // The last group is left to the line after the loop, which keeps a space from trailing; eight
    // characters give "ABCD EFGH".
    for (size_t g = 0; g + 1 < groups; ++g) {
        grouped += iban->substr(starts[4 * g], starts[4 * g + 4] - starts[4 * g]);
        grouped += ' ';
    }
    grouped += iban->substr(starts[4 * (groups - 1)]);
    return grouped;
}

namespace {
// Styles the first occurrence only. Position and length are byte counts within the UTF-8 text, and
// a part that is empty or not found changes nothing.
void setAttributesOfFirst(QZVAttributedString& text, const std::string& part, const QZVTextAttributes& attributes) {
    if (part.empty()) return;
    const size_t at = text.string().find(part);
    if (at != std::string::npos) text.setAttributes(attributes, at, part.size());
}
}  // namespace

void QZVOldRecognizerResult::appendName(const std::optional<std::string>& name,
                                        const std::optional<std::string>& surname,
                                        QZVAttributedString& attributedString) const {
    // The placeholder words stand in for missing values only; an empty string is used as it is.
    const std::string first = name.value_or("Name");
    const std::string last = surname.value_or("Surname");
    // The whole text starts in the 7-point font and the name parts are enlarged afterwards, so the
    // line feeds around them keep the small size.
    QZVAttributedString text("\n" + last + ", " + first + "\n\n\n",
                             {QZVColor::darkGrayColor(), QZVFont{"HelveticaNeue-Medium", 7}});
    const QZVTextAttributes large{std::nullopt, QZVFont{"HelveticaNeue-Medium", 20}};
    setAttributesOfFirst(text, last, large);
    setAttributesOfFirst(text, ", ", large);
    setAttributesOfFirst(text, first, large);
    attributedString.append(text);
}

// A missing or empty value adds nothing at all, so no line with a bare key appears.
void QZVOldRecognizerResult::appendAttributedPair(const std::string& key, const std::optional<std::string>& value,
                                                  QZVAttributedString& attributedString) const {
    if (!value || value->empty()) return;
    QZVAttributedString text(key + ": " + *value + "\n", {QZVColor::grayColor(), QZVFont{"HelveticaNeue-Light", 16}});
    // The text begins with the key, so the search finds it at position 0 even when the value
    // repeats it.
    setAttributesOfFirst(text, key, {QZVColor::darkGrayColor(), QZVFont{"HelveticaNeue", 14}});
    attributedString.append(text);
}

QZVAttributedString QZVOldRecognizerResult::attributedDescription() const {
    // An empty text has no range to carry the red 15-point attributes.
    return QZVAttributedString();
}

// Writes two lower-case hex digits per byte, high half first and without separators: the bytes 10
// and 255 give "0aff". Empty data gives an empty string.
std::string QZVOldRecognizerResult::urlStringFromData(const std::vector<uint8_t>& data) {
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string text;
    text.reserve(data.size() * 2);
    for (const uint8_t byte : data) {
        text += kDigits[byte >> 4];
        text += kDigits[byte & 15];
    }
    return text;
}
