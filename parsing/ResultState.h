#pragma once
// The state byte every recognizer, parser and processor result starts with.

#include <cstdint>

namespace qzx {

/// 0 Empty, 1 Uncertain, 2 Valid, 3 StageValid. Parsers and processors use
/// only the first three.
enum class RecognizerResultState : std::uint8_t {
    Empty = 0,
    Uncertain = 1,
    Valid = 2,
    StageValid = 3,
};

using ParserResultState = RecognizerResultState;

/// Rank used to combine the states of one run: Empty 0, Uncertain 1,
/// StageValid 2, Valid 3; any other value -1.
constexpr int resultStateRank(RecognizerResultState state) {
    switch (state) {
        case RecognizerResultState::Empty: return 0;
        case RecognizerResultState::Uncertain: return 1;
        case RecognizerResultState::StageValid: return 2;
        case RecognizerResultState::Valid: return 3;
    }
    return -1;
}

/// "Empty", "Uncertain", "Valid", "StageValid"; the empty string for any
/// other value.
const char* resultStateName(RecognizerResultState state);

/// Head of every entity result: the state comes first, the value follows in
/// the derived result type.
struct EntityResult {
    RecognizerResultState state_ = RecognizerResultState::Empty;
};

}  // namespace qzx
