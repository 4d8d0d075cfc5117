#pragma once
// Solves the layout constraints held in a view's subtree, with that view's
// bounds fixed, and moves the views that take part (those that do not turn
// their resizing masks into constraints) to the frames found.
//
// Each view contributes its left, top, width and height as unknowns. The
// constraints are met tier by tier: required ones first, then lower
// priorities in turn, each as closely as the tiers above allow; intrinsic
// content sizes enter as "at least" (priority 750) and "at most" (priority
// 250); whatever is still free keeps its current value. An inequality counts
// only once it is broken, and then holds as an equality.

namespace plat {

class View;

class ConstraintSolver {
public:
    /// Lays out the subtree of `root`. False when the required constraints
    /// contradict each other (the frames set are the closest fit).
    static bool solve(View& root);
};

}  // namespace plat
