#include "platform/ui/ConstraintSolver.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <map>

#include <opencv2/core.hpp>

#include "platform/ui/LayoutConstraint.h"
#include "platform/ui/View.h"

namespace plat {

namespace {

constexpr float kCompressionPriority = LayoutPriorityDefaultHigh;
constexpr float kHuggingPriority = LayoutPriorityDefaultLow;
constexpr double kTolerance = 1e-7;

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

enum Axis { X = 0, Y = 1 };

class Problem {
public:
    explicit Problem(View& root) : root_(root) {}

    bool inSubtree(const View* v) const { return v == &root_ || v->isDescendantOf(&root_); }

    int variable(View* v, int k) {
        auto it = index_.find(v);
        if (it == index_.end()) {
            it = index_.emplace(v, int(views_.size())).first;
            views_.push_back(v);
        }
        return it->second * 4 + k;
    }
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
        Expr e = edge(v, axis);
        for (View* s = v->superview(); s && s != &root_; s = s->superview()) {
            e.add(edge(s, axis), 1);
            e.constant -= axis == X ? s->bounds().x : s->bounds().y;
        }
        return e;
    }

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

    double value(const Row& r, const cv::Mat& x) const {
        double v = r.expr.constant;
        for (const auto& [i, k] : r.expr.coef) v += k * x.at<double>(i);
        return v;
    }
    bool violated(const Row& r, const cv::Mat& x) const {
        const double v = value(r, x);
        if (r.relation == LayoutRelation::LessThanOrEqual) return v > kTolerance;
        if (r.relation == LayoutRelation::GreaterThanOrEqual) return v < -kTolerance;
        return false;
    }

    /// One pass over the tiers; returns the solution, and whether the
    /// required rows hold.
    cv::Mat solveTiers(bool& requiredHold) const {
        const int n = int(views_.size() * 4);
        cv::Mat x0 = cv::Mat::zeros(n, 1, CV_64F);
        cv::Mat basis = cv::Mat::eye(n, n, CV_64F);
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
            cv::Mat a = cv::Mat::zeros(int(tier.size()), n, CV_64F);
            cv::Mat b(int(tier.size()), 1, CV_64F);
            for (size_t i = 0; i < tier.size(); ++i) {
                for (const auto& [k, v] : tier[i]->expr.coef) a.at<double>(int(i), k) = v;
                b.at<double>(int(i)) = -tier[i]->expr.constant;
            }
            if (basis.cols > 0) project(a, b, x0, basis);
            if (p >= LayoutPriorityRequired) {
                cv::Mat residual = a * x0 - b;
                if (cv::norm(residual, cv::NORM_INF) > 1e-6) requiredHold = false;
            }
        }
        // What is still free keeps its current value.
        if (basis.cols > 0) {
            const std::vector<double> now = current();
            cv::Mat target(n, 1, CV_64F);
            for (int i = 0; i < n; ++i) target.at<double>(i) = now[size_t(i)];
            x0 += basis * (basis.t() * (target - x0));
        }
        return x0;
    }

    /// Least squares of a x = b over x0 + basis z; narrows the basis to what
    /// keeps the fit.
    static void project(const cv::Mat& a, const cv::Mat& b, cv::Mat& x0, cv::Mat& basis) {
        cv::Mat m = a * basis;
        cv::Mat r = b - a * x0;
        cv::SVD svd(m, cv::SVD::FULL_UV);
        const int k = basis.cols;
        cv::Mat z = cv::Mat::zeros(k, 1, CV_64F);
        const double top = svd.w.rows > 0 ? svd.w.at<double>(0) : 0;
        const double tol = 1e-9 * std::max(1.0, top);
        int rank = 0;
        for (int i = 0; i < svd.w.rows; ++i) {
            const double w = svd.w.at<double>(i);
            if (w <= tol) break;
            ++rank;
            const double coef = cv::Mat(svd.u.col(i).t() * r).at<double>(0) / w;
            z += coef * svd.vt.row(i).t();
        }
        x0 += basis * z;
        if (rank >= k) {
            basis = cv::Mat(basis.rows, 0, CV_64F);
        } else {
            basis = basis * svd.vt.rowRange(rank, k).t();
        }
    }

    bool solve() {
        gather(root_);
        if (views_.empty()) return true;
        addIntrinsicSizes();
        bool requiredHold = true;
        cv::Mat x;
        // Each round holds one more broken inequality as an equality.
        for (size_t round = 0; round <= rows_.size(); ++round) {
            x = solveTiers(requiredHold);
            Row* worst = nullptr;
            float worstPriority = -1;
            for (Row& r : rows_) {
                if (r.relation == LayoutRelation::Equal || r.active || !violated(r, x)) continue;
                if (r.priority > worstPriority) {
                    worst = &r;
                    worstPriority = r.priority;
                }
            }
            if (!worst) break;
            worst->active = true;
        }
        for (size_t i = 0; i < views_.size(); ++i) {
            View* v = views_[i];
            const double left = x.at<double>(int(i * 4)), top = x.at<double>(int(i * 4 + 1));
            const double w = x.at<double>(int(i * 4 + 2)), h = x.at<double>(int(i * 4 + 3));
            const cv::Rect2d b = v->bounds();
            if (b.width != w || b.height != h) v->setBounds({b.x, b.y, w, h});
            v->setCenter({left + w / 2, top + h / 2});
        }
        return requiredHold;
    }

private:
    View& root_;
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
