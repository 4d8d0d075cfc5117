/*
 * Turns a nondeterministic machine into a deterministic automaton and runs texts through it.
 * convertToDfa fixes the order: the empty moves are folded into ordinary transitions, then
 * unreached states are dropped, then sets of the remaining states become automaton states. One
 * DfaBuildStats runs through the folding and the set construction, so both draw on the same work
 * bound. The input machine is rewritten on the way, so a caller that still needs it has to convert
 * a clone.
 */
#include "parsing/regex/Dfa.h"

#include <algorithm>
#include <atomic>
#include <deque>
#include <map>
#include <set>
#include <unordered_set>

#include "core/runtime/Log.h"

namespace qzx::regex {

// A missing transition or an automaton without states gives a null state, so the latter refuses
// even the empty text.
bool Dfa::accepts(std::u16string_view text) const {
    const DfaState* state = start();
    for (char16_t c : text) {
        if (!state) return false;
        state = state->next(c);
    }
    return state && state->accepting_;
}

// The cache is valid only while no state on the way gains an empty move, so ask for closures once
// the machine is complete.
const std::vector<NfaState*>& epsilonClosure(NfaState& state) {
    if (state.closureKnown_) return state.closure_;
    // States reached by this walk carry its number, so the walk needs no set
    // of its own.
    static std::atomic<uint64_t> walks{0};
    const uint64_t walk = ++walks;
    state.closure_.clear();
    for (NfaState* t : state.epsilon_) {
        if (t->visited_ == walk) continue;
        t->visited_ = walk;
        state.closure_.push_back(t);
    }
    // The closure list doubles as the breadth-first queue.
    for (size_t i = 0; i < state.closure_.size(); ++i) {
        for (NfaState* t : state.closure_[i]->epsilon_) {
            if (t->visited_ == walk) continue;
            t->visited_ = walk;
            state.closure_.push_back(t);
        }
    }
    state.closureKnown_ = true;
    return state.closure_;
}

namespace {

// Spends `units` of set work; false once the work bound is passed.
bool spend(DfaBuildStats& stats, size_t units) {
    stats.work += units;
    return stats.work <= kMaxDfaWork;
}

}  // namespace

bool eliminateEpsilon(Nfa& nfa, DfaBuildStats& stats) {
    // final_ is null after an earlier pass, which leaves nothing to fold.
    if (!nfa.final_) return true;
    for (auto& state : nfa.states_) {
        if (!spend(stats, epsilonClosure(*state).size())) return false;
    }
    // Closures are transitive, so it does not matter that some t was already extended earlier in
    // this loop: it gained only transitions that s collects anyway, and the duplicates go below.
    for (auto& state : nfa.states_) {
        NfaState& s = *state;
        for (NfaState* t : s.closure_) {
            if (t == nfa.final_) s.accepting_ = true;
            // A state on an empty cycle is in its own closure; inserting a vector's own range into
            // itself would be undefined behaviour.
            if (t == &s) continue;
            if (!spend(stats, t->transitions_.size())) return false;
            s.transitions_.insert(s.transitions_.end(), t->transitions_.begin(), t->transitions_.end());
        }
        std::sort(s.transitions_.begin(), s.transitions_.end());
        s.transitions_.erase(std::unique(s.transitions_.begin(), s.transitions_.end()), s.transitions_.end());
    }
    for (auto& state : nfa.states_) {
        state->closure_.clear();
        state->closure_.shrink_to_fit();
        state->closureKnown_ = false;
        state->epsilon_.clear();
    }
    nfa.final_ = nullptr;
    return true;
}

// Follows transitions_ alone, so it has to run after the empty moves are folded in; before that it
// would destroy states reached only through them.
void pruneUnreachable(Nfa& nfa) {
    if (!nfa.start_) return;
    std::unordered_set<const NfaState*> reached{nfa.start_};
    std::deque<const NfaState*> queue{nfa.start_};
    while (!queue.empty()) {
        const NfaState* s = queue.front();
        queue.pop_front();
        for (const auto& [c, t] : s->transitions_) {
            if (reached.insert(t).second) queue.push_back(t);
        }
    }
    std::erase_if(nfa.states_, [&](const std::unique_ptr<NfaState>& s) { return !reached.count(s.get()); });
}

namespace {

using StateSet = std::vector<const NfaState*>;  // sorted, unique

struct StateSetHash {
    size_t operator()(const StateSet& set) const {
        size_t h = set.size();
        for (const NfaState* s : set) h = h * 1000003u ^ std::hash<const NfaState*>{}(s);
        return h;
    }
};

}  // namespace

std::unique_ptr<Dfa> buildDfa(const Nfa& nfa, DfaBuildStats& stats) {
    auto dfa = std::make_unique<Dfa>();
    if (!nfa.start_) return dfa;
    std::unordered_map<StateSet, DfaState*, StateSetHash> made;
    std::deque<std::pair<StateSet, DfaState*>> queue;
    // A set is kept twice (the map's key and the queue's copy); false past the
    // bounds.
    auto makeState = [&](const StateSet& set, DfaState*& state) {
        if (dfa->states_.size() >= kMaxDfaStates || !spend(stats, 2 * set.size())) return false;
        dfa->states_.push_back(std::make_unique<DfaState>());
        // The pointer stays valid as states_ grows, since the vector moves the owning pointers and
        // not the states.
        state = dfa->states_.back().get();
        state->index_ = static_cast<uint32_t>(dfa->states_.size() - 1);
        state->accepting_ = std::any_of(set.begin(), set.end(), [](const NfaState* s) { return s->accepting_; });
        made.emplace(set, state);
        queue.emplace_back(set, state);
        stats.states = dfa->states_.size();
        return true;
    };
    DfaState* first = nullptr;
    if (!makeState(StateSet{nfa.start_}, first)) return nullptr;
    std::vector<NfaTransition> moves;  // of one subset, sorted by code unit, then target
    StateSet key;
    while (!queue.empty()) {
        const StateSet set = std::move(queue.front().first);
        DfaState* from = queue.front().second;
        queue.pop_front();
        // The bounds are checked while the target sets grow, so a pattern
        // whose sets explode is refused before they are built.
        moves.clear();
        for (const NfaState* s : set) {
            if (!spend(stats, s->transitions_.size())) return nullptr;
            moves.insert(moves.end(), s->transitions_.begin(), s->transitions_.end());
        }
        // Sorting puts the moves of one code unit side by side with ascending targets, so each run
        // yields a sorted key that can be looked up in made. For ab|ac the start has two moves on
        // a, and they join into one key of two states.
        std::sort(moves.begin(), moves.end());
        moves.erase(std::unique(moves.begin(), moves.end()), moves.end());
        for (size_t i = 0; i < moves.size();) {
            const char16_t c = moves[i].first;
            key.clear();
            for (; i < moves.size() && moves[i].first == c; ++i) key.push_back(moves[i].second);
            if (!spend(stats, key.size())) return nullptr;  // hashing and comparing the set
            auto it = made.find(key);
            DfaState* to = nullptr;
            if (it != made.end()) {
                to = it->second;
            } else if (!makeState(key, to)) {
                return nullptr;
            }
            from->transitions_[c] = to;
            if (++stats.transitions > kMaxDfaTransitions) return nullptr;
        }
    }
    return dfa;
}

std::unique_ptr<Dfa> convertToDfa(Nfa& nfa, uint32_t& status, DfaBuildStats* stats) {
    DfaBuildStats spent;
    std::unique_ptr<Dfa> dfa;
    if (eliminateEpsilon(nfa, spent)) {
        pruneUnreachable(nfa);
        dfa = buildDfa(nfa, spent);
    }
    // Either stage can be the one that ran out; a machine without a start gives an automaton with
    // no states and is not a failure.
    if (!dfa) {
        QZX_LOG(kLogError, "Pattern too large for the automaton limits (%zu states at most)", kMaxDfaStates);
        status = kRegexSyntaxError;
    }
    if (stats) *stats = spent;
    return dfa;
}

}  // namespace qzx::regex
