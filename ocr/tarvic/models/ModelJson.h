#pragma once
// Reading model objects from JSON: the context every reader receives and the
// key readers that log each failure as "json error" with its line number and
// raise the document's error flag.

#include <cstdint>
#include <span>
#include <string>

#include <rapidjson/document.h>

#include "core/runtime/Cfs.h"
#include "ocr/result/OcrCharKey.h"
#include "ocr/tarvic/models/ModelObject.h"

namespace ocr {

class TarvicSharedData;
class CharData;
class WordList;

using JsonValue = rapidjson::Value;

/// Model objects nest at most this deep inside one document; deeper nesting
/// is refused by the factories.
inline constexpr int kMaxModelNesting = 32;

/// What every reader of one document receives.
struct ModelReadContext {
    /// The archive being read: binary entries (class means, networks) are
    /// looked up here by name. May be null.
    qzx::Cfs* cfs = nullptr;
    /// Names of CharData and word lists resolve here first ...
    const TarvicSharedData* sharedData = nullptr;
    /// ... and then here (the shared data of an archive still being loaded).
    const TarvicSharedData* pendingSharedData = nullptr;
    ModelReadError* error = nullptr;
    /// Nesting depth of the object being read.
    int depth = 0;

    bool hasSharedData() const { return sharedData || pendingSharedData; }
    const CharData* findCharData(const std::string& id) const;
    const WordList* findWordList(const std::string& id) const;
};

/// Logs "json error" at level 4 with `line` and sets the error flag to 1.
void reportJsonError(ModelReadContext& context, int line);

/// JSON texts nesting objects and arrays deeper than this are refused.
inline constexpr int kMaxJsonNesting = 128;

/// Parses a JSON text that ends at its first NUL byte or at the end of the
/// range. False when it does not parse to an object or nests too deep.
bool parseModelJson(std::span<const uint8_t> text, rapidjson::Document& document);

/// The member, or null after logging `missingLine`.
const JsonValue* requireMember(const JsonValue& object, const char* key, ModelReadContext& context, int missingLine);

/// Key readers: a missing key logs `missingLine`, a present key of the wrong
/// kind `wrongLine`; both return false and leave `out` unchanged.
/// An integer fits 32 bits and the range [lo, hi] of the field it goes to.
bool readIntMember(const JsonValue& object, const char* key, ModelReadContext& context, int missingLine,
                   int wrongLine, int32_t& out, int64_t lo = INT32_MIN, int64_t hi = INT32_MAX);
bool readInt64Member(const JsonValue& object, const char* key, ModelReadContext& context, int missingLine,
                     int wrongLine, int64_t& out);
/// Any JSON number that a single-precision float holds without overflow.
bool readNumberMember(const JsonValue& object, const char* key, ModelReadContext& context, int missingLine,
                      int wrongLine, float& out);
/// A number written with a decimal point or an exponent (1.0, not 1).
bool readFloatLiteralMember(const JsonValue& object, const char* key, ModelReadContext& context, int missingLine,
                            int wrongLine, float& out);
bool readBoolMember(const JsonValue& object, const char* key, ModelReadContext& context, int missingLine,
                    int wrongLine, bool& out);
bool readStringMember(const JsonValue& object, const char* key, ModelReadContext& context, int missingLine,
                      int wrongLine, std::string& out);
const JsonValue* readObjectMember(const JsonValue& object, const char* key, ModelReadContext& context,
                                  int missingLine, int wrongLine);
const JsonValue* readArrayMember(const JsonValue& object, const char* key, ModelReadContext& context,
                                 int missingLine, int wrongLine);

/// A JSON number as a float: false when it is not a number or lies outside
/// the float range.
bool jsonToFloat(const JsonValue& value, float& out);

/// "code" (0 to 65535) and "font" (0 to 255) of a list element; the element
/// itself must be an object (else `notObjectLine`).
bool readCharKey(const JsonValue& element, ModelReadContext& context, int notObjectLine, int codeMissing,
                 int codeWrong, int fontMissing, int fontWrong, OcrCharKey& out);

/// "id" of a model object: missing logs line 69, not a string line 70; the
/// name then stays empty and reading goes on.
void readModelId(const JsonValue& object, ModelReadContext& context, std::string& out);

/// Outcome of reading the "type" of a nested object.
enum class TypeRead { kOk, kMissing, kNotInteger };
TypeRead readTypeMember(const JsonValue& object, int32_t& out);

/// Counts one level of nesting for the factories while it lives.
class ModelNesting {
public:
    explicit ModelNesting(ModelReadContext& context) : context_(context) { ++context_.depth; }
    ~ModelNesting() { --context_.depth; }
    ModelNesting(const ModelNesting&) = delete;
    ModelNesting& operator=(const ModelNesting&) = delete;
    bool tooDeep() const { return context_.depth > kMaxModelNesting; }

private:
    ModelReadContext& context_;
};

}  // namespace ocr
