#pragma once
// Deterministic automaton over UTF-16 code units, built from a compiled
// machine by epsilon elimination, pruning and the subset construction.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "parsing/regex/Nfa.h"

namespace qzx::regex {

struct DfaState {
    std::unordered_map<char16_t, DfaState*> transitions_;
    bool accepting_ = false;
    /// Position in the automaton's state list (start = 0).
    uint32_t index_ = 0;

    const DfaState* next(char16_t c) const {
        auto it = transitions_.find(c);
        return it == transitions_.end() ? nullptr : it->second;
    }
};

struct Dfa {
    /// Breadth-first from the start; the first one is the start state.
    std::vector<std::unique_ptr<DfaState>> states_;

    const DfaState* start() const { return states_.empty() ? nullptr : states_.front().get(); }
    /// Whether the whole text leads from the start to an accepting state.
    bool accepts(std::u16string_view text) const;
};

/// Bounds of the conversion: a pattern whose automaton grows past them is
/// refused instead of taking unbounded time and memory. They are checked as
/// the work is done (every closure member, copied transition, subset member
/// and subset lookup counts one unit), so a refused pattern costs no more than
/// an accepted one at the bounds: a few tens of milliseconds.
inline constexpr size_t kMaxDfaStates = 10000;
inline constexpr size_t kMaxDfaTransitions = 200000;
inline constexpr size_t kMaxDfaWork = 400000;

/// What a conversion spent: units of set work and automaton states made, up
/// to the point where it finished or was refused.
struct DfaBuildStats {
    size_t work = 0;
    size_t states = 0;
    size_t transitions = 0;
};

/// Every state reachable from `state` by one or more empty moves (the state
/// itself only through a cycle); cached in the state.
const std::vector<NfaState*>& epsilonClosure(NfaState& state);

/// Folds the empty moves into the transitions and acceptance flags and drops
/// the final-state pointer. False (machine unusable) past the work bound.
bool eliminateEpsilon(Nfa& nfa, DfaBuildStats& stats);

/// Destroys the states that no transition path from the start reaches.
void pruneUnreachable(Nfa& nfa);

/// The subset construction over an epsilon-free machine. An automaton without
/// states when the machine has no start; null past the bounds.
std::unique_ptr<Dfa> buildDfa(const Nfa& nfa, DfaBuildStats& stats);

/// The whole conversion; null with status 42 and a log line past the bounds.
/// `stats`, when given, receives what the conversion spent.
std::unique_ptr<Dfa> convertToDfa(Nfa& nfa, uint32_t& status, DfaBuildStats* stats = nullptr);

}  // namespace qzx::regex
