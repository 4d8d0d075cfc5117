#include "platform/graphics/CairoPath.h"

#include <cmath>

namespace plat {

void appendToCairo(cairo_t* cr, const Path& path) {
    for (const auto& e : path.elements()) {
        // A point that is not a number would corrupt the context's path: drop the element.
        const int points = e.op == Path::Op::Curve ? 3 : e.op == Path::Op::Close ? 0 : 1;
        bool finite = true;
        for (int i = 0; i < points; ++i) finite = finite && std::isfinite(e.p[i].x) && std::isfinite(e.p[i].y);
        if (!finite) continue;
        switch (e.op) {
            case Path::Op::Move: cairo_move_to(cr, e.p[0].x, e.p[0].y); break;
            case Path::Op::Line: cairo_line_to(cr, e.p[0].x, e.p[0].y); break;
            case Path::Op::Curve:
                cairo_curve_to(cr, e.p[0].x, e.p[0].y, e.p[1].x, e.p[1].y, e.p[2].x, e.p[2].y);
                break;
            case Path::Op::Close: cairo_close_path(cr); break;
        }
    }
}

}  // namespace plat
