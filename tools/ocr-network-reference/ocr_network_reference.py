#!/usr/bin/python3
"""Reads an OCR network model file and an 8-bit PGM image and prints the
reading the network's forward pass makes of it, computed with numpy:
one line per detection ("d x0 y0 x1 y1 score code", best first) and one per
character group ("g cell leader members...")."""

import argparse
import struct
import sys

import numpy as np

f32 = np.float32

# Per network: the channel counts of every 3x3 convolution block, the dense
# layers (in, out), the class count, the stages in order.
CONV = {
    "general": {21: (16, 16), 23: (16, 32), 24: (32, 32), 26: (32, 64), 27: (64, 64), 28: (64, 64), 29: (64, 64),
                30: (64, 64), 31: (64, 64), 32: (64, 64)},
    "iddocument": {20: (1, 8), 22: (8, 16), 23: (16, 16), 24: (16, 16), 25: (16, 16), 26: (16, 16), 27: (16, 16),
                   28: (16, 16), 29: (16, 16)},
    "paymentcard": {20: (1, 8), 21: (8, 16), 23: (16, 32), 24: (32, 32), 26: (32, 32), 27: (32, 32), 29: (32, 32),
                    30: (32, 32), 32: (32, 32), 33: (32, 32), 36: (32, 32), 37: (32, 32), 39: (32, 16)},
    "mrz": {20: (1, 8), 21: (8, 8), 23: (8, 16), 24: (16, 16), 26: (16, 32), 27: (32, 32), 29: (32, 32),
            30: (32, 32), 32: (32, 32), 33: (32, 32), 36: (32, 16), 37: (16, 16), 39: (16, 16)},
}
DENSE = {
    "general": {33: (64, 40), 34: (64, 80), 37: (1024, 256), 38: (256, 256), 39: (256, 256), 40: (256, 91),
                41: (256, 364)},
    "iddocument": {30: (16, 18), 31: (16, 36), 34: (256, 256), 35: (256, 256), 36: (256, 256), 37: (256, 149),
                   38: (256, 596)},
    "paymentcard": {40: (16, 22), 41: (16, 44), 44: (512, 256), 45: (256, 256), 46: (256, 256), 47: (256, 46),
                    48: (256, 184)},
    "mrz": {40: (16, 22), 41: (16, 44), 44: (1024, 64), 45: (64, 128), 46: (128, 128), 47: (128, 43),
            48: (128, 172)},
}
CLASSES = {"general": 91, "iddocument": 149, "paymentcard": 46, "mrz": 43}


class Model:
    def __init__(self, path, network):
        with open(path, "rb") as f:
            self.data = f.read()
        self.network = network

    def at(self, index):
        return struct.unpack_from("<I", self.data, 4 * index)[0]

    def halves(self, offset, n):
        return np.frombuffer(self.data, dtype="<f2", count=n, offset=offset).astype(f32)

    def conv(self, index):
        cin, cout = CONV[self.network][index]
        o = self.at(index)
        w = self.halves(o, 9 * cin * cout).reshape(3, 3, cin, cout)
        b = self.halves(o + ((18 * cin * cout + 64) & ~63), cout)
        return w, b

    def first(self, index):
        o = self.at(index)
        return self.halves(o, 144).reshape(3, 3, 16), self.halves(o + 320, 16)

    def dense(self, index):
        cin, cout = DENSE[self.network][index]
        o = self.at(index)
        return self.halves(o, cin * cout).reshape(cin, cout), self.halves(o + 2 * cin * cout, cout)

    def record(self, index, fmt):
        return struct.unpack_from(fmt, self.data, self.at(index))

    def proposal_params(self, index):
        o = self.at(index)
        nms, min_size, score = struct.unpack_from("<fff", self.data, o)
        max_cand, max_prop, shift = struct.unpack_from("<HHB", self.data, o + 12)
        anchors = np.frombuffer(self.data, dtype="<f4", count=128, offset=o + 32).reshape(32, 4)
        count = self.data[o + 544]
        return dict(nms=f32(nms), min_size=f32(min_size), score=f32(score), max_candidates=max_cand,
                    max_proposals=max_prop, shift=shift, anchors=anchors[:count].astype(f32))

    def box_delta(self, index, classes):
        o = self.at(index)
        k = 4 * classes
        s = np.frombuffer(self.data, dtype="<f4", count=k, offset=o).astype(f32)
        return s, np.frombuffer(self.data, dtype="<f4", count=k, offset=o + 4 * k).astype(f32)

    def decoder(self, index, classes):
        o = self.at(index)
        nms, score = struct.unpack_from("<ff", self.data, o)
        codes = np.frombuffer(self.data, dtype="<u2", count=classes, offset=o + 8)
        return f32(nms), f32(score), codes


def read_pgm(path):
    with open(path, "rb") as f:
        data = f.read()
    fields = []
    pos = 0
    while len(fields) < 4:
        while data[pos:pos + 1].isspace():
            pos += 1
        start = pos
        while not data[pos:pos + 1].isspace():
            pos += 1
        fields.append(data[start:pos])
    if fields[0] != b"P5":
        raise ValueError("not a binary PGM")
    cols, rows = int(fields[1]), int(fields[2])
    return np.frombuffer(data, dtype=np.uint8, count=rows * cols, offset=pos + 1).reshape(rows, cols)


def pad_to(v, bits):
    mask = (1 << bits) - 1
    return v if v & mask == 1 else ((v + mask) & ~mask) | 1


def conv3x3(x, w, b, relu=True):
    h, wd, _ = x.shape
    p = np.zeros((h + 2, wd + 2, x.shape[2]), dtype=np.float64)
    p[1:-1, 1:-1] = x
    out = np.zeros((h, wd, w.shape[3]), dtype=np.float64)
    for ky in range(3):
        for kx in range(3):
            out += p[ky:ky + h, kx:kx + wd] @ w[ky, kx].astype(np.float64)
    out = (out + b).astype(f32)
    return np.maximum(out, f32(0)) if relu else out


def first_conv(x, w, b):
    h, wd = x.shape
    ho, wo = (h + 1) // 2, (wd + 1) // 2
    top, left = (1 if h % 2 else 0), (1 if wd % 2 else 0)
    p = np.zeros((2 * ho + 2, 2 * wo + 2), dtype=np.float64)
    p[top:top + h, left:left + wd] = x
    out = np.zeros((ho, wo, 16), dtype=np.float64)
    for ky in range(3):
        for kx in range(3):
            out += p[ky:ky + 2 * ho:2, kx:kx + 2 * wo:2, None] * w[ky, kx].astype(np.float64)
    return np.maximum((out + b).astype(f32), f32(0))


def max_pool(x, kernel, same):
    h, w, c = x.shape

    def dim(n):
        out = (n + 1) // 2 if same else (n - kernel + 2) // 2
        before = max(0, kernel - n + 2 * out - 2) // 2
        return out, before

    ho, top = dim(h)
    wo, left = dim(w)
    out = np.zeros((ho, wo, c), dtype=f32)
    for r in range(ho):
        y0, y1 = max(0, 2 * r - top), min(h, 2 * r - top + kernel)
        for q in range(wo):
            x0, x1 = max(0, 2 * q - left), min(w, 2 * q - left + kernel)
            out[r, q] = x[y0:y1, x0:x1].reshape(-1, c).max(axis=0)
    return out


def upsample(x):
    h, w, _ = x.shape
    rows = (np.arange(2 * h - 1) + 1) // 2
    cols = (np.arange(2 * w - 1) + 1) // 2
    return x[rows][:, cols]


def dense(x, w, b, relu):
    out = (x.astype(np.float64) @ w.astype(np.float64) + b).astype(f32)
    return np.maximum(out, f32(0)) if relu else out


def select_proposals(p, rows, cols, scores, deltas):
    a_count = len(p["anchors"])
    h, w, _ = scores.shape
    s = scores.reshape(h * w, 2 * a_count)
    margin = ((s[:, a_count:] - s[:, :a_count]) - p["score"]).astype(f32).reshape(-1)
    index = np.nonzero(margin >= 0)[0]
    order = sorted(index.tolist(), key=lambda i: (float(margin[i]), i), reverse=True)
    d = deltas.reshape(h * w * a_count, 4)
    boxes = []
    capacity = min(len(order), p["max_candidates"])
    one, half = f32(1), f32(0.5)
    for i in order:
        if len(boxes) >= capacity:
            break
        cy, r = divmod(i, w * a_count)
        cx, a = divmod(r, a_count)
        ox, oy = f32(cx << p["shift"]), f32(cy << p["shift"])
        ax0, ay0, ax1, ay1 = p["anchors"][a]
        aw, ah = f32(ax1 - ax0), f32(ay1 - ay0)
        dx, dy, dw, dh = d[i]
        centre_x = f32(f32(ax0 + ox) + f32(aw * f32(dx + half)))
        centre_y = f32(f32(ay0 + oy) + f32(ah * f32(dy + half)))
        hw = f32(f32(aw * np.exp(dw)) * half)
        hh = f32(f32(ah * np.exp(dh)) * half)
        mx, my = f32(cols) - one, f32(rows) - one
        box = [max(min(f32(centre_x - hw), mx), f32(0)), max(min(f32(centre_y - hh), my), f32(0)),
               max(min(f32(centre_x + hw), mx), f32(0)), max(min(f32(centre_y + hh), my), f32(0))]
        if max(box[2] - box[0], box[3] - box[1]) >= p["min_size"]:
            boxes.append(box)
    grid_rows, grid_cols = (rows + 31) // 32, (cols + 31) // 32
    growth = f32(f32(0.5) / p["nms"] - one)
    factor = f32(one + one / p["nms"])
    cells = [[] for _ in range(grid_rows * grid_cols)]
    accepted = 0
    for i, b in enumerate(boxes):
        if accepted >= p["max_proposals"]:
            break
        bw, bh = f32(b[2] - b[0]), f32(b[3] - b[1])
        gx, gy = f32(one + f32(bw * growth)), f32(one + f32(bh * growth))
        top = max(0, int(f32(b[1] - gy)))
        left = max(0, int(f32(b[0] - gx)))
        bottom = min(rows - 1, int(f32(b[3] + gy)))
        right = min(cols - 1, int(f32(b[2] + gx)))
        suppressed = False
        for r in range(top // 32, bottom // 32 + 1):
            for c in range(left // 32, right // 32 + 1):
                for j in cells[r * grid_cols + c]:
                    o = boxes[j]
                    l, t = max(b[0], o[0]), max(b[1], o[1])
                    iw = f32(max(min(b[2], o[2]), l) - l)
                    ih = f32(max(min(b[3], o[3]), t) - t)
                    area_i = f32(bw * bh)
                    area_j = f32(f32(o[2] - o[0]) * f32(o[3] - o[1]))
                    if f32(area_i + area_j) < f32(f32(factor * iw) * ih):
                        suppressed = True
                        break
                if suppressed:
                    break
            if suppressed:
                break
        if suppressed:
            continue
        cy = int(f32(b[1] + f32(half * bh))) // 32
        cx = int(f32(b[0] + f32(half * bw))) // 32
        cells[cy * grid_cols + cx].append(i)
        accepted += 1
    return [boxes[i] for cell in cells for i in cell]


def snap(boxes, shift, rows, cols):
    stride = f32((1 << shift) & 0xFF)
    cols_cap, rows_cap = f32(cols // int(stride) * int(stride)), f32(rows // int(stride) * int(stride))
    out = []
    for b in boxes:
        s = [f32(np.rint(f32(v / stride)) * stride) for v in b]
        out.append([min(s[0], cols_cap), min(s[1], rows_cap), min(s[2], cols_cap), min(s[3], rows_cap)])
    return out


def roi_max(features, boxes, rows, cols, shift):
    h, w, c = features.shape
    out = np.zeros((len(boxes), rows, cols, c), dtype=f32)
    for r, b in enumerate(boxes):
        x0, y0, x1, y1 = [max(0, int(v) >> shift) if v > 0 else 0 for v in b]
        bin_h, bin_w = (y1 - y0 + 1) / rows, (x1 - x0 + 1) / cols
        y = float(y0)
        for i in range(rows):
            ys = min(h, int(f32(y)))
            y += bin_h
            ye = min(h, int(np.ceil(f32(y))))
            x = float(x0)
            for j in range(cols):
                xs = min(w, int(f32(x)))
                x += bin_w
                xe = min(w, int(np.ceil(f32(x))))
                if ys < ye and xs < xe:
                    out[r, i, j] = features[ys:ye, xs:xe].reshape(-1, c).max(axis=0)
    return out


def roi_bilinear(features, boxes, rows, cols, shift):
    h, w, c = features.shape
    scale = f32(1.0 / (1 << shift))
    out = np.zeros((len(boxes), rows, cols, c), dtype=f32)

    def tap(v, size):
        last = f32(f32(size) - f32(1))
        f = f32(np.floor(v))
        w_low = w_high = f32(0)
        if v >= 0 and v <= f32(last + f32(1.0728836e-6)):
            w_low, w_high = f32(f32(f + 1) - v), f32(v - f)
        fi = int(min(max(f, -1), size))
        return min(max(fi, 0), size - 1), min(max(fi + 1, 0), size - 1), w_low, w_high

    for r, b in enumerate(boxes):
        x0, y0, x1, y1 = [f32(v * scale) for v in b]
        for i in range(rows):
            y = f32(f32(f32(y1 - y0) * f32(i)) / f32(rows - 1) + y0) if rows > 1 else f32(f32(y1 - y0) * f32(0.5) + y0)
            ylo, yhi, wyl, wyh = tap(y, h)
            for j in range(cols):
                x = (f32(f32(f32(x1 - x0) * f32(j)) / f32(cols - 1) + x0) if cols > 1
                     else f32(f32(x1 - x0) * f32(0.5) + x0))
                xlo, xhi, wxl, wxh = tap(x, w)
                acc = np.zeros(c, dtype=np.float64)
                for yy, xx, wt in ((ylo, xlo, wyl * wxl), (yhi, xlo, wyh * wxl), (ylo, xhi, wyl * wxh),
                                   (yhi, xhi, wyh * wxh)):
                    acc += float(f32(wt)) * features[yy, xx].astype(np.float64)
                out[r, i, j] = acc.astype(f32)
    return out


def decode(scores, deltas, regions, rows, cols, nms, threshold, codes):
    n, classes = scores.shape
    e = np.exp((scores - scores.max(axis=1, keepdims=True)).astype(f32)).astype(f32)
    p = (e / np.maximum(e.sum(axis=1, keepdims=True, dtype=f32), f32(np.finfo(f32).eps))).astype(f32)
    cands = []
    mx, my = f32(cols) - f32(1), f32(rows) - f32(1)
    for r in range(n):
        x0, y0, x1, y1 = regions[r]
        w, h = f32(x1 - x0), f32(y1 - y0)
        for c in range(1, classes):
            if not p[r, c] > threshold:
                continue
            dx, dy, dw, dh = deltas[r, 4 * c:4 * c + 4]
            cx = f32(x0 + f32(f32(dx + f32(0.5)) * w))
            cy = f32(y0 + f32(f32(dy + f32(0.5)) * h))
            hw = f32(f32(f32(0.5) * w) * np.exp(dw))
            hh = f32(f32(f32(0.5) * h) * np.exp(dh))
            box = [max(min(f32(cx - hw), mx), f32(0)), max(min(f32(cy - hh), my), f32(0)),
                   max(min(f32(cx + hw), mx), f32(0)), max(min(f32(cy + hh), my), f32(0))]
            if max(box[2] - box[0], box[3] - box[1]) > 0:
                cands.append((box, float(p[r, c]), int(codes[c])))
    cands = sorted(enumerate(cands), key=lambda t: (-t[1][1], t[0]))[:65535]
    boxes = [c[1][0] for c in cands]
    dets = [(c[1][1], c[1][2]) for c in cands]
    grid_rows, grid_cols = (rows + 31) // 32, (cols + 31) // 32
    growth = f32(f32(0.5) / nms - f32(1))
    factor = f32(f32(1) + f32(1) / nms)
    cells = [[] for _ in range(grid_rows * grid_cols)]

    def area(b):
        return f32(f32(b[2] - b[0]) * f32(b[3] - b[1]))

    for i, b in enumerate(boxes):
        gx = f32(f32(f32(b[2] - b[0]) * growth) + f32(1))
        gy = f32(f32(f32(b[3] - b[1]) * growth) + f32(1))
        c0, c1 = max(0, int(f32(b[0] - gx))) // 32, min(cols - 1, int(f32(b[2] + gx))) // 32
        r0, r1 = max(0, int(f32(b[1] - gy))) // 32, min(rows - 1, int(f32(b[3] + gy))) // 32
        suppressed = placed = False
        for r in range(r0, r1 + 1):
            for c in range(c0, c1 + 1):
                for group in cells[r * grid_cols + c]:
                    lb = boxes[group[0]]
                    iw = max(f32(0), f32(min(b[2], lb[2]) - max(b[0], lb[0])))
                    ih = max(f32(0), f32(min(b[3], lb[3]) - max(b[1], lb[1])))
                    if not f32(area(b) + area(lb)) < f32(factor * f32(iw * ih)):
                        continue
                    if dets[group[0]][1] == dets[i][1]:
                        suppressed = True
                        continue
                    placed = True
                    if len(group) - 1 < 8 and all(dets[m][1] != dets[i][1] for m in group[1:]):
                        group.append(i)
        if suppressed or placed:
            continue
        cy = min(int(f32(b[1] + f32(f32(b[3] - b[1]) / 2))) // 32, grid_rows - 1)
        cx = min(int(f32(b[0] + f32(f32(b[2] - b[0]) / 2))) // 32, grid_cols - 1)
        cells[cy * grid_cols + cx].append([i])
    lines = ["d %.4f %.4f %.4f %.4f %.6f %u" % (b[0], b[1], b[2], b[3], s, code)
             for b, (s, code) in zip(boxes, dets)]
    for index, cell in enumerate(cells):
        for group in cell:
            lines.append("g %d %s" % (index, " ".join(str(m) for m in group)))
    return lines


def run(model, image):
    net = model.network
    rows, cols = image.shape
    if net == "paymentcard":
        hp, wp = pad_to(rows, 4), pad_to(cols, 4)
    elif net == "mrz":
        hp, wp = pad_to(rows, 3), pad_to(cols, 3)
    else:
        hp, wp = rows, cols
    mean, scale = struct.unpack_from("<ff", model.data, model.at(17))
    x = np.full((hp, wp), f32(f32(f32(0) - f32(mean)) * f32(scale)), dtype=f32)
    x[:rows, :cols] = ((image.astype(f32) - f32(mean)) * f32(scale)).astype(f32)

    def conv(t, index):
        return conv3x3(t, *model.conv(index))

    def pool(t, index):
        kernel, _, same = model.record(index, "<BBB")
        return max_pool(t, kernel, same)

    if net == "general":
        t = first_conv(x, *model.first(20))
        t = pool(conv(t, 21), 22)
        t = pool(conv(conv(t, 23), 24), 25)
        for index in range(26, 33):
            t = conv(t, index)
        blocks = dict(heads=(33, 34), rp=35, roi=36, fc=(37, 38, 39), cls=40, box=41, bd=42, dec=43)
    elif net == "iddocument":
        t = pool(conv(x[:, :, None], 20), 21)
        for index in range(22, 30):
            t = conv(t, index)
        blocks = dict(heads=(30, 31), rp=32, roi=33, fc=(34, 35, 36), cls=37, box=38, bd=39, dec=40)
    else:
        t = pool(conv(conv(x[:, :, None], 20), 21), 22)
        s1 = conv(conv(t, 23), 24)
        s2 = conv(conv(pool(s1, 25), 26), 27)
        t = conv(conv(pool(s2, 28), 29), 30)
        t = conv(conv3x3(upsample(t), *model.conv(32)), 33)
        t = conv3x3(upsample(s2 + t), *model.conv(36))
        t = conv(s1 + conv(t, 37), 39)
        blocks = dict(heads=(40, 41), rp=42, roi=43, fc=(44, 45, 46), cls=47, box=48, bd=49, dec=50)
    h, w, c = t.shape
    score_map = dense(t.reshape(h * w, c), *model.dense(blocks["heads"][0]), False).reshape(h, w, -1)
    delta_map = dense(t.reshape(h * w, c), *model.dense(blocks["heads"][1]), False).reshape(h, w, -1)
    params = model.proposal_params(blocks["rp"])
    proposals = select_proposals(params, hp, wp, score_map, delta_map)
    roi_rows, roi_cols, roi_shift = model.record(blocks["roi"], "<BBB")
    if net == "mrz":
        pooled = roi_bilinear(t, proposals, roi_rows, roi_cols, roi_shift)
    else:
        proposals = snap(proposals, params["shift"], hp, wp)
        pooled = roi_max(t, proposals, roi_rows, roi_cols, roi_shift)
    v = pooled.reshape(len(proposals), roi_rows * roi_cols * t.shape[2])
    for index in blocks["fc"]:
        v = dense(v, *model.dense(index), True)
    classes = CLASSES[net]
    class_scores = dense(v, *model.dense(blocks["cls"]), False)
    box = dense(v, *model.dense(blocks["box"]), False)
    scales, offsets = model.box_delta(blocks["bd"], classes)
    box = (box * scales + offsets).astype(f32)
    nms, threshold, codes = model.decoder(blocks["dec"], classes)
    regions = np.array(proposals, dtype=f32).reshape(-1, 4)
    return decode(class_scores, box, regions, hp, wp, nms, threshold, codes)


def main():
    parser = argparse.ArgumentParser(description=__doc__)
    parser.add_argument("--network", required=True, choices=sorted(CLASSES), help="which network the file holds")
    parser.add_argument("--model", required=True, help="the model file")
    parser.add_argument("--image", required=True, help="an 8-bit binary PGM image")
    args = parser.parse_args()
    try:
        model = Model(args.model, args.network)
        image = read_pgm(args.image)
    except (OSError, ValueError, struct.error) as e:
        print("%s" % e, file=sys.stderr)
        return 1
    print("\n".join(run(model, image)))
    return 0


if __name__ == "__main__":
    sys.exit(main())
