/*
 * Lays out a view subtree by turning its constraints into linear rows over four unknowns per view,
 * solving them by least squares and writing back bounds and centres. Problem gathers the
 * constraints first, which also registers the views that take part, and only then can add rows for
 * their intrinsic sizes. Each solving pass takes the priorities from high to low, carrying a point
 * and a basis of the directions still free. A lower tier moves only along that basis, so it can't
 * disturb a higher one. Passes repeat while inequalities not yet held are broken.
 */
#include "platform/ui/ConstraintSolver.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <map>


#include "platform/ui/LayoutConstraint.h"
#include "platform/ui/View.h"

namespace plat {

namespace {

constexpr float kCompressionPriority = LayoutPriorityDefaultHigh;
constexpr float kHuggingPriority = LayoutPriorityDefaultLow;
// Slack for calling an inequality broken, so that rounding in a row which just meets its bound
// doesn't get it activated for nothing.
constexpr double kTolerance = 1e-7;

using Vec = std::vector<double>;

/// A small dense matrix, row by row.
struct Matrix {
    // Element (r, c) sits at r * cols + c. The products take matching sizes as given: times needs
    // o.rows equal to cols, transposeTimes needs o.rows equal to rows.
    size_t rows = 0, cols = 0;
    std::vector<double> data;

    Matrix() = default;
    Matrix(size_t r, size_t c) : rows(r), cols(c), data(r * c, 0.0) {}
    static Matrix identity(size_t n) {
        Matrix m(n, n);
        for (size_t i = 0; i < n; ++i) m(i, i) = 1;
        return m;
    }
    double& operator()(size_t r, size_t c) { return data[r * cols + c]; }
    double operator()(size_t r, size_t c) const { return data[r * cols + c]; }

    Matrix times(const Matrix& o) const {
        Matrix out(rows, o.cols);
        for (size_t i = 0; i < rows; ++i)
            for (size_t k = 0; k < cols; ++k) {
                const double v = (*this)(i, k);
                if (v == 0) continue;
                for (size_t j = 0; j < o.cols; ++j) out(i, j) += v * o(k, j);
            }
        return out;
    }
    Vec times(const Vec& x) const {
        Vec out(rows, 0.0);
        for (size_t i = 0; i < rows; ++i)
            for (size_t k = 0; k < cols; ++k) out[i] += (*this)(i, k) * x[k];
        return out;
    }
    /// This matrix's transpose times `o`.
    Matrix transposeTimes(const Matrix& o) const {
        Matrix out(cols, o.cols);
        for (size_t k = 0; k < rows; ++k)
            for (size_t i = 0; i < cols; ++i) {
                const double v = (*this)(k, i);
                if (v == 0) continue;
                for (size_t j = 0; j < o.cols; ++j) out(i, j) += v * o(k, j);
            }
        return out;
    }
    Vec transposeTimes(const Vec& x) const {
        Vec out(cols, 0.0);
        for (size_t k = 0; k < rows; ++k)
            for (size_t i = 0; i < cols; ++i) out[i] += (*this)(k, i) * x[k];
        return out;
    }
};

/// Eigenvalues and eigenvectors (as columns) of a symmetric matrix by cyclic
/// Jacobi rotations.
void symmetricEigen(Matrix a, Vec& values, Matrix& vectors) {
    // The rotations drive the private copy a towards a diagonal, and the same rotations gathered
    // in vectors make its columns the eigenvectors. Column j belongs to values[j], in no sorted
    // order. For [[2, 1], [1, 2]] one rotation gives the values 1 and 3.
    const size_t n = a.rows;
    vectors = Matrix::identity(n);
    for (int sweep = 0; sweep < 100; ++sweep) {
        double off = 0, total = 0;
        for (size_t i = 0; i < n; ++i)
            for (size_t j = 0; j < n; ++j) {
                total += a(i, j) * a(i, j);
                if (i != j) off += a(i, j) * a(i, j);
            }
        if (off <= 1e-30 * std::max(1.0, total)) break;
        for (size_t p = 0; p + 1 < n; ++p)
            for (size_t q = p + 1; q < n; ++q) {
                const double apq = a(p, q);
                // Already zero for practical purposes; going on could divide by zero in theta.
                if (std::fabs(apq) < 1e-300) continue;
                const double theta = (a(q, q) - a(p, p)) / (2 * apq);
                // Tangent of the angle that zeroes a(p, q). Of the two solutions this is the
                // smaller, at most 1 in size, which keeps the rotation within 45 degrees and the
                // sweeps converging.
                const double t = (theta >= 0 ? 1.0 : -1.0) / (std::fabs(theta) + std::sqrt(theta * theta + 1));
                const double c = 1 / std::sqrt(t * t + 1), s = t * c;
                for (size_t k = 0; k < n; ++k) {
                    const double akp = a(k, p), akq = a(k, q);
                    a(k, p) = c * akp - s * akq;
                    a(k, q) = s * akp + c * akq;
                }
                for (size_t k = 0; k < n; ++k) {
                    const double apk = a(p, k), aqk = a(q, k);
                    a(p, k) = c * apk - s * aqk;
                    a(q, k) = s * apk + c * aqk;
                }
                for (size_t k = 0; k < n; ++k) {
                    const double vkp = vectors(k, p), vkq = vectors(k, q);
                    vectors(k, p) = c * vkp - s * vkq;
                    vectors(k, q) = s * vkp + c * vkq;
                }
            }
    }
    values.assign(n, 0.0);
    for (size_t i = 0; i < n; ++i) values[i] = a(i, i);
}

/// A linear expression over the unknowns plus a constant.
struct Expr {
    std::map<int, double> coef;
    double constant = 0;

    void add(const Expr& e, double k) {
        for (const auto& [i, v] : e.coef) coef[i] += k * v;
        constant += k * e.constant;
    }
};

/// A row `expr relation 0`.
struct Row {
    Expr expr;
    LayoutRelation relation = LayoutRelation::Equal;
    float priority = LayoutPriorityRequired;
    bool active = false;  // an inequality held as an equality
};

// The values double as offsets into a view's four unknowns: axis is its left or top, 2 + axis its
// width or height.
enum Axis { X = 0, Y = 1 };

class Problem {
public:
    explicit Problem(View& root) : root_(root) {}

    bool inSubtree(const View* v) const { return v == &root_ || v->isDescendantOf(&root_); }

    // Number of unknown k (0 left, 1 top, 2 width, 3 height) of v, registering the view on first
    // use. The third view met owns 8 to 11, so its width is 10.
    int variable(View* v, int k) {
        auto it = index_.find(v);
        if (it == index_.end()) {
            it = index_.emplace(v, int(views_.size())).first;
            views_.push_back(v);
        }
        return it->second * 4 + k;
    }
    // The root and the views that translate their masks keep their frames, so they enter the rows
    // as constants.
    bool isVariable(const View* v) const { return v != &root_ && !v->translatesAutoresizingMaskIntoConstraints(); }

    /// Untransformed left (or top) edge of `v` in its superview, as an expression.
    Expr edge(View* v, Axis axis) {
        Expr e;
        if (isVariable(v)) {
            e.coef[variable(v, axis)] = 1;
        } else {
            const cv::Rect2d b = v->bounds();
            const cv::Point2d c = v->center();
            e.constant = axis == X ? c.x - b.width / 2 : c.y - b.height / 2;
        }
        return e;
    }
    Expr extent(View* v, Axis axis) {
        Expr e;
        if (isVariable(v)) e.coef[variable(v, 2 + axis)] = 1;
        else e.constant = axis == X ? v->bounds().width : v->bounds().height;
        return e;
    }
    /// The start edge of `v` in the root's coordinates.
    Expr start(View* v, Axis axis) {
        if (v == &root_) {
            Expr e;
            e.constant = axis == X ? root_.bounds().x : root_.bounds().y;
            return e;
        }
        // Sums the edges up to the root, taking off each superview's bounds origin because a
        // child's position is measured in those bounds. A child at 50 in a view at 100 whose
        // bounds start at 30 lies at 120. Superviews that are variable themselves add their
        // unknowns here.
        Expr e = edge(v, axis);
        for (View* s = v->superview(); s && s != &root_; s = s->superview()) {
            e.add(edge(s, axis), 1);
            e.constant -= axis == X ? s->bounds().x : s->bounds().y;
        }
        return e;
    }

    // Positions come out in root coordinates, so views at different depths can share a row.
    // NotAnAttribute gives an empty expression, which reduces the second side of a constraint to
    // its constant.
    Expr attribute(View* v, LayoutAttribute a) {
        Expr e;
        switch (a) {
            case LayoutAttribute::NotAnAttribute: break;
            case LayoutAttribute::Left:
            case LayoutAttribute::Leading: e = start(v, X); break;
            case LayoutAttribute::Top: e = start(v, Y); break;
            case LayoutAttribute::Right:
            case LayoutAttribute::Trailing:
                e = start(v, X);
                e.add(size(v, X), 1);
                break;
            case LayoutAttribute::Bottom:
                e = start(v, Y);
                e.add(size(v, Y), 1);
                break;
            case LayoutAttribute::CenterX:
                e = start(v, X);
                e.add(size(v, X), 0.5);
                break;
            case LayoutAttribute::CenterY:
                e = start(v, Y);
                e.add(size(v, Y), 0.5);
                break;
            case LayoutAttribute::Width: e = size(v, X); break;
            case LayoutAttribute::Height: e = size(v, Y); break;
        }
        return e;
    }
    Expr size(View* v, Axis axis) {
        if (v == &root_) {
            Expr e;
            e.constant = axis == X ? root_.bounds().width : root_.bounds().height;
            return e;
        }
        return extent(v, axis);
    }

    // Rewrites first = multiplier * second + constant as an expression compared with 0. A width of
    // half the root's plus 10, with a root 300 wide, becomes w - 160. Constraints reaching outside
    // the subtree are dropped, since start() can't place such views in root coordinates.
    void addConstraint(const LayoutConstraint& c) {
        View* first = c.firstItem();
        View* second = c.secondItem();
        if (!first || !inSubtree(first) || (second && !inSubtree(second))) return;
        if (c.firstAttribute() == LayoutAttribute::NotAnAttribute) return;
        Row row;
        row.expr = attribute(first, c.firstAttribute());
        if (second) row.expr.add(attribute(second, c.secondAttribute()), -c.multiplier());
        row.expr.constant -= c.constant();
        row.relation = c.relation();
        row.priority = c.priority();
        rows_.push_back(row);
    }

    void gather(View& v) {
        for (const ConstraintRef& c : v.constraints())
            if (c) addConstraint(*c);
        for (const ViewRef& sub : v.subviews()) gather(*sub);
    }

    // Must follow gather(), which fills views_. A negative metric adds no rows for that axis. A
    // natural width of 80 yields w - 80 >= 0 at the compression priority and w - 80 <= 0 at the
    // hugging one, so content resists shrinking more than growing.
    void addIntrinsicSizes() {
        const size_t count = views_.size();
        for (size_t i = 0; i < count; ++i) {
            const cv::Size2d s = views_[i]->intrinsicContentSize();
            const double metric[2] = {s.width, s.height};
            for (int axis = 0; axis < 2; ++axis) {
                if (metric[axis] < 0) continue;
                Row low;
                low.expr.coef[int(i) * 4 + 2 + axis] = 1;
                low.expr.constant = -metric[axis];
                low.relation = LayoutRelation::GreaterThanOrEqual;
                low.priority = kCompressionPriority;
                rows_.push_back(low);
                Row high = low;
                high.relation = LayoutRelation::LessThanOrEqual;
                high.priority = kHuggingPriority;
                rows_.push_back(high);
            }
        }
    }

    std::vector<double> current() const {
        std::vector<double> x(views_.size() * 4);
        for (size_t i = 0; i < views_.size(); ++i) {
            const cv::Rect2d b = views_[i]->bounds();
            const cv::Point2d c = views_[i]->center();
            x[i * 4 + 0] = c.x - b.width / 2;
            x[i * 4 + 1] = c.y - b.height / 2;
            x[i * 4 + 2] = b.width;
            x[i * 4 + 3] = b.height;
        }
        return x;
    }

    double value(const Row& r, const Vec& x) const {
        double v = r.expr.constant;
        for (const auto& [i, k] : r.expr.coef) v += k * x[size_t(i)];
        return v;
    }
    bool violated(const Row& r, const Vec& x) const {
        const double v = value(r, x);
        if (r.relation == LayoutRelation::LessThanOrEqual) return v > kTolerance;
        if (r.relation == LayoutRelation::GreaterThanOrEqual) return v < -kTolerance;
        return false;
    }

    /// One pass over the tiers; returns the solution, and whether the
    /// required rows hold.
    Vec solveTiers(bool& requiredHold) const {
        // x0 is the point reached so far; the columns of basis are orthonormal and span the moves
        // still open, at first every direction.
        const size_t n = views_.size() * 4;
        Vec x0(n, 0.0);
        Matrix basis = Matrix::identity(n);
        std::vector<float> priorities;
        for (const Row& r : rows_) priorities.push_back(r.priority);
        std::sort(priorities.begin(), priorities.end(), std::greater<>());
        priorities.erase(std::unique(priorities.begin(), priorities.end()), priorities.end());
        requiredHold = true;
        for (float p : priorities) {
            std::vector<const Row*> tier;
            for (const Row& r : rows_)
                if (r.priority == p && (r.relation == LayoutRelation::Equal || r.active)) tier.push_back(&r);
            if (tier.empty()) continue;
            Matrix a(tier.size(), n);
            Vec b(tier.size());
            for (size_t i = 0; i < tier.size(); ++i) {
                for (const auto& [k, v] : tier[i]->expr.coef) a(i, size_t(k)) = v;
                b[i] = -tier[i]->expr.constant;
            }
            if (basis.cols > 0) project(a, b, x0, basis);
            // Checking here is enough, because later steps keep to directions that leave these
            // rows as they are.
            if (p >= LayoutPriorityRequired) {
                const Vec ax = a.times(x0);
                for (size_t i = 0; i < b.size(); ++i)
                    if (std::fabs(ax[i] - b[i]) > 1e-6) requiredHold = false;
            }
        }
        // What is still free keeps its current value.
        if (basis.cols > 0) {
            // With orthonormal columns, basis times its transpose projects the gap onto the free
            // directions, giving the fitting point nearest to the present frames. If left + width
            // = 100 is the only row and the view is at left 10, width 70, it ends at left 20,
            // width 80.
            const std::vector<double> now = current();
            Vec gap(n);
            for (size_t i = 0; i < n; ++i) gap[i] = now[i] - x0[i];
            const Vec step = basis.times(basis.transposeTimes(gap));
            for (size_t i = 0; i < n; ++i) x0[i] += step[i];
        }
        return x0;
    }

    /// Least squares of a x = b over x0 + basis z (the shortest z); narrows
    /// the basis to the directions that keep the fit.
    static void project(const Matrix& a, const Vec& b, Vec& x0, Matrix& basis) {
        // Putting x = x0 + basis z into a x = b leaves m z = r, where r is what the tier still
        // lacks.
        const Matrix m = a.times(basis);
        Vec r = a.times(x0);
        for (size_t i = 0; i < r.size(); ++i) r[i] = b[i] - r[i];
        // Eigen-decomposition of the Gram matrix: its eigenvalues are the
        // squared singular values of m.
        const size_t k = basis.cols;
        Matrix gram = m.transposeTimes(m);
        Vec lambda;
        Matrix vectors;
        symmetricEigen(gram, lambda, vectors);
        double top = 0;
        for (double l : lambda) top = std::max(top, l);
        // Scaled by the largest eigenvalue, so rounding noise isn't taken for a real direction and
        // divided by.
        const double tol = 1e-10 * std::max(1.0, top);
        const Vec mtr = m.transposeTimes(r);
        Vec z(k, 0.0);
        std::vector<size_t> free;
        for (size_t j = 0; j < k; ++j) {
            // This tier has no effect along such a direction. It stays free for lower tiers, and
            // leaving it out of z keeps z the shortest.
            if (lambda[j] <= tol) {
                free.push_back(j);
                continue;
            }
            double dot = 0;
            for (size_t i = 0; i < k; ++i) dot += vectors(i, j) * mtr[i];
            // Rows asking one unknown to be both 100 and 200 give lambda 2 and dot 300, so it
            // settles at 150, the compromise within a tier.
            for (size_t i = 0; i < k; ++i) z[i] += vectors(i, j) * dot / lambda[j];
        }
        const Vec step = basis.times(z);
        for (size_t i = 0; i < x0.size(); ++i) x0[i] += step[i];
        Matrix kept(k, free.size());
        for (size_t c = 0; c < free.size(); ++c)
            for (size_t i = 0; i < k; ++i) kept(i, c) = vectors(i, free[c]);
        // A product of orthonormal columns stays orthonormal, which the last step of solveTiers
        // depends on.
        basis = basis.times(kept);
    }

    bool solve() {
        gather(root_);
        if (views_.empty()) return true;
        addIntrinsicSizes();
        bool requiredHold = true;
        Vec x;
        // Each round holds the broken inequalities of the highest priority
        // that has any as equalities.
        for (size_t round = 0; round <= rows_.size(); ++round) {
            x = solveTiers(requiredHold);
            float worst = -1;
            for (const Row& r : rows_)
                if (r.relation != LayoutRelation::Equal && !r.active && violated(r, x)) worst = std::max(worst, r.priority);
            if (worst < 0) break;
            // Lower priorities wait, since holding this one may mend them. A view 50 wide with a
            // natural width of 80 breaks its "at least" row; held at 80, it meets the "at most"
            // row too.
            for (Row& r : rows_)
                if (r.relation != LayoutRelation::Equal && !r.active && r.priority == worst && violated(r, x)) r.active = true;
        }
        for (size_t i = 0; i < views_.size(); ++i) {
            View* v = views_[i];
            const double left = x[i * 4], top = x[i * 4 + 1], w = x[i * 4 + 2], h = x[i * 4 + 3];
            const cv::Rect2d b = v->bounds();
            // Keeps the bounds origin, which offsets the view's children; only the size is solved
            // for.
            if (b.width != w || b.height != h) v->setBounds({b.x, b.y, w, h});
            v->setCenter({left + w / 2, top + h / 2});
        }
        return requiredHold;
    }

private:
    View& root_;
    // views_[i] owns unknowns 4i to 4i + 3, and index_ leads from a view back to i. The pointers
    // don't own, so the views must outlive the solve.
    std::vector<View*> views_;
    std::map<const View*, int> index_;
    std::vector<Row> rows_;
};

}  // namespace

bool ConstraintSolver::solve(View& root) {
    Problem problem(root);
    return problem.solve();
}

}  // namespace plat
