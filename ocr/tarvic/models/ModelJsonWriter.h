#pragma once
// The JSON writer of model documents: compact text with members and elements
// separated by commas, numbers in the shortest form that reads back to the
// same double, and strings escaped as JSON requires (other bytes are copied).

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace ocr {

class ModelJsonWriter {
public:
    void StartObject() { open('{'); }
    void EndObject() { close('}'); }
    void StartArray() { open('['); }
    void EndArray() { close(']'); }
    void Key(std::string_view key);
    void String(std::string_view text);
    void String(const char* text, size_t length) { String(std::string_view(text, length)); }
    void Int(int32_t value) { Int64(value); }
    void Int64(int64_t value);
    /// Written with a decimal point or an exponent (1.0, not 1); a value that
    /// is not finite is written as null.
    void Double(double value);
    void Bool(bool value);
    void Null();

    /// The text written so far.
    const std::string& text() const { return text_; }

private:
    void open(char bracket);
    void close(char bracket);
    /// Writes the comma that separates a value from the one before it.
    void separate();

    std::string text_;
    /// Per open object or array: whether it holds a value yet.
    std::vector<bool> filled_;
    bool afterKey_ = false;
};

}  // namespace ocr
