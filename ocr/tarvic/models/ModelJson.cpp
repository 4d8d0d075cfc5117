/*
 * Turns JSON text into a value tree and reads typed members from it under one error convention.
 * parseModelJson limits the nesting, then lets the parser feed a builder that assembles the tree
 * in the document's allocator. The member readers pass through one helper, which separates a
 * missing key from a value of the wrong kind and reports each with a line number supplied by the
 * caller. Reports raise a flag shared through the read context, so a reader may go on after a
 * failure and its caller can test the flag at the end.
 */
#include "ocr/tarvic/models/ModelJson.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstring>
#include <vector>

#include <rapidjson/reader.h>


#include "core/runtime/Log.h"
#include "ocr/tarvic/models/TarvicSharedData.h"

namespace ocr {

// The second source is asked only when the first is absent or lacks the id, so an id found in both
// gives the object from `sharedData`. Null means neither has it.
const CharData* ModelReadContext::findCharData(const std::string& id) const {
    const CharData* found = sharedData ? sharedData->charData_.find(id) : nullptr;
    if (!found && pendingSharedData) found = pendingSharedData->charData_.find(id);
    return found;
}

// Same order of sources as findCharData, over the word lists.
const WordList* ModelReadContext::findWordList(const std::string& id) const {
    const WordList* found = sharedData ? sharedData->wordLists_.find(id) : nullptr;
    if (!found && pendingSharedData) found = pendingSharedData->wordLists_.find(id);
    return found;
}

// `line` is the caller's own number for the failure, not a position in this code or in the JSON
// text. The flag is only raised here, never cleared, so one failure marks everything read with
// this context.
void reportJsonError(ModelReadContext& context, int line) {
    qzx::log(qzx::kLogError, "func", "line", line, "json error");
    if (context.error) *context.error = 1;
}

namespace {

/// Builds the value tree of a document with the document's allocator. The
/// parser's and the document's own stacks are not used: they start out null
/// and their first push does arithmetic on the null pointer.
class ValueBuilder {
public:
    explicit ValueBuilder(rapidjson::Document::AllocatorType& allocator) : allocator_(allocator) {}

    bool Null() { return add(JsonValue()); }
    bool Bool(bool b) { return add(JsonValue(b)); }
    bool Int(int i) { return add(JsonValue(i)); }
    bool Uint(unsigned u) { return add(JsonValue(u)); }
    bool Int64(int64_t i) { return add(JsonValue(i)); }
    bool Uint64(uint64_t u) { return add(JsonValue(u)); }
    bool Double(double d) { return add(JsonValue(d)); }
    // The parse flags used below do not ask for numbers as text, so this is not expected to be
    // called; false would stop the parse.
    bool RawNumber(const char*, rapidjson::SizeType, bool) { return false; }
    // Copies the characters into the allocator, since the buffer being parsed is gone once
    // parseModelJson returns.
    bool String(const char* s, rapidjson::SizeType length, bool) { return add(JsonValue(s, length, allocator_)); }
    bool Key(const char* s, rapidjson::SizeType length, bool) {
        // The key waits here until its value is complete. In {"a":{"b":1}} the stack holds a and b
        // when 1 arrives; b is taken then, and a when the inner object closes.
        keys_.emplace_back(s, length, allocator_);
        return true;
    }
    bool StartObject() {
        open_.emplace_back(rapidjson::kObjectType);
        return true;
    }
    bool EndObject(rapidjson::SizeType) { return close(); }
    bool StartArray() {
        open_.emplace_back(rapidjson::kArrayType);
        return true;
    }
    bool EndArray(rapidjson::SizeType) { return close(); }

    JsonValue& root() { return root_; }

private:
    // Places a finished value: with nothing open it is the root, in an object it takes the newest
    // waiting key, in an array it is appended.
    bool add(JsonValue&& value) {
        if (open_.empty()) {
            root_ = std::move(value);
        } else if (open_.back().IsObject()) {
            // AddMember takes over both key and value and leaves them null, so the emptied key is
            // then dropped. It does not look for an existing member of that name.
            open_.back().AddMember(keys_.back(), value, allocator_);
            keys_.pop_back();
        } else {
            open_.back().PushBack(value, allocator_);
        }
        return true;
    }
    bool close() {
        // The container must leave the stack before it is added, so that `add` sees its parent on
        // top, or an empty stack for the root.
        JsonValue done(std::move(open_.back()));
        open_.pop_back();
        return add(std::move(done));
    }

    rapidjson::Document::AllocatorType& allocator_;
    // Containers begun but not yet closed, innermost last.
    std::vector<JsonValue> open_;
    std::vector<JsonValue> keys_;
    JsonValue root_;
};

/// Deepest nesting of objects and arrays in the text (outside strings).
int jsonNesting(const std::string& text) {
    int depth = 0, deepest = 0;
    bool inString = false;
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (inString) {
            // Skips the character after a backslash, so an escaped quote does not end the string.
            if (c == '\\') ++i;
            else if (c == '"') inString = false;
        } else if (c == '"') {
            inString = true;
        } else if (c == '{' || c == '[') {
            deepest = std::max(deepest, ++depth);
        } else if (c == '}' || c == ']') {
            --depth;
        }
    }
    return deepest;
}

}  // namespace

bool parseModelJson(std::span<const uint8_t> text, rapidjson::Document& document) {
    const char* chars = reinterpret_cast<const char*>(text.data());
    // A private copy parsed in place; the text ends at its first NUL.
    std::string copy(chars ? chars : "", text.empty() ? 0 : strnlen(chars, text.size()));
    // A text refused for its nesting or its syntax leaves the document null, not holding an
    // earlier tree.
    document.SetNull();
    // Checked before parsing because the reader recurses once per level, and a deeply nested text
    // could exhaust the stack.
    if (jsonNesting(copy) > kMaxJsonNesting) return false;
    ValueBuilder builder(document.GetAllocator());
    rapidjson::Reader reader;
    // Parsing in place writes decoded strings over the buffer and needs a terminating NUL, both of
    // which the std::string copy provides.
    rapidjson::InsituStringStream stream(copy.data());
    if (reader.Parse<rapidjson::kParseInsituFlag>(stream, builder).IsError()) return false;
    // Assigns through the value base class, so just the tree moves in and the document keeps the
    // allocator that owns its memory.
    static_cast<JsonValue&>(document) = std::move(builder.root());
    // A root such as [1] or 5 parses but still gives false, because the readers expect members.
    return document.IsObject();
}

// A value that is not an object counts as lacking the key. The pointer returned leads into the
// document's tree and is valid only while that tree is unchanged.
const JsonValue* requireMember(const JsonValue& object, const char* key, ModelReadContext& context, int missingLine) {
    if (object.IsObject()) {
        auto it = object.FindMember(key);
        if (it != object.MemberEnd()) return &it->value;
    }
    reportJsonError(context, missingLine);
    return nullptr;
}

namespace {

// `accept` both tests the value and stores it. Each caller's function tests first, so a refused
// value leaves the output untouched.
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
    // Tested before the cast, as converting a double beyond the float range is undefined: 1e39 is
    // refused, the largest float being about 3.4e38. A number too small for a float, such as
    // 1e-60, passes and becomes 0.
    if (!std::isfinite(d) || std::fabs(d) > double(FLT_MAX)) return false;
    out = float(d);
    return true;
}

bool readIntMember(const JsonValue& object, const char* key, ModelReadContext& context, int missingLine,
                   int wrongLine, int32_t& out, int64_t lo, int64_t hi) {
    return readMember(object, key, context, missingLine, wrongLine, [&](const JsonValue& v) {
        // IsInt refuses 5.0 and 3000000000 alike, the first being a double and the second too
        // large for 32 bits. Both limits are inclusive.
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
    // IsDouble depends on how the number was written: 1.0 and 1e0 pass, while 1 is stored as an
    // integer and gives `wrongLine`.
    return readMember(object, key, context, missingLine, wrongLine,
                      [&](const JsonValue& v) { return v.IsDouble() && jsonToFloat(v, out); });
}

bool readBoolMember(const JsonValue& object, const char* key, ModelReadContext& context, int missingLine,
                    int wrongLine, bool& out) {
    return readMember(object, key, context, missingLine, wrongLine, [&](const JsonValue& v) {
        // The numbers 0 and 1 do not count as booleans.
        if (!v.IsBool()) return false;
        out = v.GetBool();
        return true;
    });
}

bool readStringMember(const JsonValue& object, const char* key, ModelReadContext& context, int missingLine,
                      int wrongLine, std::string& out) {
    return readMember(object, key, context, missingLine, wrongLine, [&](const JsonValue& v) {
        if (!v.IsString()) return false;
        // Assigned with its length, so a string containing an escaped NUL is kept whole.
        out.assign(v.GetString(), v.GetStringLength());
        return true;
    });
}

// Null covers both failures; only the logged line tells a missing key from a value that is not an
// object.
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

// Stops at the first failure, so a bad code hides a bad font. `out` is written only when both are
// valid.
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
    // The ranges asked for above make these casts lossless: code 65535 and font 255 still fit,
    // while 65536 was refused with `codeWrong`.
    out = OcrCharKey{uint16_t(code), uint8_t(font)};
    return true;
}

void readModelId(const JsonValue& object, ModelReadContext& context, std::string& out) {
    // The result is ignored so that the remaining members are still read, yet the error flag stays
    // raised and a caller that tests it, as readArchive does, refuses the document.
    readStringMember(object, "id", context, 69, 70, out);
}

// Logs nothing and raises no flag, leaving the caller to choose the report. A value that is not an
// object counts as missing, 1.0 counts as not an integer, and `out` changes only with kOk.
TypeRead readTypeMember(const JsonValue& object, int32_t& out) {
    if (!object.IsObject()) return TypeRead::kMissing;
    auto it = object.FindMember("type");
    if (it == object.MemberEnd()) return TypeRead::kMissing;
    if (!it->value.IsInt()) return TypeRead::kNotInteger;
    out = it->value.GetInt();
    return TypeRead::kOk;
}

}  // namespace ocr
