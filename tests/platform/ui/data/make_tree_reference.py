#!/usr/bin/python3
"""Draws the expected picture of the view tree in TreeRendererTest with PIL
and OpenCV, independently of the library: shapes at 4x and averaged down,
group opacity composited by hand, the shadow as a blurred offset copy.

    /usr/bin/python3 tests/platform/ui/data/make_tree_reference.py tests/platform/ui/data/tree_reference.png
"""
import sys

import cv2
import numpy as np
from PIL import Image, ImageDraw

S = 4  # supersampling
W = H = 96


def canvas():
    return np.zeros((H * S, W * S, 4), np.float64)  # straight RGBA, 0..1


def mask_of(draw_fn):
    m = Image.new("L", (W * S, H * S), 0)
    draw_fn(ImageDraw.Draw(m))
    return np.asarray(m, np.float64) / 255.0


def over(dst_rgb, color, coverage):
    a = coverage[..., None] * color[3]
    return dst_rgb * (1 - a) + np.array(color[:3]) * a


def box(x, y, w, h):
    return [x * S, y * S, (x + w) * S - 1, (y + h) * S - 1]


def main(out):
    img = np.ones((H * S, W * S, 3))  # opaque white background

    # A: red, alpha 0.5 as a group, clipping a blue child that runs past its right edge.
    a_cov = mask_of(lambda d: d.rectangle(box(8, 8, 40, 24), fill=255))
    child_cov = mask_of(lambda d: d.rectangle(box(28, 8, 40, 12), fill=255)) * a_cov
    # Premultiplied group: red, then blue over it; composited at half opacity.
    premult = np.array([1.0, 0, 0]) * a_cov[..., None]
    premult = premult * (1 - child_cov[..., None]) + np.array([0, 0, 1.0]) * child_cov[..., None]
    group_alpha = a_cov * (1 - child_cov) + child_cov
    img = img * (1 - 0.5 * group_alpha[..., None]) + 0.5 * premult

    # B: blue rounded square, radius 8, with a black 2-point border inside its edge.
    outer = mask_of(lambda d: d.rounded_rectangle(box(56, 8, 32, 32), radius=8 * S, fill=255))
    inner = mask_of(lambda d: d.rounded_rectangle(box(58, 10, 28, 28), radius=6 * S, fill=255))
    img = over(img, (0, 0, 1, 1), outer)
    img = over(img, (0, 0, 0, 1), np.clip(outer - inner, 0, 1))

    # C: green 32-point square turned by 45 degrees about its centre (24, 60).
    r = 16 * np.sqrt(2)
    pts = [((24 + r * np.cos(t)) * S, (60 + r * np.sin(t)) * S) for t in np.arange(4) * np.pi / 2]
    c_cov = mask_of(lambda d: d.polygon(pts, fill=255))
    img = over(img, (0, 1, 0, 1), c_cov)

    # D is hidden: nothing.

    # E: gray 0.8 square casting a black shadow offset by (4, 4), blurred with sigma 2.
    e_cov = mask_of(lambda d: d.rectangle(box(52, 52, 32, 32), fill=255))
    shadow = np.roll(np.roll(e_cov, 4 * S, axis=0), 4 * S, axis=1)
    shadow = cv2.GaussianBlur(shadow, (0, 0), sigmaX=2 * S, sigmaY=2 * S)
    img = over(img, (0, 0, 0, 1), shadow)
    img = over(img, (0.8, 0.8, 0.8, 1), e_cov)

    small = cv2.resize(img, (W, H), interpolation=cv2.INTER_AREA)
    bgr = np.clip(np.round(small[..., ::-1] * 255), 0, 255).astype(np.uint8)
    cv2.imwrite(out, bgr)


if __name__ == "__main__":
    main(sys.argv[1])
