/*
 * Feeds the substitutions to the confusion table and turns the pattern into an automaton through
 * compileNfa and convertToDfa.
 */
#include "parsing/regex/CompiledPattern.h"

namespace qzx::regex {

void CompiledPattern::build() {
    for (const Substitution& s : substitutions) add(s.from, s.to, s.cost);
    status_ = 0;
    dfa_.reset();
    std::unique_ptr<Nfa> nfa = compileNfa(regex, status_, allowedChars);
    if (status_ != 0 || !nfa) return;
    dfa_ = convertToDfa(*nfa, status_);
}

}  // namespace qzx::regex
