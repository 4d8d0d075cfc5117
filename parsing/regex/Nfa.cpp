/*
 * Compiles a pattern text into a nondeterministic machine joined by empty moves. Small machines
 * for single characters and sets are combined by concatenation, alternation and the quantifiers,
 * which rewire states in place. The compiler walks the pattern once, keeps operands and group
 * markers on a stack and merges neighbours only when a |, a ) or the end of the pattern forces it.
 * Growth is charged against state and transition bounds as machines are added, and the first
 * failure sets the status, stops the walk and yields no machine.
 */
#include "parsing/regex/Nfa.h"

#include <algorithm>
#include <unordered_map>
#include <utility>

#include "core/runtime/Log.h"

namespace qzx::regex {

void NfaState::addEpsilon(NfaState* target) {
    if (std::find(epsilon_.begin(), epsilon_.end(), target) == epsilon_.end()) epsilon_.push_back(target);
    closureKnown_ = false;
}

// Empty moves are not counted, so the transition bound covers only moves that take a character.
size_t Nfa::transitionCount() const {
    size_t count = 0;
    for (const auto& state : states_) count += state->transitions_.size();
    return count;
}

namespace {

NfaState* appendState(Nfa& machine) {
    machine.states_.push_back(std::make_unique<NfaState>());
    return machine.states_.back().get();
}

// Only the owning pointers move; the states keep their addresses, so start_, final_ and the moves
// between states stay valid after b is gone.
void appendStates(Nfa& a, Nfa& b) {
    a.states_.reserve(a.states_.size() + b.states_.size());
    for (auto& state : b.states_) a.states_.push_back(std::move(state));
    b.states_.clear();
}

}  // namespace

// Sets the shape the combining functions rely on: one start, and one final state that is the only
// accepting one.
std::unique_ptr<Nfa> single(char16_t c) {
    auto machine = std::make_unique<Nfa>();
    NfaState* s = appendState(*machine);
    NfaState* f = appendState(*machine);
    s->transitions_.emplace_back(c, f);
    f->accepting_ = true;
    machine->start_ = s;
    machine->final_ = f;
    return machine;
}

// With no members the start has no way out and the machine matches nothing, as for a negated class
// that covers the whole alphabet.
std::unique_ptr<Nfa> anyOf(const std::set<char16_t>& members) {
    auto machine = std::make_unique<Nfa>();
    NfaState* s = appendState(*machine);
    NfaState* f = appendState(*machine);
    s->transitions_.reserve(members.size());
    for (char16_t c : members) s->transitions_.emplace_back(c, f);  // members come in order
    f->accepting_ = true;
    machine->start_ = s;
    machine->final_ = f;
    return machine;
}

std::unique_ptr<Nfa> emptyMatch() {
    auto machine = std::make_unique<Nfa>();
    NfaState* s = appendState(*machine);
    NfaState* f = appendState(*machine);
    s->addEpsilon(f);
    f->accepting_ = true;
    machine->start_ = s;
    machine->final_ = f;
    return machine;
}

void concatenate(Nfa& a, std::unique_ptr<Nfa> b) {
    appendStates(a, *b);
    // The old final is linked before final_ is replaced, and it must stop accepting, or ab would
    // accept a alone.
    a.final_->addEpsilon(b->start_);
    a.final_->accepting_ = false;
    a.final_ = b->final_;
}

void alternate(Nfa& a, std::unique_ptr<Nfa> b) {
    appendStates(a, *b);
    // Fresh start and final states keep loops inside one alternative. If a+|b led from the old
    // start of a+ to b, the loop back would also let ab match.
    NfaState* s = appendState(a);
    NfaState* f = appendState(a);
    s->addEpsilon(a.start_);
    s->addEpsilon(b->start_);
    a.final_->addEpsilon(f);
    b->final_->addEpsilon(f);
    a.final_->accepting_ = false;
    b->final_->accepting_ = false;
    f->accepting_ = true;
    a.start_ = s;
    a.final_ = f;
    a.pendingAlternation_ = false;
}

void plus(Nfa& a) { a.final_->addEpsilon(a.start_); }

void optional(Nfa& a) {
    NfaState* s = appendState(a);
    NfaState* f = appendState(a);
    s->addEpsilon(a.start_);
    s->addEpsilon(f);
    a.final_->addEpsilon(f);
    a.final_->accepting_ = false;
    f->accepting_ = true;
    a.start_ = s;
    a.final_ = f;
}

void star(Nfa& a) {
    // An optional machine whose old final also leads back to its old start.
    NfaState* oldStart = a.start_;
    // Both are saved first because optional replaces start_ and final_ with new states.
    NfaState* oldFinal = a.final_;
    optional(a);
    oldFinal->addEpsilon(oldStart);
}

std::unique_ptr<Nfa> clone(const Nfa& a) {
    auto copy = std::make_unique<Nfa>();
    std::unordered_map<const NfaState*, NfaState*> map;
    map.reserve(a.states_.size());
    copy->states_.reserve(a.states_.size());
    // All copies are made before any link, because transitions can lead forward or back to states
    // at any index; copy and source share the index.
    for (const auto& state : a.states_) map[state.get()] = appendState(*copy);
    auto mapped = [&](const NfaState* state) -> NfaState* {
        if (!state) return nullptr;
        auto it = map.find(state);
        return it == map.end() ? nullptr : it->second;
    };
    for (size_t i = 0; i < a.states_.size(); ++i) {
        const NfaState& from = *a.states_[i];
        NfaState& to = *copy->states_[i];
        to.accepting_ = from.accepting_;
        to.transitions_.reserve(from.transitions_.size());
        for (const auto& [c, t] : from.transitions_) to.transitions_.emplace_back(c, mapped(t));
        std::sort(to.transitions_.begin(), to.transitions_.end());  // the copies' addresses order differently
        for (NfaState* t : from.epsilon_) to.epsilon_.push_back(mapped(t));
    }
    copy->start_ = mapped(a.start_);
    copy->final_ = mapped(a.final_);
    copy->pendingAlternation_ = a.pendingAlternation_;
    return copy;
}

// The flag of the lower machine a decides: when set, its | is still waiting for the right side,
// which is b.
void merge(Nfa& a, std::unique_ptr<Nfa> b) {
    if (a.pendingAlternation_) {
        alternate(a, std::move(b));
    } else {
        concatenate(a, std::move(b));
    }
}

namespace {

const std::set<char16_t>& digitMembers() {
    static const std::set<char16_t> members = {u'0', u'1', u'2', u'3', u'4', u'5', u'6', u'7', u'8', u'9'};
    return members;
}

const std::set<char16_t>& whitespaceMembers() {
    static const std::set<char16_t> members = {u' ', 9, 10, 13, 11, 12, 0x2028, 0x2029};
    return members;
}

// Characters other than n, t and r stand for themselves, which is how \. or \( becomes a literal.
char16_t escapedUnit(char16_t c) {
    switch (c) {
        case u'n': return 10;
        case u't': return 9;
        case u'r': return 13;
        default: return c;
    }
}

// The stack holds operands that follow one another, group markers, and left sides of a | that wait
// for the right side. Neighbours are left unjoined so that a quantifier reaches just the last
// operand: for ab* the stack holds a and b, and the star wraps b alone.
class Compiler {
public:
    Compiler(const std::u16string& pattern, uint32_t& status, const Alphabet& alphabet)
        : pattern_(pattern), status_(status), alphabet_(alphabet) {}

    std::unique_ptr<Nfa> run();

private:
    using Stack = std::vector<std::unique_ptr<Nfa>>;

    // Logs at level 4 (through the caller's literal format), sets the status
    // and marks the compilation failed.
#define REGEX_FAIL(code, ...)              \
    do {                                   \
        QZX_LOG(kLogError, __VA_ARGS__);   \
        status_ = (code);                  \
        failed_ = true;                    \
    } while (0)
    void failBounds(size_t pos) {
        REGEX_FAIL(kRegexSyntaxError, "Pattern too large for the automaton limits at pos: %zu", pos);
    }

    // Accounts for new states and transitions; false (and failed) beyond the bounds.
    bool account(size_t states, size_t transitions, size_t pos) {
        // Subtracting on the bound's side avoids overflow; the totals never pass the bounds, so
        // the differences cannot wrap.
        if (states > kMaxNfaStates - states_ || transitions > kMaxNfaTransitions - transitions_) {
            failBounds(pos);
            return false;
        }
        states_ += states;
        transitions_ += transitions;
        return true;
    }
    bool push(std::unique_ptr<Nfa> machine, size_t pos) {
        if (!account(machine->states_.size(), machine->transitionCount(), pos)) return false;
        stack_.push_back(std::move(machine));
        return true;
    }
    bool topIsMachine() const { return !stack_.empty() && !stack_.back()->isGroupMarker(); }

    // Merges the top machine into the ones below it until a group marker (or
    // the bottom) is on top; returns the merged machine.
    std::unique_ptr<Nfa> mergeDown() {
        std::unique_ptr<Nfa> current = std::move(stack_.back());
        stack_.pop_back();
        // Joining from the top down makes | bind looser than sequence: for a|bc the stack holds
        // the waiting a, then b and c, so b and c are joined first and a is then set against bc.
        while (topIsMachine()) {
            std::unique_ptr<Nfa> lower = std::move(stack_.back());
            stack_.pop_back();
            merge(*lower, std::move(current));
            current = std::move(lower);
        }
        return current;
    }

    void alternation(size_t pos);
    void closeGroup(size_t pos);
    void quantifier(char16_t op, size_t pos);
    // Returns the index of the closing '}' (or of the end on failure).
    size_t interval(size_t pos);
    size_t characterClass(size_t pos);
    void wordRun(size_t pos);
    std::unique_ptr<Nfa> finish();

    // Pattern, status and alphabet are held by reference, so a Compiler must not outlive the
    // arguments it was given.
    const std::u16string& pattern_;
    uint32_t& status_;
    const Alphabet& alphabet_;
    Stack stack_;
    bool failed_ = false;
    size_t states_ = 0;
    size_t transitions_ = 0;
};

void Compiler::alternation(size_t pos) {
    // An empty alternative (nothing on the left within the group) is outside
    // the dialect.
    if (!topIsMachine() || stack_.back()->pendingAlternation_) {
        REGEX_FAIL(kRegexSyntaxError, "Unable to apply | operator at pos: %zu", pos);
        return;
    }
    // For a|b|c the second | first joins a and b, which clears the flag, and the result then waits
    // for c.
    std::unique_ptr<Nfa> merged = mergeDown();
    merged->pendingAlternation_ = true;
    stack_.push_back(std::move(merged));
}

void Compiler::closeGroup(size_t pos) {
    if (stack_.empty()) {
        REGEX_FAIL(kRegexSyntaxError, "Unbalanced parenthesis, char pos: %zu", pos);
        return;
    }
    if (stack_.back()->isGroupMarker()) {
        REGEX_FAIL(kRegexSyntaxError, "Empty group at pos: %zu", pos);
        return;
    }
    if (stack_.back()->pendingAlternation_) {
        REGEX_FAIL(kRegexSyntaxError, "Unable to apply | operator at pos: %zu", pos);
        return;
    }
    std::unique_ptr<Nfa> merged = mergeDown();
    // No marker below the merged operands means the ) had no matching (.
    if (stack_.empty()) {
        REGEX_FAIL(kRegexSyntaxError, "Unbalanced parenthesis, char pos: %zu", pos);
        return;
    }
    stack_.pop_back();  // the group marker
    // The group is now a single operand, so a quantifier after it covers all of it.
    stack_.push_back(std::move(merged));
}

void Compiler::quantifier(char16_t op, size_t pos) {
    if (!topIsMachine()) {
        if (op == u'*') REGEX_FAIL(kRegexSyntaxError, "Unable to apply * operator at pos: %zu", pos);
        if (op == u'+') REGEX_FAIL(kRegexSyntaxError, "Unable to apply + operator at pos: %zu", pos);
        if (op == u'?') REGEX_FAIL(kRegexSyntaxError, "Unable to apply ? operator at pos: %zu", pos);
        return;
    }
    Nfa& top = *stack_.back();
    if (op == u'+') {
        plus(top);
        return;
    }
    // The other two quantifiers add two states linked by empty moves, which carry no transition
    // charge; + adds no state at all.
    if (!account(2, 0, pos)) return;
    if (op == u'*') {
        star(top);
    } else {
        optional(top);
    }
}

// Expands a count into copies on the stack, which later merge like operands written out by hand.
size_t Compiler::interval(size_t pos) {
    if (!topIsMachine() || stack_.back()->pendingAlternation_) {
        REGEX_FAIL(kRegexSyntaxError, "Invalid position for '{' at %zu", pos);
        return pos;
    }
    uint64_t numbers[2] = {0, 0};
    bool comma = false;
    // Tells {2,}, which has no maximum, from {2,0}, which is refused below. A missing minimum
    // counts as 0, so {,3} equals {0,3}.
    bool secondDigits = false;
    size_t i = pos + 1;
    for (; i < pattern_.size() && pattern_[i] != u'}'; ++i) {
        const char16_t c = pattern_[i];
        if (c == u',') {
            if (comma) {
                REGEX_FAIL(kRegexSyntaxError, "Double ',' in interval specification!");
                return i;
            }
            comma = true;
        } else if (c >= u'0' && c <= u'9') {
            uint64_t& n = numbers[comma ? 1 : 0];
            if (comma) secondDigits = true;
            // Saturates above the bound; the bound check below refuses it.
            n = std::min<uint64_t>(n * 10 + (c - u'0'), uint64_t{kMaxIntervalCount} + 1);
        } else {
            REGEX_FAIL(kRegexSyntaxError, "Invalid character in interval specification!");
            return i;
        }
    }
    if (i >= pattern_.size()) {
        REGEX_FAIL(kRegexSyntaxError, "Unterminated '{'");
        return i;
    }
    const uint64_t m = numbers[0];
    const uint64_t n = numbers[1];
    if (m > kMaxIntervalCount || n > kMaxIntervalCount) {
        REGEX_FAIL(kRegexSyntaxError, "Interval count above %u at pos: %zu", static_cast<unsigned>(kMaxIntervalCount), pos);
        return i;
    }
    if (comma && secondDigits && n < m) {
        REGEX_FAIL(kRegexSyntaxError, "Interval maximum below its minimum at pos: %zu", pos);
        return i;
    }
    const Nfa& x = *stack_.back();
    const size_t xStates = x.states_.size();
    const size_t xTransitions = x.transitionCount();
    // Checks the whole expansion before copying anything.
    auto fits = [&](uint64_t copies, uint64_t extraStates) {
        const uint64_t states = copies * xStates + extraStates;
        const uint64_t transitions = copies * xTransitions;
        if (states > kMaxNfaStates - states_ || transitions > kMaxNfaTransitions - transitions_) {
            failBounds(pos);
            return false;
        }
        return true;
    };
    if (!comma || (secondDigits && n == m)) {
        if (m == 0) {
            // The repeated machine is discarded, so its charge is given back before the two states
            // of the empty match are charged. x refers to that machine and must not be used past
            // the assignment.
            states_ -= std::min(states_, xStates);
            transitions_ -= std::min(transitions_, xTransitions);
            stack_.back() = emptyMatch();
            account(2, 0, pos);
        } else if (m >= 2) {
            if (!fits(m - 1, 0)) return i;
            // x is still valid while stack_ grows, because the vector moves the pointers to the
            // machines and not the machines. For a{3} two copies join the one already there.
            for (uint64_t k = 1; k < m; ++k) push(clone(x), pos);
        }
    } else if (!secondDigits) {
        // a{2,} becomes a a a*: two copies are added and the last is starred, so three machines of
        // two states plus the two of the star make eight.
        if (!fits(m, 2)) return i;
        for (uint64_t k = 0; k < m; ++k) push(clone(*stack_.back()), pos);
        account(2, 0, pos);
        star(*stack_.back());
    } else {
        // n is greater than m here, so n - m - 1 cannot wrap. a{2,5} becomes a a a? a? a?: four
        // copies besides the machine already there, and 2 + 2 * 2 = 6 states for the three
        // optional wrappers.
        if (!fits(m + (n - m - 1), 2 + 2 * (n - m - 1))) return i;
        for (uint64_t k = 0; k < m; ++k) push(clone(*stack_.back()), pos);
        account(2, 0, pos);
        // The required copies have to be made first; from here on the top is optional and so are
        // its clones.
        optional(*stack_.back());
        for (uint64_t k = 0; k + 1 < n - m; ++k) push(clone(*stack_.back()), pos);
    }
    return i;
}

size_t Compiler::characterClass(size_t pos) {
    size_t i = pos + 1;
    bool negated = false;
    if (i < pattern_.size() && pattern_[i] == u'^') {
        negated = true;
        ++i;
    }
    // A negated class is the alphabet minus its members, so without an alphabet there is nothing
    // to subtract from.
    if (negated && alphabet_.empty()) {
        REGEX_FAIL(kRegexNeedsAlphabet, "Character negation currently not supported with empty (default) alphabet.");
        return i;
    }
    const size_t bodyStart = i;
    std::set<char16_t> members;
    bool escape = false;
    // True while the last character may open a range. A finished range clears it, so [a-c-e] holds
    // a, b, c, - and e.
    bool hasStart = false;
    char16_t rangeStart = 0;
    bool rangeOpen = false;
    auto addRange = [&](char16_t a, char16_t b) {
        if (a > b) std::swap(a, b);
        // The counter is wider than char16_t, since a range ending at 0xFFFF would otherwise never
        // stop.
        for (uint32_t c = a; c <= b; ++c) members.insert(static_cast<char16_t>(c));
    };
    for (; i < pattern_.size() && pattern_[i] != u']'; ++i) {
        const char16_t c = pattern_[i];
        if (escape) {
            escape = false;
            const char16_t member = escapedUnit(c);
            members.insert(member);
            if (!rangeOpen) {
                rangeStart = member;
                hasStart = true;
            }
        } else if (c == u'\\') {
            escape = true;
        } else if (c == u'-' && !rangeOpen && hasStart) {
            rangeOpen = true;
        } else if (rangeOpen) {
            addRange(rangeStart, c);
            rangeOpen = false;
            hasStart = false;
        } else {
            members.insert(c);
            rangeStart = c;
            hasStart = c != u'-';
        }
    }
    if (i >= pattern_.size()) {
        REGEX_FAIL(kRegexSyntaxError, "Unterminated '[' at pos: %zu", pos);
        return i;
    }
    // A dash with nothing after it is a plain member, as in [a-].
    if (rangeOpen) members.insert(u'-');
    if (!negated && i == bodyStart) return i;  // "[]" produces nothing
    if (negated) {
        std::set<char16_t> complement;
        for (char16_t c : alphabet_) {
            if (!members.count(c)) complement.insert(c);
        }
        members.swap(complement);
    }
    push(anyOf(members), pos);
    return i;
}

void Compiler::wordRun(size_t pos) {
    // \w adds a run of one or more word characters. The nested compilation gets its own status,
    // because finish writes kRegexOk on success.
    uint32_t nestedStatus = 0;
    std::unique_ptr<Nfa> word = compileNfa(u"[a-zA-Z0-9_]+", nestedStatus, Alphabet{});
    if (!word || nestedStatus != 0) {
        QZX_LOG(kLogError, "Unable to add '\\w' metacharacter!");
        status_ = kRegexSyntaxError;
        failed_ = true;
        return;
    }
    push(std::move(word), pos);
}

std::unique_ptr<Nfa> Compiler::finish() {
    if (stack_.empty()) {
        QZX_LOG(kLogWtf, "We do not have a machine on stack?!?");
        status_ = kRegexNothingToCompile;
        return nullptr;
    }
    // Has to come before mergeDown, which would stop at a leftover marker and return only the part
    // above it.
    for (const auto& machine : stack_) {
        if (machine->isGroupMarker()) {
            REGEX_FAIL(kRegexSyntaxError, "Unbalanced parenthesis, less ) than ( at the end of string");
            return nullptr;
        }
    }
    if (stack_.back()->pendingAlternation_) {
        REGEX_FAIL(kRegexSyntaxError, "Unable to apply | operator at pos: %zu", pattern_.size());
        return nullptr;
    }
    std::unique_ptr<Nfa> result = mergeDown();
    status_ = kRegexOk;
    return result;
}

std::unique_ptr<Nfa> Compiler::run() {
    // status_ keeps the caller's value here, so it must be preset; CompiledPattern::build sets it
    // to 0 before the call.
    if (pattern_.empty()) return emptyMatch();
    bool escape = false;
    for (size_t i = 0; i < pattern_.size() && !failed_; ++i) {
        const char16_t c = pattern_[i];
        // Tested before the switch, so an escaped operator never acts as one.
        if (escape) {
            escape = false;
            if (c == u'd') {
                push(anyOf(digitMembers()), i);
            } else if (c == u's') {
                push(anyOf(whitespaceMembers()), i);
            } else if (c == u'w') {
                wordRun(i);
            } else {
                push(single(escapedUnit(c)), i);
            }
            continue;
        }
        switch (c) {
            case u'\\': escape = true; break;
            case u'(': stack_.push_back(std::make_unique<Nfa>()); break;
            case u')': closeGroup(i); break;
            case u'|': alternation(i); break;
            case u'*':
            case u'+':
            case u'?': quantifier(c, i); break;
            // interval and characterClass return the index of the closing bracket, and ++i then
            // steps past it.
            case u'{': i = interval(i); break;
            case u'}': REGEX_FAIL(kRegexSyntaxError, "Invalid position for '}' at %zu", i); break;
            case u'[': i = characterClass(i); break;
            case u']': REGEX_FAIL(kRegexSyntaxError, "Unbalanced brackets at pos: %zu", i); break;
            case u'^': REGEX_FAIL(kRegexSyntaxError, "'^' currently not supported."); break;
            case u'$': REGEX_FAIL(kRegexSyntaxError, "'$' currently not supported."); break;
            case u'.':
                if (alphabet_.empty()) {
                    REGEX_FAIL(kRegexNeedsAlphabet,
                         "'.' currently not supported on empty (default) alphabet. Please define alphabet if you "
                         "want to use '.' metacharacter.");
                } else {
                    push(anyOf(std::set<char16_t>(alphabet_.begin(), alphabet_.end())), i);
                }
                break;
            default: push(single(c), i); break;
        }
    }
    if (failed_) return nullptr;
    return finish();
}

#undef REGEX_FAIL

}  // namespace

std::unique_ptr<Nfa> compileNfa(const std::u16string& pattern, uint32_t& status, const Alphabet& alphabet) {
    return Compiler(pattern, status, alphabet).run();
}

}  // namespace qzx::regex
