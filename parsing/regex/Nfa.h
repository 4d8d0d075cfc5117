#pragma once
// Nondeterministic automaton over UTF-16 code units and the compiler that
// builds it from a pattern of the field parsers' regular-expression dialect
// (Thompson's construction driven by a stack of partial machines).
//
// The dialect: literals, "\n" "\t" "\r", "\d", "\s" (space, 9..13, U+2028,
// U+2029), "\w" (one or more of [a-zA-Z0-9_]), "." and "[^...]" over a
// caller-supplied alphabet, classes with ranges, groups, '|', '*', '+', '?'
// and intervals {m}, {m,}, {m,n}. Anchors are refused: the extraction tries
// every start position itself.

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <unordered_set>
#include <utility>
#include <vector>

namespace qzx::regex {

/// Alphabet of '.' and negated classes; empty means "not defined".
using Alphabet = std::unordered_set<char16_t>;

struct NfaState;
/// One transition: on a code unit to a target state.
using NfaTransition = std::pair<char16_t, NfaState*>;

struct NfaState {
    /// Sorted by code unit, then target; no duplicates. One flat list keeps a
    /// state's transitions in a single allocation however many there are.
    std::vector<NfaTransition> transitions_;
    /// Set on the final state of a machine while it is being built.
    bool accepting_ = false;
    std::vector<NfaState*> epsilon_;
    bool closureKnown_ = false;
    std::vector<NfaState*> closure_;
    /// Walk number of the closure search that last reached this state.
    uint64_t visited_ = 0;

    /// Adds an empty move (once) and forgets the cached closure.
    void addEpsilon(NfaState* target);
};

struct Nfa {
    std::vector<std::unique_ptr<NfaState>> states_;
    NfaState* start_ = nullptr;
    NfaState* final_ = nullptr;
    /// A '|' closed this machine: the next machine merged into it forms an
    /// alternation.
    bool pendingAlternation_ = false;

    /// A machine without states marks an open group on the compiler's stack.
    bool isGroupMarker() const { return states_.empty(); }
    size_t transitionCount() const;
};

/// Status codes of the compiler (and of the automaton build).
enum : uint32_t {
    kRegexOk = 0,
    kRegexNothingToCompile = 1,
    kRegexSyntaxError = 42,
    kRegexNeedsAlphabet = 43,
};

/// Bounds that keep a pattern from an application within time and memory.
inline constexpr uint32_t kMaxIntervalCount = 1000;
inline constexpr size_t kMaxNfaStates = 20000;
inline constexpr size_t kMaxNfaTransitions = 100000;

/// Compiles `pattern`; `status` is set to 0 by the caller. Returns the
/// machine, or null with status 42 (syntax error or a bound exceeded), 43
/// ('.' or a negated class with an empty alphabet) or 1 (nothing to compile).
/// Every failure is logged.
std::unique_ptr<Nfa> compileNfa(const std::u16string& pattern, uint32_t& status, const Alphabet& alphabet);

// Building blocks; each changes its first operand in place.
std::unique_ptr<Nfa> single(char16_t c);
/// A two-state machine with one transition per member.
std::unique_ptr<Nfa> anyOf(const std::set<char16_t>& members);
/// Matches the empty string only.
std::unique_ptr<Nfa> emptyMatch();
void concatenate(Nfa& a, std::unique_ptr<Nfa> b);
void alternate(Nfa& a, std::unique_ptr<Nfa> b);
void star(Nfa& a);
void plus(Nfa& a);
void optional(Nfa& a);
std::unique_ptr<Nfa> clone(const Nfa& a);
void merge(Nfa& a, std::unique_ptr<Nfa> b);

}  // namespace qzx::regex
