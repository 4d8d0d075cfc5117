#!/usr/bin/python3
"""Trains an OCR network of the deep engine on rendered text and writes its
weights for `deep-ocr-model export`.

The forward pass is the engine's: the same layers, the anchors decoded and
limited to the image as the region-proposal stage does, the proposals
cropped from the feature map with the engine's bilinear sampling (the
engine's integer-bin max pooling for the networks that use it), class 0 the
background, box deltas scaled by the exported denormalisation. CPU only,
seeded: the same seed and step count give the same weights.

  /usr/bin/python3 tools/deep-ocr-models/train.py --network NETWORK --out DIR
      [--steps N] [--stop N] [--minutes M] [--seed S] [--batch B] [--threads T] [--holdout N]
      [--init WEIGHTS.bin|MODEL.strop --lr L] [--photo P] [--probe-only] [--holdout-fields-only]

NETWORK is mrz, general, iddocument or paymentcard. Writes DIR/weights.bin
(for export), DIR/probe.pgm and DIR/probe.txt (a rendered line and its text)
and DIR/holdout/ (held-out renders as PGM files and list.txt: NAME, a space,
then the lines separated by '|'), rendered from seed + 1, which training never
sees (for general, in fonts training never sees either).
"""
import argparse
import importlib.util
import math
import os
import struct
import sys
import time

import cv2
import numpy as np
import torch
import torch.nn as nn
import torch.nn.functional as F
from PIL import Image, ImageDraw, ImageFont
from torchvision.ops import box_iou, nms

# The document detector's tool: its enlargement (n -> 2n - 1) and half-precision rounding.
_location = importlib.util.spec_from_file_location(
    "document_detector_train", os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "document-detector", "train.py"))
detector = importlib.util.module_from_spec(_location)
_location.loader.exec_module(detector)
enlarge = detector.Detector.enlarge
half_rounded = detector.half_rounded

MEAN, SCALE = detector.MEAN, detector.SCALE
FONT_DIR = "/usr/share/fonts/opentype/ocr-b/"
MRZ_FONTS = ["OCRB.otf", "OCRBS.otf"]
MRZ_CHARS = "<0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ"
MRZ_CLASSES = 43
# Characters told apart by small details (0 is narrower than O, with straight
# sides): runs of them side by side are drawn more often.
CONFUSABLE = "0OQDUJNMHB8S5Z2I1G6C"
# What --photo-heights and --zero-o set: the character heights of the
# photographed windows (as they end in the window) and the share of runs drawn
# from 0 and O alone (0 draws the runs of the earlier runs draw for draw).
PHOTO_HEIGHTS = (9.0, 36.0)
ZERO_O_RUNS = 0.0
# What --photo-hard sets: the share of the photographed windows taken at the
# hard end of the camera's range (contrast a third to a half, noise of sigma
# 14 to 22); 0 draws the windows of the earlier runs draw for draw.
PHOTO_HARD = 0.0
# Zone layouts: (lines, characters per line).
ZONES = {"TD1": (3, 30), "TD2": (2, 36), "TD3": (2, 44)}

# Region proposals: 11 square-ish anchors centred on the feature cell, one
# per character height from 14 to 50 pixels.
STRIDE_SHIFT = 1
ANCHOR_HEIGHTS = [14.0 * (50.0 / 14.0) ** (a / 10.0) for a in range(11)]
ANCHOR_ASPECT = 0.99  # advance / cap height of the font
RP_NMS, RP_MIN_SIZE, RP_SCORE = 0.5, 8.0, -1.0
RP_MAX_PROPOSALS = 1200
# What the model file's proposal record asks at read time, per network: the
# logit margin a (cell, anchor) pair must reach and the most candidates
# decoded. Training ranks its own proposals by margin (RP_SCORE only shifts
# them), so these change nothing in training. A whole zone holds 35,000 to
# 67,000 pairs above a margin of -1 (about 700 per character): a cap of 6000
# kept only the best characters' anchors and starved the weakest (line ends),
# while the weak pairs it let through elsewhere became proposals the second
# stage read as characters. The margins were chosen on renders of their own
# (train.py --probe-only --seed 20261400), see resources/deep/README.md.
READ_PROPOSALS = {"mrz": (4.0, 65535), "general": (1.0, 65535), "iddocument": (4.0, 65535),
                  "paymentcard": (6.0, 65535)}
ROI_ROWS, ROI_COLS = 8, 8
DELTA_SCALE = (0.1, 0.1, 0.2, 0.2)
# The decoder keeps the best box of each overlapping group: at an overlap of
# 0.4 two boxes on one glyph were often both kept (a U and the J of its right
# stroke, a W and a V, an accented capital and an accented i), and IdDocument
# read an extra character in a quarter of its lines. 0.2 was chosen on the
# renders of --probe-only --seed 20261400 (see resources/deep/README.md).
DECODER_NMS, DECODER_SCORE = 0.2, 0.3

CROP_H, CROP_W = 97, 257  # 8k + 1 and 16k + 1: the engine pads nothing

DIGITS, CAPITALS, SMALL = "0123456789", "ABCDEFGHIJKLMNOPQRSTUVWXYZ", "abcdefghijklmnopqrstuvwxyz"
ACCENTED = "ÀÁÂÃÄÅÆÇÈÉÊËÌÍÎÏÑÒÓÔÕÖØÙÚÛÜÝàáâãäåæçèéêëìíîïñòóôõöøùúûüýÿß"
ACCENTED_CAPITALS = ACCENTED[:28]
DEJAVU, LIBERATION = "/usr/share/fonts/truetype/dejavu/", "/usr/share/fonts/truetype/liberation/"
URW, GYRE = "/usr/share/fonts/opentype/urw-base35/", "/usr/share/texmf/fonts/opentype/public/tex-gyre/"
SANS = [DEJAVU + "DejaVuSans.ttf", DEJAVU + "DejaVuSans-Bold.ttf", DEJAVU + "DejaVuSansCondensed.ttf",
        LIBERATION + "LiberationSans-Regular.ttf", LIBERATION + "LiberationSans-Bold.ttf",
        LIBERATION + "LiberationSansNarrow-Regular.ttf", URW + "NimbusSans-Regular.otf", URW + "NimbusSans-Bold.otf"]


class Recipe:
    """What differs between the networks: layers, anchors, region stage,
    characters, fonts and the text drawn."""

    def __init__(self, name, kind, conv, dense, classes, chars, anchors, shift, roi, roi_max, fonts, holdout_fonts,
                 heights):
        self.name, self.kind, self.conv, self.dense = name, kind, conv, dense
        self.classes, self.chars, self.anchor_shapes, self.shift = classes, chars, anchors, shift
        self.roi, self.roi_max, self.fonts, self.heights = roi, roi_max, fonts, heights
        self.holdout_fonts = holdout_fonts or fonts
        assert len(chars) < classes

    def codes(self):
        return [0] + [ord(c) for c in self.chars] + [0xFFFD] * (self.classes - 1 - len(self.chars))


UNET_CONV = [(20, 1, 8), (21, 8, 16), (23, 16, 32), (24, 32, 32), (26, 32, 32), (27, 32, 32), (29, 32, 32),
             (30, 32, 32), (32, 32, 32), (33, 32, 32), (36, 32, 32), (37, 32, 32), (39, 32, 16)]
RECIPES = {
    "mrz": Recipe("mrz", "unet", [(20, 1, 8), (21, 8, 8), (23, 8, 16), (24, 16, 16), (26, 16, 32), (27, 32, 32),
                                (29, 32, 32), (30, 32, 32), (32, 32, 32), (33, 32, 32), (36, 32, 16), (37, 16, 16),
                                (39, 16, 16)],
                [(40, 16, 22), (41, 16, 44), (44, 1024, 64), (45, 64, 128), (46, 128, 128), (47, 128, 43),
                 (48, 128, 172)], MRZ_CLASSES, MRZ_CHARS, [(h, ANCHOR_ASPECT) for h in ANCHOR_HEIGHTS], STRIDE_SHIFT,
                (ROI_ROWS, ROI_COLS), False, MRZ_FONTS, MRZ_FONTS, (15, 42)),
    # Heads (score, delta), the three fully connected layers, class head, box head.
    "general": Recipe("general", "general",
                    [(20, 1, 16), (21, 16, 16), (23, 16, 32), (24, 32, 32), (26, 32, 64)] +
                    [(i, 64, 64) for i in range(27, 33)],
                    [(33, 64, 40), (34, 64, 80), (37, 1024, 256), (38, 256, 256), (39, 256, 256), (40, 256, 91),
                     (41, 256, 364)], 91, DIGITS + CAPITALS + SMALL + "!\"#$%&'()*+,-./:;<=>?@[]_{}~",
                    [(h, a) for h in (12.0, 17.0, 24.0, 34.0, 48.0) for a in (0.3, 0.55, 0.8, 1.1)], 3, (4, 4), True,
                    SANS + [DEJAVU + "DejaVuSerif.ttf", DEJAVU + "DejaVuSerif-Bold.ttf", DEJAVU + "DejaVuSansMono.ttf",
                            LIBERATION + "LiberationSerif-Regular.ttf", LIBERATION + "LiberationSerif-Bold.ttf",
                            LIBERATION + "LiberationMono-Regular.ttf", URW + "NimbusRoman-Regular.otf",
                            URW + "NimbusMonoPS-Regular.otf", URW + "C059-Roman.otf", URW + "P052-Roman.otf",
                            URW + "URWBookman-Light.otf"],
                    [GYRE + "texgyreheros-regular.otf", GYRE + "texgyretermes-regular.otf",
                     GYRE + "texgyrepagella-regular.otf", URW + "URWGothic-Book.otf"], (14, 36)),
    "iddocument": Recipe("iddocument", "chain", [(20, 1, 8), (22, 8, 16)] + [(i, 16, 16) for i in range(23, 30)],
                       [(30, 16, 18), (31, 16, 36), (34, 256, 256), (35, 256, 256), (36, 256, 256), (37, 256, 149),
                        (38, 256, 596)], 149, DIGITS + CAPITALS + ".,-/:'()<" + ACCENTED_CAPITALS,
                       [(h, a) for h in (15.0, 24.0, 38.0) for a in (0.4, 0.7, 1.0)], 1, (4, 4), True, SANS, SANS,
                       (14, 40)),
    "paymentcard": Recipe("paymentcard", "unet", UNET_CONV,
                        [(40, 16, 22), (41, 16, 44), (44, 512, 256), (45, 256, 256), (46, 256, 256), (47, 256, 46),
                         (48, 256, 184)], 46, DIGITS + CAPITALS + "/-.'&,<",
                        [(14.0 * (50.0 / 14.0) ** (a / 10.0), 0.8) for a in range(11)], 1, (8, 4), True,
                        ["/usr/share/fonts/truetype/ocr-a/OCRA.ttf", DEJAVU + "DejaVuSansMono-Bold.ttf",
                         LIBERATION + "LiberationMono-Bold.ttf", URW + "NimbusMonoPS-Bold.otf"], None, (16, 42)),
}


def anchors(shapes=None, shift=STRIDE_SHIFT):
    """Anchor boxes centred on the feature cell; shapes are (height, width / height)."""
    c = 0.5 * (1 << shift) - 0.5  # the centre of a cell's pixels
    out = []
    for h, aspect in shapes or [(h, ANCHOR_ASPECT) for h in ANCHOR_HEIGHTS]:
        w = h * aspect
        out.append((c - w / 2, c - h / 2, c + w / 2, c + h / 2))
    return np.array(out, np.float32)


# ---------------------------------------------------------------- rendering

class Fonts:
    def __init__(self, names):
        self.names = names
        self.cache = {}

    def get(self, name, px):
        key = (name, px)
        if key not in self.cache:
            f = ImageFont.truetype(name if name.startswith("/") else FONT_DIR + name, px)
            _, top, _, bottom = f.getbbox("H")
            self.cache[key] = (f, f.getlength("A"), top, bottom)
        return self.cache[key]


def mrz_text(rng, n, confusable=False):
    """Runs of letters, digits, fillers or a mix; with `confusable`, runs of CONFUSABLE too
    (and a share ZERO_O_RUNS of the runs 0 and O alone)."""
    letters, digits = MRZ_CHARS[11:], MRZ_CHARS[1:11]
    out = ""
    while len(out) < n:
        zero_o = confusable and ZERO_O_RUNS > 0 and rng.random() < ZERO_O_RUNS
        k = rng.integers(0, 6 if confusable else 5)
        run = int(rng.integers(1, 12))
        pool = "0O" if zero_o else (letters, digits, "<", MRZ_CHARS, letters + "<", CONFUSABLE)[k]
        out += "".join(pool[int(i)] for i in rng.integers(0, len(pool), run))
    return out[:n]


def paper(rng, h, w):
    base = float(rng.uniform(140, 250))
    img = np.full((h, w), base, np.float32)
    if rng.random() < 0.6:  # guilloche-like security print
        ys, xs = np.mgrid[0:h, 0:w].astype(np.float32)
        img += rng.uniform(3, 25) * np.sin(xs / rng.uniform(3, 25) + np.sin(ys / rng.uniform(4, 30)) * rng.uniform(0, 4))
    if rng.random() < 0.5:
        n = rng.normal(0, rng.uniform(3, 20), (h // 16 + 2, w // 16 + 2)).astype(np.float32)
        img += cv2.resize(n, (w, h), interpolation=cv2.INTER_CUBIC)
    return img, base


def render_text(rng, fonts, lines, h_px, size, origin, spacing, pitch_factor, tones=None):
    """Draws the lines on a paper of `size` (rows, cols); returns the image,
    the character boxes (x0, y0, x1, y1) and their classes (1 + index).
    `tones` (paper, ink) draws them on a flat page of that tone instead of
    printed paper."""
    rows, cols = size
    img, base = paper(rng, rows, cols) if tones is None else (np.full((rows, cols), tones[0], np.float32), tones[0])
    font_name = fonts.names[int(rng.integers(0, len(fonts.names)))]
    px = max(8, int(round(h_px / 0.73)))
    font, advance, top, bottom = fonts.get(font_name, px)
    pitch = advance * pitch_factor
    ink = float(rng.uniform(0, max(10, base - 90))) if tones is None else tones[1]
    layer = Image.new("L", (cols, rows), 0)
    draw = ImageDraw.Draw(layer)
    boxes, classes = [], []
    x0, y0 = origin
    for li, text in enumerate(lines):
        y = y0 + li * spacing
        for ci, ch in enumerate(text):
            x = x0 + ci * pitch
            xi, yi = int(round(x)), int(round(y))
            if xi > cols + px or yi > rows + px or xi < -2 * px or yi < -2 * px:
                continue
            draw.text((xi, yi), ch, font=font, fill=255)
            boxes.append((xi, yi + top, xi + advance, yi + bottom))
            classes.append(1 + MRZ_CHARS.index(ch))
    cover = np.asarray(layer, np.float32) / 255.0
    img = img * (1 - cover) + ink * cover
    return img, np.array(boxes, np.float32).reshape(-1, 4), np.array(classes, np.int64)


def distort(rng, img, boxes, out_size, h_px):
    """Perspective, uneven light, blur, noise and JPEG; boxes follow the
    perspective (their corners' bounding boxes)."""
    rows, cols = img.shape
    orow, ocol = out_size
    src = np.array([[0, 0], [cols, 0], [cols, rows], [0, rows]], np.float32)
    j = 0.04 * min(rows, cols) if rng.random() < 0.7 else 0.0
    a = math.radians(rng.uniform(-2.5, 2.5))
    cx, cy = cols / 2, rows / 2
    dst = []
    for x, y in src:
        x, y = x - cx, y - cy
        x, y = x * math.cos(a) - y * math.sin(a), x * math.sin(a) + y * math.cos(a)
        dst.append((x + cx + rng.uniform(-j, j), y + cy + rng.uniform(-j, j)))
    dst = np.array(dst, np.float32)
    m = cv2.getPerspectiveTransform(src, dst)
    out = cv2.warpPerspective(img, m, (ocol, orow), flags=cv2.INTER_LINEAR, borderMode=cv2.BORDER_REFLECT)
    if len(boxes):
        corners = np.stack([boxes[:, [0, 1]], boxes[:, [2, 1]], boxes[:, [2, 3]], boxes[:, [0, 3]]], 1).reshape(-1, 1, 2)
        t = cv2.perspectiveTransform(corners, m).reshape(-1, 4, 2)
        boxes = np.concatenate([t.min(1), t.max(1)], 1).astype(np.float32)
    ys, xs = np.mgrid[0:orow, 0:ocol].astype(np.float32)
    ang = rng.uniform(0, 2 * math.pi)
    span = max(orow, ocol)
    light = 1 + rng.uniform(0, 0.6) * ((xs * math.cos(ang) + ys * math.sin(ang)) / span - 0.5)
    if rng.random() < 0.4:  # a soft highlight or shadow
        bx, by, r = rng.uniform(0, ocol), rng.uniform(0, orow), rng.uniform(0.2, 0.8) * span
        light += rng.uniform(-0.35, 0.35) * np.exp(-((xs - bx) ** 2 + (ys - by) ** 2) / (r * r))
    out = out * light * rng.uniform(0.75, 1.1)
    sigma = rng.uniform(0, 1.0) * h_px / 30.0
    if sigma > 0.3:
        out = cv2.GaussianBlur(out, (0, 0), sigma)
    out += rng.normal(0, rng.uniform(0, 9), out.shape)
    out = np.clip(out, 0, 255).astype(np.uint8)
    ok, jpg = cv2.imencode(".jpg", out, [cv2.IMWRITE_JPEG_QUALITY, int(rng.integers(30, 96))])
    return cv2.imdecode(jpg, cv2.IMREAD_GRAYSCALE), boxes


def window_text(rng, fonts, h_px, size, pitches, spacings, edges):
    """Lines of zone text (look-alike runs included) that cover a window of
    `size` (rows, cols) at character height h_px, the character pitch and the
    line pitch drawn from the ranges `pitches` (of the advance) and `spacings`
    (of the height); a share `edges` of the windows lie at a zone's edge
    (blank beside or above the text). Returns the lines, the origin, the
    line pitch and the pitch factor."""
    rows, cols = size
    px = max(8, int(round(h_px / 0.73)))
    _, advance, _, _ = fonts.get(fonts.names[0], px)
    pitch_factor = float(rng.uniform(*pitches))
    spacing = h_px * float(rng.uniform(*spacings))
    n_lines = int(math.ceil((rows + 2 * h_px) / spacing)) + 1
    n_chars = int((cols + 2 * h_px) / (advance * pitch_factor)) + 2
    lines = [mrz_text(rng, n_chars, True) for _ in range(n_lines)]
    if rng.random() < edges:
        origin = (float(rng.uniform(-advance, cols * 0.6)), float(rng.uniform(-spacing, rows * 0.6)))
    else:
        origin = (float(rng.uniform(-2 * advance, 2)), float(rng.uniform(-spacing, 4)))
    return lines, origin, spacing, pitch_factor


def photographed(rng, img, boxes, out_size, h_px, hard=False):
    """A page as a camera takes it: light falling off across it (up to 35 %),
    a perspective of up to 3 % and a tilt of up to 2.5 degrees, blur (sigma
    up to 1.1), down-scaling by area to `out_size`, contrast down to a third
    about the mean, noise of sigma up to 22 and a JPEG round trip (quality
    40 to 90); `hard` keeps the contrast at a third to a half and the noise's
    sigma at 14 to 22. Boxes follow the perspective and the scale."""
    rows, cols = img.shape
    orow, ocol = out_size
    ys, xs = np.mgrid[0:rows, 0:cols].astype(np.float32)
    ang = rng.uniform(0, 2 * math.pi)
    dx, dy = math.cos(ang), math.sin(ang)
    t = ((xs if dx >= 0 else cols - xs) * abs(dx) + (ys if dy >= 0 else rows - ys) * abs(dy)) / (abs(dx) * cols + abs(dy) * rows)
    img = img * (1 - rng.uniform(0, 0.35) * t)
    src = np.array([[0, 0], [cols, 0], [cols, rows], [0, rows]], np.float32)
    j = 0.03 * min(rows, cols)
    a = math.radians(rng.uniform(-2.5, 2.5))
    cx, cy = cols / 2, rows / 2
    dst = []
    for x, y in src:
        x, y = x - cx + rng.uniform(-j, j), y - cy + rng.uniform(-j, j)
        dst.append((x * math.cos(a) - y * math.sin(a) + cx, x * math.sin(a) + y * math.cos(a) + cy))
    m = cv2.getPerspectiveTransform(src, np.array(dst, np.float32))
    border = cv2.BORDER_REPLICATE if rng.random() < 0.5 else cv2.BORDER_REFLECT
    img = cv2.warpPerspective(img, m, (cols, rows), flags=cv2.INTER_LINEAR, borderMode=border)
    if len(boxes):
        corners = np.stack([boxes[:, [0, 1]], boxes[:, [2, 1]], boxes[:, [2, 3]], boxes[:, [0, 3]]], 1).reshape(-1, 1, 2)
        q = cv2.perspectiveTransform(corners, m).reshape(-1, 4, 2)
        boxes = np.concatenate([q.min(1), q.max(1)], 1).astype(np.float32)
    sigma = rng.uniform(0, 1.1)
    if sigma > 0.05:
        img = cv2.GaussianBlur(img, (0, 0), sigma)
    img = cv2.resize(img, (ocol, orow), interpolation=cv2.INTER_AREA)
    boxes = boxes * np.array([ocol / cols, orow / rows, ocol / cols, orow / rows], np.float32)
    mean = float(img.mean())
    img = (img - mean) * rng.uniform(1 / 3, 0.5 if hard else 1) + mean
    img = img + rng.normal(0, rng.uniform(14 if hard else 0, 22), img.shape)
    img = np.clip(img, 0, 255).astype(np.uint8)
    ok, jpg = cv2.imencode(".jpg", img, [cv2.IMWRITE_JPEG_QUALITY, int(rng.integers(40, 91))])
    return cv2.imdecode(jpg, cv2.IMREAD_GRAYSCALE), boxes


def photo_crop(rng, fonts):
    """A training window of a photographed zone: OCR-B on a flat page (paper
    tone 175 to 250, ink 0 to 100) or on printed paper, drawn larger and
    photographed down to the window (scale 0.6 to 1), so that characters end
    9 to 36 pixels high (PHOTO_HEIGHTS); lines 1.45 to 2.7 heights apart."""
    scale = float(rng.uniform(0.6, 1.0))
    h_px = float(rng.uniform(*PHOTO_HEIGHTS)) / scale  # as drawn
    rows, cols = int(round(CROP_H / scale)), int(round(CROP_W / scale))
    lines, origin, spacing, pitch_factor = window_text(rng, fonts, h_px, (rows, cols), (0.97, 1.06), (1.45, 2.7), 0.4)
    tones = (float(rng.uniform(175, 250)), float(rng.uniform(0, 100))) if rng.random() < 0.6 else None
    img, boxes, classes = render_text(rng, fonts, lines, h_px, (rows, cols), origin, spacing, pitch_factor, tones)
    if rng.random() < 0.3 and len(boxes):  # the lines end inside the window: blank page past them
        past = boxes[:, 2] > rng.uniform(0.5, 1.0) * cols
        if past.any():
            cut = float(boxes[past, 0].min())  # every line has its characters at the same places
            img[:, int(math.ceil(cut)):] = tones[0] if tones else float(np.median(img))
            keep = boxes[:, 0] < cut
            boxes, classes = boxes[keep], classes[keep]
    hard = PHOTO_HARD > 0 and rng.random() < PHOTO_HARD
    img, boxes = photographed(rng, img, boxes, (CROP_H, CROP_W), h_px, hard)
    return img, boxes, classes


def training_crop(rng, fonts, photo=0.0):
    """A CROP_H x CROP_W window of a zone; boxes of the characters wholly
    inside, and of those cut by the border (ignored). A share `photo` of
    the windows is photographed (photo_crop)."""
    if photo and rng.random() < photo:
        img, boxes, classes = photo_crop(rng, fonts)
        return padded_window(rng, img, boxes, classes, 0.4)
    h_px = float(rng.uniform(15, 42))
    lines, origin, spacing, pitch_factor = window_text(rng, fonts, h_px, (CROP_H, CROP_W), (0.96, 1.12), (1.45, 2.0), 0.3)
    img, boxes, classes = render_text(rng, fonts, lines, h_px, (CROP_H, CROP_W), origin, spacing, pitch_factor)
    img, boxes = distort(rng, img, boxes, (CROP_H, CROP_W), h_px)
    return padded_window(rng, img, boxes, classes, 0.3)


def padded_window(rng, img, boxes, classes, share):
    """A `share` of the windows end in black rows and columns like the
    engine's padding; the boxes of the characters wholly inside, and of those
    cut by the border (ignored)."""
    if rng.random() < share:
        img = img.copy()
        img[CROP_H - int(rng.integers(0, 8)):, :] = 0
        img[:, CROP_W - int(rng.integers(0, 8)):] = 0
    inside = (boxes[:, 0] >= -1) & (boxes[:, 1] >= -1) & (boxes[:, 2] <= CROP_W) & (boxes[:, 3] <= CROP_H)
    touching = (boxes[:, 2] > 0) & (boxes[:, 3] > 0) & (boxes[:, 0] < CROP_W) & (boxes[:, 1] < CROP_H)
    keep = inside
    ignore = touching & ~inside
    return img, boxes[keep], classes[keep], boxes[ignore]


def zone_render(rng, fonts, layout, h_px, whole=False):
    """A whole zone with a margin: the image and its lines of text. With
    `whole`, the margins also take the most that distort's rotation and
    corner jitter can move the text, so that no character leaves the image
    (the same random draws; without it, the ends of long lines can be cut)."""
    n_lines, n_chars = ZONES[layout] if isinstance(layout, str) else layout
    lines = [mrz_text(rng, n_chars) for _ in range(n_lines)]
    px = max(8, int(round(h_px / 0.73)))
    _, advance, top, bottom = fonts.get(fonts.names[0], px)
    pitch_factor = float(rng.uniform(0.98, 1.08))
    spacing = h_px * float(rng.uniform(1.5, 1.9))
    margin = int(h_px * rng.uniform(0.4, 1.0)) + 2
    text_w = n_chars * advance * pitch_factor
    text_h = (n_lines - 1) * spacing + bottom - top
    mx = my = margin
    if whole:
        reach = math.sin(math.radians(2.5))
        for _ in range(3):  # the jitter grows with the image
            cols, rows = text_w + 2 * mx, text_h + 2 * my
            jitter = 0.04 * min(rows, cols)
            mx = margin + int(math.ceil(0.5 * rows * reach + jitter))
            my = margin + int(math.ceil(0.5 * cols * reach + jitter))
    cols = int(text_w + 2 * mx)
    rows = int(text_h + 2 * my)
    img, _, _ = render_text(rng, fonts, lines, h_px, (rows, cols), (mx, my - top), spacing, pitch_factor)
    img, _ = distort(rng, img, np.zeros((0, 4), np.float32), (rows, cols), h_px)
    return img, lines


def cap_ratio(fonts, name):
    """Cap height over the font's pixel size."""
    _, _, top, bottom = fonts.get(name, 100)
    return (bottom - top) / 100.0


# Share of the General network's number tokens drawn by amount_or_date (set by
# --amounts-dates for training only; 0 draws the original mix, so that runs
# made before the option existed rebuild exactly).
GENERAL_AMOUNTS_AND_DATES = 0.0


def amount_or_date(rng, d):
    """An amount with grouped thousands or decimal commas, or a date with dots,
    dashes or slashes in day-first or year-first order."""
    k = int(rng.integers(0, 8))
    if k == 0:
        return d(int(rng.integers(1, 4))) + "." + d(3) + "," + d(2)
    if k == 1:
        return d(int(rng.integers(1, 4))) + "," + d(3) + "." + d(2)
    if k == 2:
        return d(int(rng.integers(1, 5))) + "," + d(2)
    if k == 3:
        return "-" + d(int(rng.integers(1, 4))) + [",", "."][int(rng.integers(0, 2))] + d(2)
    day, month = "%02d" % int(rng.integers(1, 32)), "%02d" % int(rng.integers(1, 13))
    year = ("19" if rng.random() < 0.3 else "20") + d(2)
    sep = ".-/"[int(rng.integers(0, 3))]
    if k == 4 or k == 5:
        return day + sep + month + sep + year
    if k == 6:
        return year + "-" + month + "-" + day
    return day + "." + month + "." + year[2:]


def general_text(rng, n, runs=True):
    """Words, numbers, amounts and dates, and runs of any characters (unless
    runs is False), with spaces."""
    chars = RECIPES["general"].chars
    words = []
    while sum(len(w) + 1 for w in words) < n:
        k = rng.random() * (1.0 if runs else 0.75)
        if k < 0.5:
            w = "".join(SMALL[int(i)] for i in rng.integers(0, 26, int(rng.integers(2, 10))))
            r = rng.random()
            w = w.capitalize() if r < 0.3 else w.upper() if r < 0.45 else w
            if rng.random() < 0.25:
                w += ",.;:!?)\"'"[int(rng.integers(0, 9))]
        elif k < 0.75:
            d = lambda m: "".join(DIGITS[int(i)] for i in rng.integers(0, 10, m))
            if GENERAL_AMOUNTS_AND_DATES and rng.random() < GENERAL_AMOUNTS_AND_DATES:
                w = amount_or_date(rng, d)
            else:
                w = [d(int(rng.integers(1, 7))), d(2) + "/" + d(2) + "/" + d(4), d(int(rng.integers(1, 5))) + "." + d(2),
                     "$" + d(3), d(2) + "%", "#" + d(3), d(2) + ":" + d(2), "+" + d(3) + "-" + d(4)][int(rng.integers(0, 8))]
        else:
            w = "".join(chars[int(i)] for i in rng.integers(0, len(chars), int(rng.integers(1, 7))))
        words.append(w)
    return " ".join(words)[:n].strip()


def iddocument_text(rng, n, runs=True):
    """Names in capitals (some accented), dates, numbers and punctuation of card fields, and runs of any
    characters (unless runs is False)."""
    recipe = RECIPES["iddocument"]
    out = []
    while sum(len(w) + 1 for w in out) < n:
        k = rng.random() * (1.0 if runs else 0.75)
        if k < 0.45:
            w = "".join(CAPITALS[int(i)] if rng.random() < 0.85
                        else ACCENTED_CAPITALS[int(rng.integers(0, len(ACCENTED_CAPITALS)))]
                        for i in rng.integers(0, 26, int(rng.integers(2, 11))))
        elif k < 0.75:
            d = lambda m: "".join(DIGITS[int(i)] for i in rng.integers(0, 10, m))
            w = [d(2) + "." + d(2) + "." + d(4), d(2) + "/" + d(2) + "/" + d(4), d(2) + " " + CAPITALS[int(rng.integers(0, 26))] * 1
                 + "".join(CAPITALS[int(i)] for i in rng.integers(0, 26, 2)) + " " + d(4),
                 CAPITALS[int(rng.integers(0, 26))] + d(int(rng.integers(5, 9))), d(int(rng.integers(1, 4))) + ","][int(rng.integers(0, 5))]
        else:
            w = "".join(recipe.chars[int(i)] for i in rng.integers(0, len(recipe.chars), int(rng.integers(1, 7))))
        out.append(w)
    return " ".join(out)[:n].strip()


def card_text(rng, n, runs=True):
    """Card numbers in groups, expiry dates, names in capitals and runs of any characters (unless runs is
    False)."""
    recipe = RECIPES["paymentcard"]
    d = lambda m: "".join(DIGITS[int(i)] for i in rng.integers(0, 10, m))
    k = rng.random() * (1.0 if runs else 0.85)
    if k < 0.4:
        text = " ".join(d(4) for _ in range(4)) if rng.random() < 0.8 else d(4) + " " + d(6) + " " + d(5)
    elif k < 0.55:
        text = d(2) + "/" + d(2) + ("  " + d(2) + "/" + d(2) if rng.random() < 0.5 else "")
    elif k < 0.85:
        text = " ".join("".join(CAPITALS[int(i)] for i in rng.integers(0, 26, int(rng.integers(1, 10))))
                        for _ in range(int(rng.integers(2, 4))))
    else:
        text = "".join(recipe.chars[int(i)] for i in rng.integers(0, len(recipe.chars), int(rng.integers(4, 20))))
    return text[:n].strip()


TEXTS = {"general": general_text, "iddocument": iddocument_text, "paymentcard": card_text}


def card(rng, h, w):
    """A plastic card's face: a colour gradient, as grey, and a soft pattern."""
    ys, xs = np.mgrid[0:h, 0:w].astype(np.float32)
    a, b = rng.uniform(40, 220, 2)
    img = a + (b - a) * (xs * rng.uniform(0.3, 1) + ys * rng.uniform(0, 0.5)) / max(1, w)
    if rng.random() < 0.5:
        img += rng.uniform(5, 25) * np.sin(xs / rng.uniform(8, 40) + ys / rng.uniform(8, 40))
    return img.astype(np.float32), float(np.mean(img))


def render_chars(rng, recipe, fonts, font_name, lines, h_px, size, origin, spacing, pitch_factor, emboss):
    """Draws lines of a network's characters (spaces advance only) in a
    proportional or fixed font; returns the image, the character boxes (the
    advance from the cap line to the baseline) and their classes."""
    rows, cols = size
    img, base = card(rng, rows, cols) if emboss else paper(rng, rows, cols)
    px = max(8, int(round(h_px / cap_ratio(fonts, font_name))))
    font, _, top, bottom = fonts.get(font_name, px)
    layer = Image.new("L", (cols, rows), 0)
    draw = ImageDraw.Draw(layer)
    boxes, classes = [], []
    x0, y0 = origin
    for li, text in enumerate(lines):
        y, x = y0 + li * spacing, x0
        for ch in text:
            advance = font.getlength(ch)
            xi, yi = int(round(x)), int(round(y))
            if ch != " " and -2 * px <= xi <= cols + px and -2 * px <= yi <= rows + px:
                draw.text((xi, yi), ch, font=font, fill=255)
                boxes.append((xi, yi + top, xi + advance, yi + bottom))
                classes.append(1 + recipe.chars.index(ch))
            x += advance * pitch_factor
    cover = np.asarray(layer, np.float32) / 255.0
    if emboss:  # raised characters: a lit and a shaded edge, often with coloured tips
        depth = float(rng.uniform(1, 2.5))
        lit = cv2.warpAffine(cover, np.float32([[1, 0, -depth], [0, 1, -depth]]), (cols, rows))
        shade = cv2.warpAffine(cover, np.float32([[1, 0, depth], [0, 1, depth]]), (cols, rows))
        img = img + rng.uniform(30, 80) * (lit - cover).clip(0) - rng.uniform(30, 80) * (shade - cover).clip(0)
        if rng.random() < 0.6:
            ink = float(rng.uniform(200, 250) if base < 128 else rng.uniform(0, 60))
            img = img * (1 - cover) + ink * cover
    else:
        ink = float(rng.uniform(0, max(10, base - 90)))
        img = img * (1 - cover) + ink * cover
    return img, np.array(boxes, np.float32).reshape(-1, 4), np.array(classes, np.int64)


def field_crop(rng, recipe, fonts):
    """A CROP_H x CROP_W window of lines of the network's text; boxes of the
    characters wholly inside, and of those cut by the border (ignored)."""
    h_px = float(rng.uniform(*recipe.heights))
    name = recipe.fonts[int(rng.integers(0, len(recipe.fonts)))]
    spacing = h_px * float(rng.uniform(1.4, 2.4))
    n_lines = int(math.ceil((CROP_H + 2 * h_px) / spacing)) + 1
    lines = [TEXTS[recipe.name](rng, int(CROP_W / (0.4 * h_px)) + 4) for _ in range(n_lines)]
    if rng.random() < 0.3:
        origin = (float(rng.uniform(-h_px, CROP_W * 0.6)), float(rng.uniform(-spacing, CROP_H * 0.6)))
    else:
        origin = (float(rng.uniform(-3 * h_px, 2)), float(rng.uniform(-spacing, 4)))
    img, boxes, classes = render_chars(rng, recipe, fonts, name, lines, h_px, (CROP_H, CROP_W), origin, spacing,
                                       float(rng.uniform(0.95, 1.15)), recipe.name == "paymentcard")
    img, boxes = distort(rng, img, boxes, (CROP_H, CROP_W), h_px)
    inside = (boxes[:, 0] >= -1) & (boxes[:, 1] >= -1) & (boxes[:, 2] <= CROP_W) & (boxes[:, 3] <= CROP_H)
    touching = (boxes[:, 2] > 0) & (boxes[:, 3] > 0) & (boxes[:, 0] < CROP_W) & (boxes[:, 1] < CROP_H)
    return img, boxes[inside], classes[inside], boxes[touching & ~inside]


def field_render(rng, recipe, fonts, name, h_px, text):
    """One line of text with a margin, distorted: the image."""
    px = max(8, int(round(h_px / cap_ratio(fonts, name))))
    font, _, top, bottom = fonts.get(name, px)
    margin = int(h_px * rng.uniform(0.4, 1.0)) + 2
    cols = int(font.getlength(text) * 1.05 + 2 * margin)
    rows = int(bottom - top + 2 * margin)
    img, _, _ = render_chars(rng, recipe, fonts, name, [text], h_px, (rows, cols), (margin, margin - top), 0, 1.0,
                             recipe.name == "paymentcard")
    img, _ = distort(rng, img, np.zeros((0, 4), np.float32), (rows, cols), h_px)
    return img


def write_pgm(path, img):
    with open(path, "wb") as f:
        f.write(b"P5\n%d %d\n255\n" % (img.shape[1], img.shape[0]))
        f.write(np.ascontiguousarray(img, np.uint8).tobytes())


# ---------------------------------------------------------------- network

def pool(x):  # kernel 2, stride 2, same padding on odd sizes
    return F.max_pool2d(x, 2, 2, ceil_mode=True)


class OcrNetwork(nn.Module):
    """The layers of one network as its pass runs them: "unet" (Mrz and
    PaymentCard: three pooling levels, two upsamplings, two skip additions),
    "general" (a stride-2 first convolution, two poolings, a chain) and
    "chain" (IdDocument: one pooling, a chain)."""

    def __init__(self, recipe):
        super().__init__()
        self.recipe = recipe
        self.convs = nn.ModuleDict({str(i): nn.Conv2d(a, b, 3, padding=1) for i, a, b in recipe.conv})
        self.dense = nn.ModuleDict({str(i): nn.Linear(a, b) for i, a, b in recipe.dense})
        self.order = [i for i, _, _ in recipe.dense]

    def c(self, i, x):
        return F.relu(self.convs[str(i)](x))

    def backbone(self, x):
        if self.recipe.kind == "general":
            # The engine's stride-2 convolution: one row (column) of zeros
            # before an odd size, none before an even one.
            first = self.convs["20"]
            x = F.pad(x, (x.shape[3] % 2, 2, x.shape[2] % 2, 2))
            x = F.relu(F.conv2d(x, first.weight, first.bias, stride=2))
            t = pool(self.c(21, x))
            t = pool(self.c(24, self.c(23, t)))
            for i in range(26, 33):
                t = self.c(i, t)
            return t
        if self.recipe.kind == "chain":
            t = pool(self.c(20, x))
            for i in range(22, 30):
                t = self.c(i, t)
            return t
        t = pool(self.c(21, self.c(20, x)))
        s1 = self.c(24, self.c(23, t))
        s2 = self.c(27, self.c(26, pool(s1)))
        t = self.c(30, self.c(29, pool(s2)))
        t = self.c(33, self.c(32, enlarge(t)))
        t = self.c(36, enlarge(s2 + t))
        return self.c(39, s1 + self.c(37, t))

    def heads(self, f):  # 1x1 convolutions: (B, H, W, 2A) logits and (B, H, W, 4A) deltas
        x = f.permute(0, 2, 3, 1)
        return self.dense[str(self.order[0])](x), self.dense[str(self.order[1])](x)

    def classify(self, pooled):
        v = pooled
        for i in self.order[2:5]:
            v = F.relu(self.dense[str(i)](v))
        return self.dense[str(self.order[5])](v), self.dense[str(self.order[6])](v)

    def blocks(self):
        """(block index, weights in the file's order, biases)."""
        out = []
        for i, _, _ in self.recipe.conv:
            conv = self.convs[str(i)]
            out.append((i, conv.weight.detach().permute(2, 3, 1, 0).reshape(-1), conv.bias.detach()))
        for i, _, _ in self.recipe.dense:
            lin = self.dense[str(i)]
            out.append((i, lin.weight.detach().t().reshape(-1), lin.bias.detach()))
        return out


def anchor_boxes(h, w, anc, shift=STRIDE_SHIFT):
    """Every (cell, anchor) box in candidate index order: (row x W + col) x A + a."""
    ys, xs = torch.meshgrid(torch.arange(h), torch.arange(w), indexing="ij")
    off = torch.stack([xs, ys, xs, ys], -1).float() * float(1 << shift)
    return (off[:, :, None, :] + anc[None, None]).reshape(-1, 4)


def decode_anchors(anc_boxes, d, rows, cols):
    """The region-proposal decoding: centre from the anchor's corner, sizes by e^d, limited to the image."""
    aw = anc_boxes[:, 2] - anc_boxes[:, 0]
    ah = anc_boxes[:, 3] - anc_boxes[:, 1]
    cx = anc_boxes[:, 0] + aw * (d[:, 0] + 0.5)
    cy = anc_boxes[:, 1] + ah * (d[:, 1] + 0.5)
    hw = aw * torch.exp(d[:, 2]) * 0.5
    hh = ah * torch.exp(d[:, 3]) * 0.5
    b = torch.stack([cx - hw, cy - hh, cx + hw, cy + hh], 1)
    b[:, 0::2] = b[:, 0::2].clamp(max=cols - 1)
    b[:, 1::2] = b[:, 1::2].clamp(max=rows - 1)
    return b.clamp(min=0)


def grid_iou(h, w, anc, gt, shift=STRIDE_SHIFT):
    """Intersection over union of every (cell, anchor) box with every box of
    gt, (H x W x A, G), from the separable overlaps along x and y."""
    step = float(1 << shift)
    def overlap(n, lo, hi, glo, ghi):  # (n, A, G)
        o = torch.arange(n, dtype=torch.float32)[:, None, None] * step
        return (torch.minimum(o + hi[None, :, None], ghi[None, None]) -
                torch.maximum(o + lo[None, :, None], glo[None, None])).clamp(min=0)
    ix = overlap(w, anc[:, 0], anc[:, 2], gt[:, 0], gt[:, 2])
    iy = overlap(h, anc[:, 1], anc[:, 3], gt[:, 1], gt[:, 3])
    inter = iy[:, None] * ix[None]  # (H, W, A, G)
    area_a = ((anc[:, 2] - anc[:, 0]) * (anc[:, 3] - anc[:, 1]))[:, None]
    area_g = ((gt[:, 2] - gt[:, 0]) * (gt[:, 3] - gt[:, 1]))[None]
    return (inter / (area_a + area_g - inter)).reshape(-1, len(gt))


def anchor_targets(anc_boxes, gt):
    aw = anc_boxes[:, 2] - anc_boxes[:, 0]
    ah = anc_boxes[:, 3] - anc_boxes[:, 1]
    gw, gh = gt[:, 2] - gt[:, 0], gt[:, 3] - gt[:, 1]
    return torch.stack([((gt[:, 0] + gt[:, 2]) / 2 - anc_boxes[:, 0]) / aw - 0.5,
                        ((gt[:, 1] + gt[:, 3]) / 2 - anc_boxes[:, 1]) / ah - 0.5,
                        torch.log(gw / aw), torch.log(gh / ah)], 1)


def bilinear_crop(f, boxes, rows, cols, shift):
    """The engine's bilinear crop of one feature map (C, H, W): rows x cols
    samples spread over each box, corners included; samples outside hold 0.
    Returns (N, rows * cols * C) in (row, column, channel) order."""
    c, h, w = f.shape
    scale = 1.0 / (1 << shift)
    b = boxes * scale
    i = torch.arange(rows, dtype=torch.float32)
    j = torch.arange(cols, dtype=torch.float32)
    y = (b[:, 3:4] - b[:, 1:2]) * i / (rows - 1) + b[:, 1:2]
    x = (b[:, 2:3] - b[:, 0:1]) * j / (cols - 1) + b[:, 0:1]

    def taps(v, size):
        fl = torch.floor(v)
        inside = (v >= 0) & (v <= (size - 1) + 1.0728836e-6)
        lo_w = torch.where(inside, fl + 1 - v, torch.zeros_like(v))
        hi_w = torch.where(inside, v - fl, torch.zeros_like(v))
        lo = fl.clamp(0, size - 1).long()
        hi = (fl + 1).clamp(0, size - 1).long()
        return lo, hi, lo_w, hi_w

    ylo, yhi, wyl, wyh = taps(y, h)
    xlo, xhi, wxl, wxh = taps(x, w)
    flat = f.permute(1, 2, 0).reshape(h * w, c)

    def at(yy, xx):
        return flat[(yy[:, :, None] * w + xx[:, None, :]).reshape(-1)].reshape(len(boxes), rows, cols, c)

    out = ((wyl[:, :, None] * wxl[:, None, :])[..., None] * at(ylo, xlo)
           + (wyh[:, :, None] * wxl[:, None, :])[..., None] * at(yhi, xlo)
           + (wyl[:, :, None] * wxh[:, None, :])[..., None] * at(ylo, xhi)
           + (wyh[:, :, None] * wxh[:, None, :])[..., None] * at(yhi, xhi))
    return out.reshape(len(boxes), -1)


def snap(boxes, shift, rows, cols):
    """The region stage's snapping of proposals to the feature grid (the networks with max pooling)."""
    stride = float(1 << shift)
    out = torch.round(boxes / stride) * stride
    out[:, 0::2] = out[:, 0::2].clamp(max=float(cols // int(stride) * int(stride)))
    out[:, 1::2] = out[:, 1::2].clamp(max=float(rows // int(stride) * int(stride)))
    return out


def roi_max(f, boxes, rows, cols, shift):
    """The engine's integer-bin region max pooling of one feature map (C, H,
    W): each box (in pixels) goes to feature cells by a right shift and is
    cut into rows x cols bins from floor(start) to ceil(end); an empty bin
    holds 0. Returns (N, rows * cols * C) in (row, column, channel) order.
    The features are ReLU outputs (never negative), so masking by zero
    leaves every bin's maximum as it is."""
    c, h, w = f.shape
    n = len(boxes)
    if n == 0:
        return f.new_zeros((0, rows * cols * c))
    cells = torch.where(boxes > 0, torch.floor(boxes).long() >> shift, torch.zeros_like(boxes, dtype=torch.long))
    x0, y0, x1, y1 = cells[:, 0], cells[:, 1], cells[:, 2], cells[:, 3]

    def edges(start, end, count, size):  # (N, count) bin starts and ends, float32 as the engine steps
        step = (end - start + 1).float() / count
        pos = start.float()[:, None] + step[:, None] * torch.arange(count + 1, dtype=torch.float32)[None]
        lo = torch.floor(pos[:, :-1]).clamp(max=size).long()
        hi = torch.ceil(pos[:, 1:]).clamp(max=size).long()
        return lo, hi

    ylo, yhi = edges(y0, y1, rows, h)
    xlo, xhi = edges(x0, x1, cols, w)
    k_rows = int((yhi.max(1)[0] - ylo.min(1)[0]).max().clamp(min=1))
    k_cols = int((xhi.max(1)[0] - xlo.min(1)[0]).max().clamp(min=1))
    oy = ylo[:, :1] + torch.arange(k_rows)[None]  # (N, K) feature rows each box looks at
    ox = xlo[:, :1] + torch.arange(k_cols)[None]
    win = f[:, oy.clamp(max=h - 1)[:, :, None], ox.clamp(max=w - 1)[:, None, :]]  # (C, N, Ky, Kx)
    row_in = (oy[:, None, :] >= ylo[:, :, None]) & (oy[:, None, :] < yhi[:, :, None])  # (N, rows, Ky)
    col_in = (ox[:, None, :] >= xlo[:, :, None]) & (ox[:, None, :] < xhi[:, :, None])  # (N, cols, Kx)
    t = (win.permute(1, 0, 2, 3)[:, None] * row_in[:, :, None, :, None]).amax(3)  # (N, rows, C, Kx)
    t = (t[:, :, None] * col_in[:, None, :, None, :]).amax(4)  # (N, rows, cols, C)
    return t.reshape(n, -1)


def box_deltas(regions, gt):
    w = regions[:, 2] - regions[:, 0]
    h = regions[:, 3] - regions[:, 1]
    d = torch.stack([((gt[:, 0] + gt[:, 2]) / 2 - regions[:, 0]) / w - 0.5,
                     ((gt[:, 1] + gt[:, 3]) / 2 - regions[:, 1]) / h - 0.5,
                     torch.log((gt[:, 2] - gt[:, 0]) / w), torch.log((gt[:, 3] - gt[:, 1]) / h)], 1)
    return d / torch.tensor(DELTA_SCALE)


def jitter(rng, gt, n, amount):
    if len(gt) == 0:
        return gt.new_zeros((0, 4))
    g = gt.repeat(n, 1)
    w = (g[:, 2] - g[:, 0])[:, None]
    h = (g[:, 3] - g[:, 1])[:, None]
    r = torch.from_numpy(rng.uniform(-amount, amount, (len(g), 4)).astype(np.float32))
    return g + r * torch.cat([w, h, w, h], 1)


def step_loss(model, rng, batch, anc, labels_unsnapped=False):
    """The loss of one batch. With labels_unsnapped, the second stage labels
    a region by its overlap before the snapping to the feature grid (its
    features and box targets still come from the snapped region): on a
    coarse grid, snapping moves small characters' boxes too far for overlap
    rules to find many of them."""
    recipe = model.recipe
    x = torch.from_numpy(((np.stack([b[0] for b in batch]).astype(np.float32) - MEAN) * SCALE)[:, None])
    f = model.backbone(x)
    scores, deltas = model.heads(f)
    bsz, h, w, _ = scores.shape
    a = len(anc)
    anc_boxes = anchor_boxes(h, w, anc, recipe.shift)
    losses = {"rpn": 0.0, "rpn_box": 0.0, "cls": 0.0, "box": 0.0}
    correct = total = 0
    for n, (_, gt_np, cls_np, ign_np) in enumerate(batch):
        gt = torch.from_numpy(gt_np)
        cls = torch.from_numpy(cls_np)
        ign = torch.from_numpy(ign_np)
        s = scores[n].reshape(h * w, 2 * a)
        logits = torch.stack([s[:, :a], s[:, a:]], -1).reshape(-1, 2)  # index (cell, a)
        d = deltas[n].reshape(-1, 4)
        labels = torch.zeros(len(anc_boxes), dtype=torch.long)
        weight = torch.ones(len(anc_boxes))
        if len(gt):
            iou = grid_iou(h, w, anc, gt, recipe.shift)
            best, arg = iou.max(1)
            pos = best >= 0.55
            best_anchor = iou.argmax(0)
            good = iou[best_anchor, torch.arange(len(gt))] >= 0.3
            pos[best_anchor[good]] = True
            arg[best_anchor[good]] = torch.arange(len(gt))[good]
            weight[(best >= 0.35) & ~pos] = 0
            labels[pos] = 1
            if pos.any():
                t = anchor_targets(anc_boxes[pos], gt[arg[pos]])
                losses["rpn_box"] = losses["rpn_box"] + F.smooth_l1_loss(d[pos], t, beta=1 / 9)
        if len(ign):
            weight[(grid_iou(h, w, anc, ign, recipe.shift).max(1)[0] >= 0.2) & (labels == 0)] = 0
        ce = F.cross_entropy(logits, labels, reduction="none") * weight
        npos = max(1, int(labels.sum()))
        losses["rpn"] = losses["rpn"] + ce[labels == 1].sum() / npos + ce[labels == 0].sum() / max(1, int(weight[labels == 0].sum()))

        # Second stage: the network's own proposals, jittered characters and random boxes.
        with torch.no_grad():
            margin = logits[:, 1] - logits[:, 0] - RP_SCORE
            top = torch.topk(margin, min(400, len(margin))).indices
            props = decode_anchors(anc_boxes[top], d[top].detach(), CROP_H, CROP_W)
            sizes = torch.maximum(props[:, 2] - props[:, 0], props[:, 3] - props[:, 1])
            props = props[sizes >= RP_MIN_SIZE]
            props = props[nms(props, margin[top][sizes >= RP_MIN_SIZE], RP_NMS)][:120]
            hh = float(rng.uniform(14, 45))
            rnd = rng.uniform(0, 1, (24, 2)) * np.array([CROP_W, CROP_H])
            rnd = torch.from_numpy(np.concatenate([rnd, rnd + np.array([hh, hh])], 1).astype(np.float32))
            regions = torch.cat([props, jitter(rng, gt, 3, 0.18), jitter(rng, gt, 1, 0.05), rnd])
            regions[:, 0::2] = regions[:, 0::2].clamp(0, CROP_W - 1)
            regions[:, 1::2] = regions[:, 1::2].clamp(0, CROP_H - 1)
            labelled = regions
            if recipe.roi_max:
                regions = snap(regions, recipe.shift, CROP_H, CROP_W)
            ok = ((regions[:, 2] - regions[:, 0]) > 2) & ((regions[:, 3] - regions[:, 1]) > 2)
            regions = regions[ok]
            labelled = labelled[ok] if labels_unsnapped else regions
            rlab = torch.zeros(len(regions), dtype=torch.long)
            rw = torch.ones(len(regions))
            garg = torch.zeros(len(regions), dtype=torch.long)
            if len(gt):
                iou = box_iou(labelled, gt)
                best, garg = iou.max(1)
                rlab[best >= 0.5] = cls[garg[best >= 0.5]]
                rw[(best >= 0.4) & (best < 0.5)] = 0
            if len(ign):
                rw[(box_iou(labelled, ign).max(1)[0] >= 0.3) & (rlab == 0)] = 0
        if recipe.roi_max:
            pooled = roi_max(f[n], regions, recipe.roi[0], recipe.roi[1], recipe.shift)
        else:
            pooled = bilinear_crop(f[n], regions, recipe.roi[0], recipe.roi[1], recipe.shift)
        cs, bs = model.classify(pooled)
        ce = F.cross_entropy(cs, rlab, reduction="none") * rw
        losses["cls"] = losses["cls"] + ce.sum() / max(1.0, float(rw.sum()))
        fg = rlab > 0
        if fg.any():
            pred = bs[fg].reshape(-1, recipe.classes, 4)[torch.arange(int(fg.sum())), rlab[fg]]
            losses["box"] = losses["box"] + F.smooth_l1_loss(pred, box_deltas(regions[fg], gt[garg[fg]]), beta=1 / 9)
            correct += int((cs[fg].argmax(1) == rlab[fg]).sum())
            total += int(fg.sum())
    for k in losses:
        losses[k] = losses[k] / len(batch)
    return losses, correct / max(1, total)


def write_weights(model, path):
    """weights.bin: normalisation, the layers, then the records as the model file holds them."""
    recipe = model.recipe
    anc = anchors(recipe.anchor_shapes, recipe.shift)
    with open(path, "wb") as f:
        f.write(struct.pack("<ff", MEAN, SCALE))
        blocks = model.blocks()
        f.write(struct.pack("<I", len(blocks)))
        for index, w, b in blocks:
            f.write(struct.pack("<BII", index, w.numel(), b.numel()))
            f.write(w.numpy().astype("<f4").tobytes())
            f.write(b.numpy().astype("<f4").tobytes())
        rp = bytearray(560)
        score, candidates = READ_PROPOSALS[recipe.name]
        struct.pack_into("<fffHHB", rp, 0, RP_NMS, RP_MIN_SIZE, score, candidates, RP_MAX_PROPOSALS,
                         recipe.shift)
        for i, box in enumerate(anc):
            struct.pack_into("<ffff", rp, 32 + 16 * i, *[float(v) for v in box])
        rp[544] = len(anc)
        f.write(bytes(rp))
        f.write(struct.pack("<BBB", recipe.roi[0], recipe.roi[1], recipe.shift))
        scales = np.tile(np.array(DELTA_SCALE, "<f4"), recipe.classes)
        f.write(scales.tobytes())
        f.write(np.zeros(4 * recipe.classes, "<f4").tobytes())
        f.write(struct.pack("<ff", DECODER_NMS, DECODER_SCORE))
        f.write(struct.pack("<%dH" % recipe.classes, *recipe.codes()))


UNTRAINED_CLASS_BIAS = -8.0  # a class the init never read starts far below the background


def model_file_weights(path, recipe):
    """A model file's (.strop) layers and character codes laid out as
    weights.bin (the layers, then the codes as its last table), for --init to
    continue the weights a committed model file holds (in half precision, as
    the file keeps them)."""
    location = importlib.util.spec_from_file_location(
        "ocr_network_reference",
        os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "ocr-network-reference", "ocr_network_reference.py"))
    reference = importlib.util.module_from_spec(location)
    location.loader.exec_module(reference)
    m = reference.Model(path, recipe.name)
    out = bytearray(struct.pack("<ff", *m.record(17, "<ff")))
    out += struct.pack("<I", len(recipe.conv) + len(recipe.dense))
    for index, _, _ in recipe.conv + recipe.dense:
        if index in reference.CONV[recipe.name]:
            w, b = m.conv(index)
        elif index in reference.DENSE[recipe.name]:
            w, b = m.dense(index)
        else:  # the General network's first convolution: one input channel, kept apart
            w, b = m.first(index)
        out += struct.pack("<BII", index, w.size, b.size)
        out += np.ascontiguousarray(w, "<f4").tobytes() + np.ascontiguousarray(b, "<f4").tobytes()
    _, _, codes = m.decoder(recipe.dense[-1][0] + 2, recipe.classes)  # after the box deltas' record
    return bytes(out + np.asarray(codes, "<u2").tobytes())


def read_weights(model, path):
    """Loads the layers of a weights.bin written by write_weights, or those of
    a model file (.strop) that `deep-ocr-model export` wrote. When the
    file's character codes (its last table) differ from the network's, the
    class and box head rows are carried over by character: a class whose
    character the file has takes that character's rows, any other starts at
    zero weights with a low class bias (so it reads nothing until trained)."""
    if path.endswith(".strop"):
        data = model_file_weights(path, model.recipe)
    else:
        data = open(path, "rb").read()
    count = struct.unpack_from("<I", data, 8)[0]
    classes = model.recipe.classes
    codes = list(struct.unpack_from("<%dH" % classes, data, len(data) - 2 * classes))
    wanted = model.recipe.codes()
    row = None
    if codes != wanted:
        known = {c: i for i, c in enumerate(codes) if c != 0xFFFD}
        row = [0] + [known.get(c, -1) if c != 0xFFFD else -1 for c in wanted[1:]]
        print("init: %d of %d classes carried over by character" % (sum(r >= 0 for r in row[1:]), classes - 1),
              flush=True)
    heads = {str(model.order[5]): 1, str(model.order[6]): 4}
    at = 12
    with torch.no_grad():
        for _ in range(count):
            index, nw, nb = struct.unpack_from("<BII", data, at)
            at += 9
            w = torch.from_numpy(np.frombuffer(data, "<f4", nw, at).copy())
            b = torch.from_numpy(np.frombuffer(data, "<f4", nb, at + 4 * nw).copy())
            at += 4 * (nw + nb)
            if str(index) in model.convs:
                c = model.convs[str(index)]
                c.weight.copy_(w.reshape(3, 3, c.in_channels, c.out_channels).permute(3, 2, 0, 1))
                c.bias.copy_(b)
                continue
            lin = model.dense[str(index)]
            w = w.reshape(lin.in_features, lin.out_features).t()
            per = heads.get(str(index))
            if row is not None and per:
                old_w, old_b = w.reshape(classes, per, -1), b.reshape(classes, per)
                w, b = torch.zeros_like(old_w), torch.zeros_like(old_b)
                for k, r in enumerate(row):
                    if r >= 0:
                        w[k], b[k] = old_w[r], old_b[r]
                    elif per == 1:
                        b[k] = UNTRAINED_CLASS_BIAS
                w, b = w.reshape(lin.out_features, -1), b.reshape(-1)
            lin.weight.copy_(w)
            lin.bias.copy_(b)


def write_holdout(folder, seed, count, fonts, recipe, whole_zones=False, runs=True):
    os.makedirs(folder, exist_ok=True)
    rng = np.random.default_rng(seed)
    if recipe.name != "mrz":
        with open(os.path.join(folder, "list.txt"), "w") as out:
            for i in range(count):
                name = recipe.holdout_fonts[i % len(recipe.holdout_fonts)]
                text = TEXTS[recipe.name](rng, int(rng.integers(8, 30)), runs)
                img = field_render(rng, recipe, fonts, name, float(rng.uniform(max(20, recipe.heights[0]), 36)), text)
                write_pgm(os.path.join(folder, "%04d.pgm" % i), img)
                out.write("%04d.pgm %s\n" % (i, text))
        return
    with open(os.path.join(folder, "list.txt"), "w") as out:
        for i in range(count):
            layout = ("TD1", "TD2", "TD3")[i % 3]
            h_px = float(rng.uniform(20, 40))
            img, lines = zone_render(rng, fonts, layout, h_px, whole_zones)
            name = "%04d_%s.pgm" % (i, layout)
            write_pgm(os.path.join(folder, name), img)
            out.write("%s %s\n" % (name, "|".join(lines)))


def main():
    ap = argparse.ArgumentParser(description="Train an OCR network of the deep engine on rendered text.")
    ap.add_argument("--network", choices=sorted(RECIPES), default="mrz", help="which network")
    ap.add_argument("--out", required=True, help="output folder")
    ap.add_argument("--steps", type=int, default=3000, help="training steps (the learning-rate schedule's length)")
    ap.add_argument("--stop", type=int, default=0, help="stop after this many steps (0: --steps)")
    ap.add_argument("--minutes", type=float, default=0, help="stop after this much training time (0: no limit)")
    ap.add_argument("--seed", type=int, default=20261214, help="random seed")
    ap.add_argument("--batch", type=int, default=8, help="crops per step")
    ap.add_argument("--threads", type=int, default=2, help="torch threads")
    ap.add_argument("--holdout", type=int, default=300, help="held-out zones (all three layouts in turn)")
    ap.add_argument("--init", help="start from the weights.bin of an earlier run, or from a model file (.strop) "
                                   "deep-ocr-model wrote (continue its training)")
    ap.add_argument("--lr", type=float, default=3e-3, help="peak learning rate of the one-cycle schedule")
    ap.add_argument("--probe-only", action="store_true", help="write the held-out renders and the probe line, then stop")
    ap.add_argument("--he-init", action="store_true",
                    help="start the convolutions and hidden layers from He-initialised weights (scaled for ReLU)")
    ap.add_argument("--labels-unsnapped", action="store_true",
                    help="label second-stage regions by their overlap before snapping (networks with max pooling)")
    ap.add_argument("--average", type=float, default=0.998, help="decay of the weights' moving average (the weights written)")
    ap.add_argument("--amounts-dates", type=float, default=0.0,
                    help="general: share of number words that are amounts (1.234,56, 1,234.56) or dates (15.03.2024, "
                         "2024-03-15) in training (held-out lines and probe keep the original mix)")
    ap.add_argument("--holdout-whole-zones", action="store_true",
                    help="mrz: held-out zones with margins that keep every character inside the image whatever the "
                         "rotation (without it the ends of 44-character lines can be cut by the border)")
    ap.add_argument("--holdout-fields-only", action="store_true",
                    help="general, iddocument, paymentcard: held-out lines of fields only, without the runs of "
                         "random characters that training mixes in")
    ap.add_argument("--photo", type=float, default=0.0,
                    help="mrz: share of training windows photographed (flat pages, down-scaled to 0.6, contrast down "
                         "to a third, noise up to sigma 22; 0 draws the original windows only)")
    ap.add_argument("--photo-heights", type=float, nargs=2, default=[9.0, 36.0], metavar=("LO", "HI"),
                    help="mrz: character heights of the photographed windows, in pixels as they end (default 9 36)")
    ap.add_argument("--zero-o", type=float, default=0.0,
                    help="mrz: share of the look-alike windows' runs drawn from 0 and O alone (0: none, as before)")
    ap.add_argument("--photo-hard", type=float, default=0.0,
                    help="mrz: share of the photographed windows at the hard end (contrast a third to a half, noise "
                         "sigma 14 to 22; 0: none, as before)")
    ap.add_argument("--checkpoint-minutes", type=float, default=10, help="write the averaged weights this often (0: only at the end)")
    args = ap.parse_args()
    os.makedirs(args.out, exist_ok=True)
    torch.manual_seed(args.seed)
    torch.set_num_threads(args.threads)
    cv2.setNumThreads(1)  # renders are made one at a time; the threads go to torch
    rng = np.random.default_rng(args.seed)
    recipe = RECIPES[args.network]
    fonts = Fonts(recipe.fonts)
    write_holdout(os.path.join(args.out, "holdout"), args.seed + 1, args.holdout, fonts, recipe, args.holdout_whole_zones,
                  not args.holdout_fields_only)
    probe_rng = np.random.default_rng(args.seed + 2)
    if recipe.name == "mrz":
        img, lines = zone_render(probe_rng, fonts, (1, 16), 24.0)
    else:
        lines = [TEXTS[recipe.name](probe_rng, 16)]
        img = field_render(probe_rng, recipe, fonts, recipe.fonts[0], 24.0, lines[0])
    write_pgm(os.path.join(args.out, "probe.pgm"), img)
    with open(os.path.join(args.out, "probe.txt"), "w") as f:
        f.write("|".join(lines) + "\n")
    if args.probe_only:
        return 0
    global GENERAL_AMOUNTS_AND_DATES, PHOTO_HEIGHTS, ZERO_O_RUNS, PHOTO_HARD
    GENERAL_AMOUNTS_AND_DATES = args.amounts_dates
    PHOTO_HEIGHTS, ZERO_O_RUNS, PHOTO_HARD = tuple(args.photo_heights), args.zero_o, args.photo_hard
    model = OcrNetwork(recipe)
    if args.he_init:  # keeps the signal's scale through a long chain of ReLU layers
        with torch.no_grad():
            hidden = [model.dense[str(i)] for i in model.order[2:5]]  # not the heads
            for layer in list(model.convs.values()) + hidden:
                nn.init.kaiming_normal_(layer.weight, nonlinearity="relu")
                layer.bias.zero_()
    if args.init:
        read_weights(model, args.init)
    print("parameters:", sum(p.numel() for p in model.parameters()), flush=True)
    anc = torch.from_numpy(anchors(recipe.anchor_shapes, recipe.shift))
    opt = torch.optim.Adam(model.parameters(), lr=1e-3)
    sched = torch.optim.lr_scheduler.OneCycleLR(opt, max_lr=args.lr, total_steps=args.steps, pct_start=0.15)
    checkpoints = detector.Checkpoints(model, args.out, args.checkpoint_minutes, args.average, args.steps,
                                       lambda m, folder: detector.replace_file(os.path.join(folder, "weights.bin"),
                                                                               lambda p: write_weights(m, p)))
    began = time.time()
    done = 0
    for step in range(args.stop or args.steps):
        if args.minutes and time.time() - began > 60 * args.minutes:
            print(f"stopped by the time limit after {step} steps (rebuild: --steps {args.steps} --stop {step})", flush=True)
            break
        batch = [training_crop(rng, fonts, args.photo) if recipe.name == "mrz" else field_crop(rng, recipe, fonts)
                 for _ in range(args.batch)]
        losses, acc = step_loss(model, rng, batch, anc, args.labels_unsnapped)
        loss = sum(losses.values())
        opt.zero_grad()
        loss.backward()
        opt.step()
        sched.step()
        checkpoints.update(model, step)
        done = step + 1
        if step % 20 == 0:
            print("step %d %.0fs loss %.4f %s acc %.3f" % (step, time.time() - began, float(loss),
                  " ".join("%s %.4f" % (k, float(v)) for k, v in losses.items()), acc), flush=True)
    checkpoints.save(done)
    print("done", flush=True)


if __name__ == "__main__":
    sys.exit(main())
