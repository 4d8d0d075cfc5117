#include "ocr/tarvic/models/ModelJson.h"

#include <cfloat>
#include <cmath>
#include <cstring>


#include "core/runtime/Log.h"
#include "ocr/tarvic/models/TarvicSharedData.h"

namespace ocr {

const CharData* ModelReadContext::findCharData(const std::string& id) const {
    const CharData* found = sharedData ? sharedData->charData_.find(id) : nullptr;
    if (!found && pendingSharedData) found = pendingSharedData->charData_.find(id);
    return found;
}

const WordList* ModelReadContext::findWordList(const std::string& id) const {
    const WordList* found = sharedData ? sharedData->wordLists_.find(id) : nullptr;
    if (!found && pendingSharedData) found = pendingSharedData->wordLists_.find(id);
    return found;
}

void reportJsonError(ModelReadContext& context, int line) {
    qzx::log(qzx::kLogError, "func", "line", line, "json error");
    if (context.error) *context.error = 1;
}

bool parseModelJson(std::span<const uint8_t> text, rapidjson::Document& document) {
    const char* chars = reinterpret_cast<const char*>(text.data());
    const size_t length = text.empty() ? 0 : strnlen(chars, text.size());
    // Iterative parsing: a deeply nested text cannot exhaust the stack.
    document.Parse<rapidjson::kParseIterativeFlag>(chars ? chars : "", length);
    return !document.HasParseError() && document.IsObject();
}

const JsonValue* requireMember(const JsonValue& object, const char* key, ModelReadContext& context, int missingLine) {
    if (object.IsObject()) {
        auto it = object.FindMember(key);
        if (it != object.MemberEnd()) return &it->value;
    }
    reportJsonError(context, missingLine);
    return nullptr;
}

namespace {

template <typename Accept>
bool readMember(const JsonValue& object, const char* key, ModelReadContext& context, int missingLine, int wrongLine,
                Accept accept) {
    const JsonValue* value = requireMember(object, key, context, missingLine);
    if (!value) return false;
    if (!accept(*value)) {
        reportJsonError(context, wrongLine);
        return false;
    }
    return true;
}

}  // namespace

bool jsonToFloat(const JsonValue& value, float& out) {
    if (!value.IsNumber()) return false;
    const double d = value.GetDouble();
    if (!std::isfinite(d) || std::fabs(d) > double(FLT_MAX)) return false;
    out = float(d);
    return true;
}

bool readIntMember(const JsonValue& object, const char* key, ModelReadContext& context, int missingLine,
                   int wrongLine, int32_t& out, int64_t lo, int64_t hi) {
    return readMember(object, key, context, missingLine, wrongLine, [&](const JsonValue& v) {
        if (!v.IsInt() || v.GetInt() < lo || v.GetInt() > hi) return false;
        out = v.GetInt();
        return true;
    });
}

bool readInt64Member(const JsonValue& object, const char* key, ModelReadContext& context, int missingLine,
                     int wrongLine, int64_t& out) {
    return readMember(object, key, context, missingLine, wrongLine, [&](const JsonValue& v) {
        if (!v.IsInt64()) return false;
        out = v.GetInt64();
        return true;
    });
}

bool readNumberMember(const JsonValue& object, const char* key, ModelReadContext& context, int missingLine,
                      int wrongLine, float& out) {
    return readMember(object, key, context, missingLine, wrongLine,
                      [&](const JsonValue& v) { return jsonToFloat(v, out); });
}

bool readFloatLiteralMember(const JsonValue& object, const char* key, ModelReadContext& context, int missingLine,
                            int wrongLine, float& out) {
    return readMember(object, key, context, missingLine, wrongLine,
                      [&](const JsonValue& v) { return v.IsDouble() && jsonToFloat(v, out); });
}

bool readBoolMember(const JsonValue& object, const char* key, ModelReadContext& context, int missingLine,
                    int wrongLine, bool& out) {
    return readMember(object, key, context, missingLine, wrongLine, [&](const JsonValue& v) {
        if (!v.IsBool()) return false;
        out = v.GetBool();
        return true;
    });
}

bool readStringMember(const JsonValue& object, const char* key, ModelReadContext& context, int missingLine,
                      int wrongLine, std::string& out) {
    return readMember(object, key, context, missingLine, wrongLine, [&](const JsonValue& v) {
        if (!v.IsString()) return false;
        out.assign(v.GetString(), v.GetStringLength());
        return true;
    });
}

const JsonValue* readObjectMember(const JsonValue& object, const char* key, ModelReadContext& context,
                                  int missingLine, int wrongLine) {
    const JsonValue* found = nullptr;
    readMember(object, key, context, missingLine, wrongLine, [&](const JsonValue& v) {
        found = v.IsObject() ? &v : nullptr;
        return found != nullptr;
    });
    return found;
}

const JsonValue* readArrayMember(const JsonValue& object, const char* key, ModelReadContext& context,
                                 int missingLine, int wrongLine) {
    const JsonValue* found = nullptr;
    readMember(object, key, context, missingLine, wrongLine, [&](const JsonValue& v) {
        found = v.IsArray() ? &v : nullptr;
        return found != nullptr;
    });
    return found;
}

bool readCharKey(const JsonValue& element, ModelReadContext& context, int notObjectLine, int codeMissing,
                 int codeWrong, int fontMissing, int fontWrong, OcrCharKey& out) {
    if (!element.IsObject()) {
        reportJsonError(context, notObjectLine);
        return false;
    }
    int32_t code = 0;
    int32_t font = 0;
    if (!readIntMember(element, "code", context, codeMissing, codeWrong, code, 0, UINT16_MAX)) return false;
    if (!readIntMember(element, "font", context, fontMissing, fontWrong, font, 0, UINT8_MAX)) return false;
    out = OcrCharKey{uint16_t(code), uint8_t(font)};
    return true;
}

void readModelId(const JsonValue& object, ModelReadContext& context, std::string& out) {
    readStringMember(object, "id", context, 69, 70, out);
}

TypeRead readTypeMember(const JsonValue& object, int32_t& out) {
    if (!object.IsObject()) return TypeRead::kMissing;
    auto it = object.FindMember("type");
    if (it == object.MemberEnd()) return TypeRead::kMissing;
    if (!it->value.IsInt()) return TypeRead::kNotInteger;
    out = it->value.GetInt();
    return TypeRead::kOk;
}

}  // namespace ocr
