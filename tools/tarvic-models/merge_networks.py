#!/usr/bin/python3
"""Merges character networks of train_network.py into one network stream.

The networks must share the layout train_network.py writes (conv, rectifier,
max; conv, rectifier, max; reshape; linear, rectifier; linear; tanh) and the
labels. The merged network runs them side by side in one stream the engine
reads unchanged: the first convolution's planes are stacked, the second
convolution and the hidden linear layer hold each network's weights as a
block of their own (zero weights between the blocks), and the last linear
layer adds the networks' hidden units, each weight and bias divided by the
number of networks. Its outputs before the tanh are thus exactly the mean of
the networks' outputs: an ensemble of networks trained with different seeds,
at the cost of one network as wide as all of them.

  merge_networks.py OUT IN1 IN2 [IN3 ...]
"""

import argparse
import struct
import sys

import numpy as np


def read_stream(path):
    """(header words, [nodes]); a node is (kind, [int fields], [float arrays])."""
    with open(path, "rb") as f:
        data = f.read()
    at = 0

    def take_words(n):
        nonlocal at
        values = struct.unpack_from(f"<{n}I", data, at)
        at += 4 * n
        return list(values)

    def take_floats(n):
        nonlocal at
        values = np.frombuffer(data, dtype="<f4", count=n, offset=at).copy()
        at += 4 * n
        return values

    head = take_words(3)
    if head[0] != 0 or head[1] != 1:
        raise ValueError("not a network stream of kind 1")
    head += take_words(head[2])
    nodes = []
    for _ in range(take_words(1)[0]):
        kind = take_words(1)[0]
        if kind == 7:
            kw, kh, c, o, pw, ph = take_words(6)
            nodes.append((kind, [kw, kh, c, o, pw, ph], [take_floats(kw * kh * c * o), take_floats(o)]))
        elif kind == 5:
            out, inputs = take_words(2)
            nodes.append((kind, [out, inputs], [take_floats(out * inputs), take_floats(out)]))
        elif kind == 4:
            nodes.append((kind, [], [take_floats(2)]))
        elif kind == 10:
            nodes.append((kind, take_words(6), []))
        elif kind == 6:
            nodes.append((kind, take_words(2), []))
        elif kind == 3:
            nodes.append((kind, [], []))
        else:
            raise ValueError(f"node kind {kind} is not of train_network.py's layout")
    if at != len(data):
        raise ValueError("bytes left after the last node")
    return head, nodes


LAYOUT = [7, 4, 10, 7, 4, 10, 6, 5, 4, 5, 3]


def merge(streams):
    """The merged (header, nodes) of the read streams."""
    head = streams[0][0]
    for other_head, nodes in streams:
        if other_head != head:
            raise ValueError("the networks' labels differ")
        if [n[0] for n in nodes] != LAYOUT:
            raise ValueError("a network is not of train_network.py's layout")
    n = len(streams)
    first = streams[0][1]
    out = []
    # First convolution: the planes of every network, one after another.
    kw, kh, c, o1, pw, ph = first[0][1]
    for _, nodes in streams:
        if nodes[0][1] != first[0][1] or nodes[3][1] != first[3][1] or nodes[7][1] != first[7][1]:
            raise ValueError("the networks' layers differ in size")
    out.append((7, [kw, kh, c, n * o1, pw, ph],
                [np.concatenate([nodes[0][2][0] for _, nodes in streams]),
                 np.concatenate([nodes[0][2][1] for _, nodes in streams])]))
    out += [first[1], first[2]]
    # Second convolution: weights (o, c, kh, kw) as train_network.py writes
    # them, one block per network.
    kw2, kh2, c2, o2, pw2, ph2 = first[3][1]
    weight = np.zeros((n * o2, n * c2, kh2, kw2), dtype=np.float32)
    for k, (_, nodes) in enumerate(streams):
        weight[k * o2:(k + 1) * o2, k * c2:(k + 1) * c2] = nodes[3][2][0].reshape(o2, c2, kh2, kw2)
    out.append((7, [kw2, kh2, n * c2, n * o2, pw2, ph2],
                [weight.ravel(), np.concatenate([nodes[3][2][1] for _, nodes in streams])]))
    out += [first[4], first[5]]
    # The reshape: planes in order, so each network's inputs stay together.
    flat = first[6][1][1]
    out.append((6, [first[6][1][0], n * flat], []))
    # Hidden linear layer: weights (inputs, outputs), the output fastest.
    hidden, inputs = first[7][1]
    weight = np.zeros((n * inputs, n * hidden), dtype=np.float32)
    for k, (_, nodes) in enumerate(streams):
        weight[k * inputs:(k + 1) * inputs, k * hidden:(k + 1) * hidden] = nodes[7][2][0].reshape(inputs, hidden)
    out.append((5, [n * hidden, n * inputs],
                [weight.ravel(), np.concatenate([nodes[7][2][1] for _, nodes in streams])]))
    out.append(first[8])
    # Last linear layer: the mean of the networks' outputs.
    classes, last_inputs = first[9][1]
    if last_inputs != hidden:
        raise ValueError("the last layer does not take the hidden layer's outputs")
    weight = np.concatenate([nodes[9][2][0].reshape(hidden, classes) for _, nodes in streams]) / np.float32(n)
    bias = sum(nodes[9][2][1].astype(np.float64) for _, nodes in streams) / n
    out.append((5, [classes, n * hidden], [weight.astype(np.float32).ravel(), bias.astype(np.float32)]))
    out.append(first[10])
    return head, out


def write_stream(path, head, nodes):
    data = bytearray(struct.pack(f"<{len(head)}I", *head))
    data += struct.pack("<I", len(nodes))
    for kind, fields, arrays in nodes:
        data += struct.pack(f"<{1 + len(fields)}I", kind, *fields)
        for a in arrays:
            data += np.asarray(a, dtype="<f4").tobytes()
    with open(path, "wb") as f:
        f.write(bytes(data))


def main():
    parser = argparse.ArgumentParser(description="Merges character networks into one that outputs their mean.")
    parser.add_argument("out", help="network stream to write")
    parser.add_argument("inputs", nargs="+", help="network streams of train_network.py (two or more)")
    args = parser.parse_args()
    if len(args.inputs) < 2:
        parser.error("two networks or more are merged")
    try:
        head, nodes = merge([read_stream(p) for p in args.inputs])
        write_stream(args.out, head, nodes)
    except (OSError, ValueError, struct.error) as e:
        print(f"merge_networks.py: {e}", file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
