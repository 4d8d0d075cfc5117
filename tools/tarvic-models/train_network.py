#!/usr/bin/python3
"""Trains the classic engine's character network for tarvic-models.

Reads the samples the model tool wrote (normalised character images of the
engine's own cut characters) and writes the trained network in the network
stream the engine reads. The forward pass is the one the engine runs:

  24 x 24 x 1 -> conv 3x3 8, rectifier, max 2 -> conv 3x3 16, rectifier,
  max 2 -> 576 -> linear 128, rectifier -> linear C -> tanh

Every output is trained as its own yes/no question (a logistic loss on the
output's logit y); the stream holds the last linear layer halved and a tanh,
so the engine's score 0.5 tanh(y / 2) + 0.5 is the logistic probability of
that class. Samples cut across two touching glyphs are trained to say no to
every class. Seeded; the same input and seed give the same stream.

  train_network.py --seed N SAMPLES OUT
"""

import argparse
import struct
import sys

import numpy as np
import torch
import torch.nn.functional as F

SIDE = 24
# One thread: on a busy machine the threads of each parallel step wait for one
# another and training runs several times slower; one thread also keeps the
# sums in one order.
THREADS = 1
C1, C2, HIDDEN = 8, 16, 128


def read_samples(path):
    """(images uint8 [n, 1, 24, 24] with 255 for ink, targets float32 [n, C],
    labels [C], split [n])."""
    with open(path, "rb") as f:
        data = f.read()
    magic, side, classes, count = struct.unpack_from("<4I", data, 0)
    if magic != 0x54564D53 or side != SIDE:
        raise ValueError(f"{path}: not a sample file of side {SIDE}")
    offset = 16
    labels = list(struct.unpack_from(f"<{classes}I", data, offset))
    offset += 4 * classes
    record = np.dtype([("a", "<i4"), ("b", "<i4"), ("split", "<i4"), ("pixels", "u1", (side * side,))])
    rows = np.frombuffer(data, dtype=record, count=count, offset=offset)
    targets = np.zeros((count, classes), dtype=np.float32)
    for column in ("a", "b"):
        index = rows[column]
        keep = index >= 0
        targets[np.nonzero(keep)[0], index[keep]] = 1.0
    images = rows["pixels"].reshape(count, 1, side, side).copy()
    return images, targets, labels, rows["split"]


class Net(torch.nn.Module):
    def __init__(self, classes):
        super().__init__()
        self.conv1 = torch.nn.Conv2d(1, C1, 3, padding=1)
        self.conv2 = torch.nn.Conv2d(C1, C2, 3, padding=1)
        self.fc1 = torch.nn.Linear(C2 * 6 * 6, HIDDEN)
        self.fc2 = torch.nn.Linear(HIDDEN, classes)
        self.drop = torch.nn.Dropout(0.3)

    def forward(self, x):
        x = F.max_pool2d(F.relu(self.conv1(x)), 2)
        x = F.max_pool2d(F.relu(self.conv2(x)), 2)
        x = self.drop(F.relu(self.fc1(x.flatten(1))))
        return self.fc2(x)


def words(*values):
    return struct.pack(f"<{len(values)}I", *values)


def floats(tensor):
    return tensor.detach().numpy().astype("<f4").tobytes()


def stream(net, labels):
    """The network record: kind 1 (input W x H x 1), labels, nodes."""
    out = bytearray(words(0, 1, len(labels), *labels))
    nodes = []
    for conv in (net.conv1, net.conv2):
        o, c, kh, kw = conv.weight.shape
        nodes.append(words(7, kw, kh, c, o, 1, 1) + floats(conv.weight.contiguous()) + floats(conv.bias))
        nodes.append(words(4) + struct.pack("<2f", 1e-6, 0.0))
        nodes.append(words(10, 2, 2, 2, 2, 0, 0))
    nodes.append(words(6, 1, C2 * 6 * 6))
    # The engine's linear weight is column-major: output index fastest.
    nodes.append(words(5, HIDDEN, C2 * 6 * 6) + floats(net.fc1.weight.t().contiguous()) + floats(net.fc1.bias))
    nodes.append(words(4) + struct.pack("<2f", 1e-6, 0.0))
    w, b = net.fc2.weight * 0.5, net.fc2.bias * 0.5
    nodes.append(words(5, len(labels), HIDDEN) + floats(w.t().contiguous()) + floats(b))
    nodes.append(words(3))
    out += words(len(nodes))
    for node in nodes:
        out += node
    return bytes(out)


def main():
    parser = argparse.ArgumentParser(description="Trains the classic engine's character network.")
    parser.add_argument("--seed", type=int, default=2024, help="seed of the initial weights and the batch order")
    parser.add_argument("--epochs", type=int, default=2, help="passes over the training samples")
    parser.add_argument("samples", help="sample file written by tarvic-models")
    parser.add_argument("out", help="network stream to write")
    args = parser.parse_args()

    torch.manual_seed(args.seed)
    torch.set_num_threads(THREADS)
    torch.use_deterministic_algorithms(True)
    try:
        images, targets, labels, split = read_samples(args.samples)
    except (OSError, ValueError, struct.error) as e:
        print(f"train_network.py: {args.samples}: {e}", file=sys.stderr)
        return 1
    train = np.nonzero(split == 0)[0]
    held = np.nonzero(split == 1)[0]
    x = torch.from_numpy(images)

    def batch_of(index):
        return x[index].float() / 255.0

    y = torch.from_numpy(targets)
    net = Net(len(labels))
    optimiser = torch.optim.Adam(net.parameters(), lr=2e-3, weight_decay=1e-5)
    batch = 256
    steps = args.epochs * ((len(train) + batch - 1) // batch)
    schedule = torch.optim.lr_scheduler.OneCycleLR(optimiser, max_lr=3e-3, total_steps=steps)
    generator = torch.Generator().manual_seed(args.seed)
    for epoch in range(args.epochs):
        net.train()
        order = torch.from_numpy(train)[torch.randperm(len(train), generator=generator)]
        total = 0.0
        for start in range(0, len(order), batch):
            index = order[start:start + batch]
            logits = net(batch_of(index))
            loss = F.binary_cross_entropy_with_logits(logits, y[index], reduction="sum") / len(index)
            optimiser.zero_grad()
            loss.backward()
            optimiser.step()
            schedule.step()
            total += float(loss) * len(index)
        net.eval()
        with torch.no_grad():
            right = 0
            labelled = 0
            for start in range(0, len(held), 1024):
                index = torch.from_numpy(held[start:start + 1024])
                truth = y[index]
                has = truth.sum(1) > 0
                top = net(batch_of(index)).argmax(1)
                right += int(truth[torch.arange(len(index)), top][has].sum())
                labelled += int(has.sum())
        print(f"epoch {epoch + 1}: loss {total / len(train):.4f}, held-out top right {right / max(labelled, 1):.4f}",
              flush=True)
    with open(args.out, "wb") as f:
        f.write(stream(net, labels))
    return 0


if __name__ == "__main__":
    sys.exit(main())
