/*
 * Appends JSON to one string and places commas from two pieces of state: a stack with one flag per
 * open bracket, and a flag raised by a key. Every value, key and opening bracket passes through
 * separate() before its text is added. Balancing brackets and writing a key before each member's
 * value is left to the caller.
 */
#include "ocr/tarvic/models/ModelJsonWriter.h"

#include <cmath>

#include <rapidjson/internal/dtoa.h>

namespace ocr {

// For {"a":1,"b":2}, key "a" finds the flag false and sets it, the value 1 uses up afterKey_, and
// key "b" finds the flag true and gets the comma.
void ModelJsonWriter::separate() {
    if (afterKey_) {
        afterKey_ = false;
        return;
    }
    if (!filled_.empty()) {
        if (filled_.back()) text_ += ',';
        filled_.back() = true;
    }
}

void ModelJsonWriter::open(char bracket) {
    separate();
    text_ += bracket;
    filled_.push_back(false);
}

void ModelJsonWriter::close(char bracket) {
    if (!filled_.empty()) filled_.pop_back();
    text_ += bracket;
}

void ModelJsonWriter::Key(std::string_view key) {
    String(key);
    text_ += ':';
    afterKey_ = true;
}

void ModelJsonWriter::String(std::string_view value) {
    static const char kHex[] = "0123456789ABCDEF";
    separate();
    text_ += '"';
    for (char c : value) {
        // Plain char may be signed; without the cast, UTF-8 bytes from 0x80 up would count as
        // below 0x20 and be escaped.
        const auto byte = static_cast<unsigned char>(c);
        switch (c) {
            case '"': text_ += "\\\""; break;
            case '\\': text_ += "\\\\"; break;
            case '\b': text_ += "\\b"; break;
            case '\f': text_ += "\\f"; break;
            case '\n': text_ += "\\n"; break;
            case '\r': text_ += "\\r"; break;
            case '\t': text_ += "\\t"; break;
            default:
                if (byte < 0x20) {
                    text_ += "\\u00";
                    text_ += kHex[byte >> 4];
                    text_ += kHex[byte & 15];
                } else {
                    text_ += c;
                }
        }
    }
    text_ += '"';
}

void ModelJsonWriter::Int64(int64_t value) {
    separate();
    text_ += std::to_string(value);
}

void ModelJsonWriter::Double(double value) {
    if (!std::isfinite(value)) {
        // Null() separates for itself, so this branch must leave before separate() below, or a
        // second comma would appear.
        Null();
        return;
    }
    separate();
    char buffer[32];
    // dtoa returns the end of the digits and adds no terminator, so the length comes from the
    // pointers.
    const char* end = rapidjson::internal::dtoa(value, buffer);
    text_.append(buffer, size_t(end - buffer));
}

void ModelJsonWriter::Bool(bool value) {
    separate();
    text_ += value ? "true" : "false";
}

void ModelJsonWriter::Null() {
    separate();
    text_ += "null";
}

}  // namespace ocr
