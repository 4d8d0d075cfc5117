#include "parsing/regex/Dfa.h"

#include <algorithm>
#include <deque>
#include <map>
#include <set>
#include <unordered_set>

#include "core/runtime/Log.h"

namespace qzx::regex {

bool Dfa::accepts(std::u16string_view text) const {
    const DfaState* state = start();
    for (char16_t c : text) {
        if (!state) return false;
        state = state->next(c);
    }
    return state && state->accepting_;
}

const std::vector<NfaState*>& epsilonClosure(NfaState& state) {
    if (state.closureKnown_) return state.closure_;
    state.closure_.clear();
    std::unordered_set<NfaState*> seen;
    std::deque<NfaState*> queue(state.epsilon_.begin(), state.epsilon_.end());
    while (!queue.empty()) {
        NfaState* next = queue.front();
        queue.pop_front();
        if (!seen.insert(next).second) continue;
        state.closure_.push_back(next);
        for (NfaState* t : next->epsilon_) {
            if (!seen.count(t)) queue.push_back(t);
        }
    }
    state.closureKnown_ = true;
    return state.closure_;
}

bool eliminateEpsilon(Nfa& nfa, size_t& work) {
    if (!nfa.final_) return true;
    for (auto& state : nfa.states_) {
        work += epsilonClosure(*state).size();
        if (work > kMaxDfaWork) return false;
    }
    for (auto& state : nfa.states_) {
        NfaState& s = *state;
        for (NfaState* t : s.closure_) {
            if (t == nfa.final_) s.accepting_ = true;
            if (t == &s) continue;
            for (const auto& [c, targets] : t->transitions_) {
                work += targets.size();
                if (work > kMaxDfaWork) return false;
                s.transitions_[c].insert(targets.begin(), targets.end());
            }
        }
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

void pruneUnreachable(Nfa& nfa) {
    if (!nfa.start_) return;
    std::unordered_set<const NfaState*> reached{nfa.start_};
    std::deque<const NfaState*> queue{nfa.start_};
    while (!queue.empty()) {
        const NfaState* s = queue.front();
        queue.pop_front();
        for (const auto& [c, targets] : s->transitions_) {
            for (const NfaState* t : targets) {
                if (reached.insert(t).second) queue.push_back(t);
            }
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

std::unique_ptr<Dfa> buildDfa(const Nfa& nfa, size_t& work) {
    auto dfa = std::make_unique<Dfa>();
    if (!nfa.start_) return dfa;
    std::unordered_map<StateSet, DfaState*, StateSetHash> made;
    std::deque<std::pair<StateSet, DfaState*>> queue;
    size_t transitions = 0;
    auto makeState = [&](const StateSet& set) {
        dfa->states_.push_back(std::make_unique<DfaState>());
        DfaState* state = dfa->states_.back().get();
        state->index_ = static_cast<uint32_t>(dfa->states_.size() - 1);
        state->accepting_ = std::any_of(set.begin(), set.end(), [](const NfaState* s) { return s->accepting_; });
        made.emplace(set, state);
        queue.emplace_back(set, state);
        work += set.size();
        return state;
    };
    makeState(StateSet{nfa.start_});
    std::map<char16_t, StateSet> moves;
    while (!queue.empty()) {
        const StateSet set = std::move(queue.front().first);
        DfaState* from = queue.front().second;
        queue.pop_front();
        moves.clear();
        for (const NfaState* s : set) {
            for (const auto& [c, targets] : s->transitions_) {
                StateSet& move = moves[c];
                move.insert(move.end(), targets.begin(), targets.end());
                work += targets.size();
            }
        }
        if (work > kMaxDfaWork) return nullptr;
        for (auto& [c, key] : moves) {
            std::sort(key.begin(), key.end());
            key.erase(std::unique(key.begin(), key.end()), key.end());
            auto it = made.find(key);
            DfaState* to = nullptr;
            if (it != made.end()) {
                to = it->second;
            } else {
                if (dfa->states_.size() >= kMaxDfaStates) return nullptr;
                to = makeState(key);
            }
            from->transitions_[c] = to;
            if (++transitions > kMaxDfaTransitions) return nullptr;
        }
    }
    return dfa;
}

std::unique_ptr<Dfa> convertToDfa(Nfa& nfa, uint32_t& status) {
    size_t work = 0;
    std::unique_ptr<Dfa> dfa;
    if (eliminateEpsilon(nfa, work)) {
        pruneUnreachable(nfa);
        dfa = buildDfa(nfa, work);
    }
    if (!dfa) {
        QZX_LOG(kLogError, "Pattern too large for the automaton limits (%zu states at most)", kMaxDfaStates);
        status = kRegexSyntaxError;
    }
    return dfa;
}

}  // namespace qzx::regex
