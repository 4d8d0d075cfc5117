#!/usr/bin/python3
"""Trains the document detector on synthetic document photos and writes its
weights for `document-detector-model export`.

Renders cards (ID-1), A4 pages and cheques with text and pictures on varied
backgrounds, in perspective, under uneven light, blur, noise and JPEG; the
target is a band along the document's border in the 289 x 385 input. CPU
only, seeded; the same seed and step count give the same weights.

  /usr/bin/python3 tools/document-detector/train.py --out DIR [--steps N] [--seed S]
      [--holdout N] [--batch B] [--crop C] [--stop N] [--minutes M] [--threads T]

Writes DIR/weights.bin (for export), DIR/reference_map.f32 (the map of the
tool's own forward pass on the fixed probe frame, every 4th row and column)
and DIR/holdout/ (held-out renders: NNNN.png and list.txt with corners).
"""
import argparse
import copy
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

FRAME_W, FRAME_H = 640, 480
NET_W, NET_H0, NET_H = 385, 288, 289
MEAN, SCALE = 128.0, 1.0 / 64.0


def probe_frame():
    """The fixed frame the engine's test rebuilds with the same integer rule."""
    ys, xs = np.mgrid[0:FRAME_H, 0:FRAME_W].astype(np.int64)
    corners = [(150, 100), (500, 130), (480, 380), (130, 350)]
    inside_pos = np.ones_like(xs, dtype=bool)
    inside_neg = np.ones_like(xs, dtype=bool)
    for i in range(4):
        ax, ay = corners[i]
        bx, by = corners[(i + 1) % 4]
        cross = (bx - ax) * (ys - ay) - (by - ay) * (xs - ax)
        inside_pos &= cross >= 0
        inside_neg &= cross <= 0
    inside = inside_pos | inside_neg
    bg = 40 + (xs * 7 + ys * 13) % 61
    fg = 200 + (xs * xs + ys) % 37
    return np.where(inside, fg, bg).astype(np.uint8)


# ---------------------------------------------------------------- rendering

def texture(rng, h, w):
    base = rng.uniform(20, 235)
    img = np.full((h, w), base, np.float32)
    kind = rng.integers(0, 4)
    if kind >= 1:  # blotchy or grainy texture
        n = rng.normal(0, rng.uniform(5, 40), (h // 8 + 1, w // 8 + 1)).astype(np.float32)
        img += cv2.resize(n, (w, h), interpolation=cv2.INTER_CUBIC)
    if kind >= 2:  # wood-like stripes
        ys, xs = np.mgrid[0:h, 0:w].astype(np.float32)
        a = rng.uniform(0, math.pi)
        img += rng.uniform(5, 25) * np.sin((xs * math.cos(a) + ys * math.sin(a)) / rng.uniform(3, 20))
    for _ in range(rng.integers(0, 6)):  # clutter: lines and boxes
        c = float(rng.uniform(0, 255))
        p1 = (int(rng.integers(0, w)), int(rng.integers(0, h)))
        if rng.random() < 0.5:
            p2 = (int(rng.integers(0, w)), int(rng.integers(0, h)))
            cv2.line(img, p1, p2, c, int(rng.integers(1, 4)))
        else:  # small objects only: a large bright box would be a document
            p2 = (p1[0] + int(rng.integers(5, w // 6)), p1[1] + int(rng.integers(5, h // 6)))
            cv2.rectangle(img, p1, p2, c, -1 if rng.random() < 0.5 else 1)
    img += rng.normal(0, rng.uniform(0, 6), img.shape).astype(np.float32)
    return img


def document(rng):
    kind = rng.integers(0, 3)
    if kind == 0:
        w, h = 428, 270  # ID-1
    elif kind == 1:
        w, h = 300, 424  # A4
        if rng.random() < 0.3:
            w, h = h, w
    else:
        w, h = 480, 200  # cheque
    paper = float(rng.uniform(150, 250)) if rng.random() < 0.8 else float(rng.uniform(70, 150))
    img = np.full((h, w), paper, np.float32)
    if rng.random() < 0.5:  # printed background pattern
        ys, xs = np.mgrid[0:h, 0:w].astype(np.float32)
        img += rng.uniform(3, 20) * np.sin(xs / rng.uniform(4, 30) + ys / rng.uniform(4, 30))
    ink = paper - rng.uniform(80, 150) if paper > 128 else paper + rng.uniform(60, 100)
    margin = int(min(w, h) * 0.06)
    y = margin + 12
    while y < h - margin:
        if rng.random() < 0.15:  # a picture
            pw, ph = int(rng.integers(40, w // 3)), int(rng.integers(30, h // 3))
            x0 = int(rng.integers(margin, max(margin + 1, w - margin - pw)))
            patch = rng.uniform(40, 220) + rng.normal(0, 30, (ph, pw))
            patch = cv2.GaussianBlur(patch.astype(np.float32), (0, 0), 3)
            y1 = min(h - margin, y + ph)
            img[y:y1, x0:x0 + pw] = patch[: y1 - y]
            y = y1 + 10
            continue
        text = "".join(chr(int(c)) for c in rng.integers(48, 91, int(rng.integers(4, 24))))
        scale = float(rng.uniform(0.3, 0.8))
        cv2.putText(img, text, (int(rng.integers(margin, margin + 30)), y), int(rng.integers(0, 4)), scale,
                    float(ink), 1, cv2.LINE_AA)
        y += int(25 * scale + rng.integers(6, 20))
    return img, kind


def placement(rng, w, h):
    """Corners (TL, TR, BR, BL) of a w x h document in the frame."""
    pts = np.array([[-w / 2, -h / 2, 0], [w / 2, -h / 2, 0], [w / 2, h / 2, 0], [-w / 2, h / 2, 0]], np.float64)
    ax, ay = np.radians(rng.uniform(-15, 15, 2))
    rx = np.array([[1, 0, 0], [0, math.cos(ax), -math.sin(ax)], [0, math.sin(ax), math.cos(ax)]])
    ry = np.array([[math.cos(ay), 0, math.sin(ay)], [0, 1, 0], [-math.sin(ay), 0, math.cos(ay)]])
    pts = pts @ (rx @ ry).T
    f = 1.5 * max(w, h)
    proj = pts[:, :2] * f / (pts[:, 2:3] + f * 1.0)
    a = math.radians(rng.uniform(-15, 15))
    rot = np.array([[math.cos(a), -math.sin(a)], [math.sin(a), math.cos(a)]])
    proj = proj @ rot.T
    lo, hi = proj.min(0), proj.max(0)
    fill = rng.uniform(0.45, 1.0)
    s = fill * min(FRAME_W / (hi[0] - lo[0]), FRAME_H / (hi[1] - lo[1]))
    proj = (proj - lo) * s
    size = proj.max(0)
    off = np.array([rng.uniform(0, FRAME_W - size[0]), rng.uniform(0, FRAME_H - size[1])])
    return (proj + off).astype(np.float32)


def render(rng, with_document=True):
    """A gray 640 x 480 photo and its document corners (TL, TR, BR, BL) or None."""
    frame = texture(rng, FRAME_H, FRAME_W)
    corners = None
    if with_document:
        doc, _ = document(rng)
        h, w = doc.shape
        corners = placement(rng, w, h)
        src = np.array([[0, 0], [w, 0], [w, h], [0, h]], np.float32)
        m = cv2.getPerspectiveTransform(src, corners)
        warped = cv2.warpPerspective(doc, m, (FRAME_W, FRAME_H), flags=cv2.INTER_LINEAR)
        mask = cv2.warpPerspective(np.ones_like(doc), m, (FRAME_W, FRAME_H), flags=cv2.INTER_LINEAR)
        frame = frame * (1 - mask) + warped * mask
    ys, xs = np.mgrid[0:FRAME_H, 0:FRAME_W].astype(np.float32)
    a = rng.uniform(0, 2 * math.pi)
    light = 1 + rng.uniform(0, 0.4) * ((xs * math.cos(a) + ys * math.sin(a)) / FRAME_W - 0.5)
    frame = frame * light * rng.uniform(0.7, 1.15)
    sigma = rng.uniform(0, 1.5)
    if sigma > 0.3:
        frame = cv2.GaussianBlur(frame, (0, 0), sigma)
    frame += rng.normal(0, rng.uniform(0, 8), frame.shape)
    frame = np.clip(frame, 0, 255).astype(np.uint8)
    ok, jpg = cv2.imencode(".jpg", frame, [cv2.IMWRITE_JPEG_QUALITY, int(rng.integers(30, 95))])
    frame = cv2.imdecode(jpg, cv2.IMREAD_GRAYSCALE)
    return frame, corners


def network_input(frame):
    """The engine's input: resized to 385 columns, normalised, padded with the value of a 0 pixel."""
    small = cv2.resize(frame, (NET_W, NET_H0), interpolation=cv2.INTER_LINEAR)
    x = np.full((NET_H, NET_W), (0 - MEAN) * SCALE, np.float32)
    x[:NET_H0] = (small.astype(np.float32) - MEAN) * SCALE
    return x


def band_target(corners):
    t = np.zeros((NET_H, NET_W), np.float32)
    if corners is not None:
        pts = corners * np.array([NET_W / FRAME_W, NET_H0 / FRAME_H], np.float32)
        cv2.polylines(t, [np.round(pts * 8).astype(np.int32)], True, 1.0, 3, cv2.LINE_8, 3)
    return t


def crop(rng, x, t, corners, size):
    """A size x size window of input and target, mostly around a point of the border."""
    if size >= NET_H:
        return x, t
    if corners is not None and rng.random() < 0.7:
        pts = corners * np.array([NET_W / FRAME_W, NET_H0 / FRAME_H], np.float32)
        i = int(rng.integers(0, 4))
        p = pts[i] + rng.random() * (pts[(i + 1) % 4] - pts[i])
        cx, cy = int(p[0] + rng.integers(-size // 3, size // 3 + 1)), int(p[1] + rng.integers(-size // 3, size // 3 + 1))
    else:
        cx, cy = int(rng.integers(0, NET_W)), int(rng.integers(0, NET_H))
    x0 = min(max(cx - size // 2, 0), NET_W - size)
    y0 = min(max(cy - size // 2, 0), NET_H - size)
    return x[y0:y0 + size, x0:x0 + size], t[y0:y0 + size, x0:x0 + size]


# ---------------------------------------------------------------- network

class Detector(nn.Module):
    def __init__(self):
        super().__init__()
        c = lambda i, o: nn.Conv2d(i, o, 3, padding=1)
        self.first = nn.Conv2d(1, 16, 3, stride=2, padding=1)
        self.enc = nn.ModuleList([c(16, 16), c(16, 32), c(32, 32), c(32, 32)])
        self.bottom = nn.ModuleList([c(32, 32), c(32, 32)])
        self.up = nn.ModuleList([c(32, 32), c(32, 32), c(32, 32), c(32, 16)])
        self.sum = nn.ModuleList([c(32, 32), c(32, 32), c(32, 32), c(16, 16)])
        self.last = c(16, 1)

    @staticmethod
    def enlarge(x):  # Y[L] = x[(L + 1) / 2], size 2n - 1
        x = x.repeat_interleave(2, dim=2)[:, :, 1:]
        return x.repeat_interleave(2, dim=3)[:, :, :, 1:]

    def forward(self, x):  # logits
        x = F.relu(self.first(x))
        skips = []
        for conv in self.enc:
            x = F.relu(conv(x))
            skips.append(x)
            x = F.max_pool2d(x, 2, 2, ceil_mode=True)
        for conv in self.bottom:
            x = F.relu(conv(x))
        for up, add in zip(self.up, self.sum):
            x = F.relu(up(self.enlarge(x)))
            x = F.relu(add(x + skips.pop()))
        return self.last(self.enlarge(x))

    def layers(self):
        """(block index, conv) in the model file's order."""
        convs = [self.first] + list(self.enc) + list(self.bottom)
        for up, add in zip(self.up, self.sum):
            convs += [up, add]
        convs.append(self.last)
        return list(zip([19, 20, 22, 24, 26, 28, 29, 31, 33, 35, 37, 39, 41, 43, 45, 47], convs))


def half_rounded(model):
    with torch.no_grad():
        for p in model.parameters():
            p.copy_(p.half().float())


class Checkpoints:
    """An exponential moving average of the weights, written (rounded to half
    precision) through `write(model, folder)` every `minutes` of training and
    at the end, so a long run can be exported while it goes on. The average
    starts as a plain mean and settles to `decay` (a half-life of about
    0.7 / (1 - decay) steps); the folder's checkpoint.txt names the step."""

    def __init__(self, model, folder, minutes, decay, steps, write):
        self.average = copy.deepcopy(model)
        self.folder, self.minutes, self.decay, self.steps, self.write = folder, minutes, decay, steps, write
        self.began = self.last = time.time()

    def update(self, model, step):
        d = min(self.decay, (1.0 + step) / (10.0 + step))
        with torch.no_grad():
            for a, p in zip(self.average.parameters(), model.parameters()):
                a.mul_(d).add_(p.detach(), alpha=1.0 - d)
        if self.minutes and time.time() - self.last >= 60 * self.minutes:
            self.save(step + 1)

    def save(self, steps_done):
        rounded = copy.deepcopy(self.average)
        half_rounded(rounded)
        self.write(rounded, self.folder)
        with open(os.path.join(self.folder, "checkpoint.txt.part"), "w") as f:
            f.write(f"step {steps_done} of {self.steps} after {(time.time() - self.began) / 60:.1f} minutes "
                    f"(rebuild: --steps {self.steps} --stop {steps_done} --average {self.decay})\n")
        os.replace(os.path.join(self.folder, "checkpoint.txt.part"), os.path.join(self.folder, "checkpoint.txt"))
        print(f"checkpoint at step {steps_done}", flush=True)
        self.last = time.time()


def replace_file(path, writer):
    """Writes path through writer(temporary path), then renames it into place."""
    writer(path + ".part")
    os.replace(path + ".part", path)


def write_weights(model, path):
    with open(path, "wb") as f:
        f.write(struct.pack("<ff", MEAN, SCALE))
        for index, conv in model.layers():
            w = conv.weight.detach().permute(2, 3, 1, 0).contiguous().numpy().astype("<f4")  # ky, kx, in, out
            b = conv.bias.detach().numpy().astype("<f4")
            f.write(struct.pack("<BII", index, w.size, b.size))
            f.write(w.tobytes())
            f.write(b.tobytes())


def write_model(model, folder):
    """weights.bin and reference_map.f32: the map of this forward pass on the probe frame, every 4th row and column."""
    replace_file(os.path.join(folder, "weights.bin"), lambda p: write_weights(model, p))
    model.eval()
    with torch.no_grad():
        probe = torch.from_numpy(network_input(probe_frame())[None, None])
        m = torch.sigmoid(model(probe))[0, 0].numpy()
    replace_file(os.path.join(folder, "reference_map.f32"), lambda p: m[::4, ::4].astype("<f4").tofile(p))


def write_holdout(folder, seed, count):
    """count photos with a document, then as many without; list.txt holds their corners or "none"."""
    hold = np.random.default_rng(seed)
    with open(os.path.join(folder, "list.txt"), "w") as f:
        for i in range(2 * count):
            frame, corners = render(hold, i < count)
            name = f"{i:04d}.png"
            cv2.imwrite(os.path.join(folder, name), frame)
            f.write(name + (" none" if corners is None else "".join(f" {v:.2f}" for v in corners.ravel())) + "\n")


def main():
    ap = argparse.ArgumentParser(description="Train the document detector on synthetic photos.")
    ap.add_argument("--out", required=True, help="output folder")
    ap.add_argument("--steps", type=int, default=3000, help="training steps (batches of 8)")
    ap.add_argument("--seed", type=int, default=20261214, help="random seed")
    ap.add_argument("--holdout", type=int, default=200, help="held-out photos with a document (as many again without)")
    ap.add_argument("--batch", type=int, default=8, help="crops per step")
    ap.add_argument("--crop", type=int, default=161, help="side of the training crops (32k + 1; 289 or more: whole inputs)")
    ap.add_argument("--stop", type=int, default=0, help="stop after this many steps (0: --steps); the schedule still spans --steps")
    ap.add_argument("--minutes", type=float, default=0, help="stop early after this much training time (0: no limit); prints the step reached")
    ap.add_argument("--threads", type=int, default=3, help="torch threads")
    ap.add_argument("--average", type=float, default=0.998, help="decay of the weights' moving average (the weights written)")
    ap.add_argument("--checkpoint-minutes", type=float, default=10, help="write the averaged weights this often (0: only at the end)")
    args = ap.parse_args()
    os.makedirs(os.path.join(args.out, "holdout"), exist_ok=True)
    torch.manual_seed(args.seed)
    torch.set_num_threads(args.threads)
    cv2.setNumThreads(1)  # renders are made one at a time; the threads go to torch
    rng = np.random.default_rng(args.seed)
    write_holdout(os.path.join(args.out, "holdout"), args.seed + 1, args.holdout)
    model = Detector()
    checkpoints = Checkpoints(model, args.out, args.checkpoint_minutes, args.average, args.steps, write_model)
    print("parameters:", sum(p.numel() for p in model.parameters()), flush=True)
    opt = torch.optim.Adam(model.parameters(), lr=2e-3)
    sched = torch.optim.lr_scheduler.OneCycleLR(opt, max_lr=3e-3, total_steps=args.steps)
    pos_weight = torch.tensor(4.0)
    began = time.time()
    done = 0
    for step in range(args.stop or args.steps):
        if args.minutes and time.time() - began > 60 * args.minutes:
            print(f"stopped by the time limit after {step} steps (rebuild: --steps {args.steps} --stop {step})", flush=True)
            break
        xs, ts = [], []
        for _ in range(args.batch):
            frame, corners = render(rng, rng.random() > 0.1)
            x, t = crop(rng, network_input(frame), band_target(corners), corners, args.crop)
            xs.append(x)
            ts.append(t)
        x = torch.from_numpy(np.stack(xs)[:, None])
        t = torch.from_numpy(np.stack(ts)[:, None])
        loss = F.binary_cross_entropy_with_logits(model(x), t, pos_weight=pos_weight)
        opt.zero_grad()
        loss.backward()
        opt.step()
        sched.step()
        checkpoints.update(model, step)
        done = step + 1
        if step % 10 == 0:
            print(f"step {step} loss {loss.item():.4f}", flush=True)
    checkpoints.save(done)
    print("done", flush=True)


if __name__ == "__main__":
    sys.exit(main())
