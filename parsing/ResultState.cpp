/*
 * Maps a state to a string literal, so the pointer stays valid throughout and the caller must not
 * free it.
 */
#include "parsing/ResultState.h"

namespace qzx {

const char* resultStateName(RecognizerResultState state) {
    switch (state) {
        case RecognizerResultState::Empty: return "Empty";
        case RecognizerResultState::Uncertain: return "Uncertain";
        case RecognizerResultState::Valid: return "Valid";
        case RecognizerResultState::StageValid: return "StageValid";
    }
    return "";
}

}  // namespace qzx
