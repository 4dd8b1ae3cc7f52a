#!/usr/bin/env python3
"""Writes random-weight speaker segmentation and embedding networks in ONNX format.

    make_diarization_models.py OUTPUT_DIR [--full-size] [--seed N]

The networks have the input and output contract of the diarizer's real models:
  segmentation.onnx  x float [N, 1, 160000]  ->  y float [N, 589, 7]  (powerset log-probabilities)
  embedding.onnx     x float [1, T, 80]      ->  embedding float [1, D]

By default both are tiny (a few thousand weights) so that tests load and run them in milliseconds. With
--full-size they have the layer sizes and weight counts of the published models (a SincNet-like convolution
front end with four bidirectional LSTM layers; a 512-channel time-delay network with statistics pooling and a
192-dimensional embedding), for measuring the pipeline's speed; the full-size networks' outputs also follow the
benchmark's two voices, so that the segmentation hears the speaker change and the embeddings of the two voices
point apart, and clustering finds two speakers.
"""

import argparse
import os

import numpy as np
import onnx
from onnx import TensorProto, helper, numpy_helper

OPSET = 17


class Graph:
    def __init__(self, rng):
        self.rng = rng
        self.nodes = []
        self.initializers = []
        self.counter = 0

    def name(self, prefix):
        self.counter += 1
        return f"{prefix}_{self.counter}"

    def weight(self, shape, scale=None):
        fan_in = int(np.prod(shape[1:])) if len(shape) > 1 else int(shape[0])
        scale = scale if scale is not None else 1.0 / np.sqrt(max(fan_in, 1))
        name = self.name("w")
        values = (self.rng.standard_normal(shape) * scale).astype(np.float32)
        self.initializers.append(numpy_helper.from_array(values, name))
        return name

    def constant(self, values, dtype=np.int64):
        name = self.name("c")
        self.initializers.append(numpy_helper.from_array(np.asarray(values, dtype=dtype), name))
        return name

    def op(self, op_type, inputs, outputs=1, **attributes):
        names = [self.name(op_type.lower()) for _ in range(outputs)]
        self.nodes.append(helper.make_node(op_type, inputs, names, **attributes))
        return names[0] if outputs == 1 else names

    def finish(self, output, output_name):
        self.nodes.append(helper.make_node("Identity", [output], [output_name]))

    def save(self, path, inputs, outputs):
        graph = helper.make_graph(self.nodes, "network", inputs, outputs, self.initializers)
        model = helper.make_model(graph, opset_imports=[helper.make_opsetid("", OPSET)])
        model.ir_version = 8
        onnx.checker.check_model(model)
        onnx.save(model, path)


def conv1d(g, x, channels_in, channels_out, kernel, stride=1, pad=0, dilation=1):
    w = g.weight([channels_out, channels_in, kernel])
    b = g.weight([channels_out], scale=0.1)
    return g.op("Conv", [x, w, b], kernel_shape=[kernel], strides=[stride], pads=[pad, pad],
                dilations=[dilation])


def segmentation_tiny(g, x):
    # Energies in a few random bands per frame, logarithmic, then a random linear read-out.
    bands = conv1d(g, x, 1, 16, 991, stride=270)                 # [N, 16, 589]
    energy = g.op("Add", [g.op("Mul", [bands, bands]), g.constant([1e-4], np.float32)])
    features = g.op("Transpose", [g.op("Log", [energy])], perm=[0, 2, 1])  # [N, 589, 16]
    logits = g.op("Add", [g.op("MatMul", [features, g.weight([16, 7], scale=1.0)]), g.weight([7])])
    return g.op("LogSoftmax", [logits], axis=-1)


def segmentation_full(g, x):
    # 160000 samples -> 589 frames through the convolution and pooling sizes of the published network.
    h = g.op("Abs", [conv1d(g, x, 1, 80, 251, stride=10)])       # [N, 80, 15975]
    h = g.op("MaxPool", [h], kernel_shape=[3], strides=[3])      # 5325
    h = g.op("LeakyRelu", [g.op("MaxPool", [conv1d(g, h, 80, 60, 5)], kernel_shape=[3], strides=[3])])  # 1773
    h = g.op("LeakyRelu", [g.op("MaxPool", [conv1d(g, h, 60, 60, 5)], kernel_shape=[3], strides=[3])])  # 589
    sequence = g.op("Transpose", [h], perm=[2, 0, 1])            # [589, N, 60]
    width = 60
    hidden = 128
    for _ in range(4):
        w = g.weight([2, 4 * hidden, width])
        r = g.weight([2, 4 * hidden, hidden])
        b = g.weight([2, 8 * hidden], scale=0.1)
        y = g.op("LSTM", [sequence, w, r, b], outputs=3, hidden_size=hidden, direction="bidirectional")[0]
        y = g.op("Transpose", [y], perm=[0, 2, 1, 3])            # [589, N, 2, 128]
        sequence = g.op("Reshape", [y, g.constant([0, 0, 2 * hidden])])
        width = 2 * hidden
    h = g.op("Transpose", [sequence], perm=[1, 0, 2])            # [N, 589, 256]
    for size_in, size_out in ((256, 128), (128, 128)):
        h = g.op("LeakyRelu", [g.op("Add", [g.op("MatMul", [h, g.weight([size_in, size_out])]),
                                             g.weight([size_out], scale=0.1)])])
    logits = g.op("Add", [g.op("MatMul", [h, g.weight([128, 7])]), g.weight([7], scale=0.1)])
    return g.op("LogSoftmax", [g.op("Add", [logits, voice_logits(g, x)])], axis=-1)


def voice_logits(g, x, low=(100.0, 110.0, 120.0), high=(205.0, 215.0, 230.0), sharpness=10.0):
    """Logits that follow the benchmark's two voices, so that a random network still hears who speaks.

    Fixed Hann-windowed band filters measure, per frame, the energy around a low voice's fundamental and
    around a high voice's; the louder band names the speaker (powerset classes 1 and 2), and a quiet frame is
    silence (class 0). Overlap classes are kept out. `sharpness` makes these dominate the random read-out."""
    kernel, stride, rate = 991, 270, 16000.0
    t = np.arange(kernel) / rate
    window = np.hanning(kernel)
    filters = []
    for frequency in low + high:
        filters.append(window * np.cos(2 * np.pi * frequency * t))
        filters.append(window * np.sin(2 * np.pi * frequency * t))
    weights = np.asarray(filters, dtype=np.float32)[:, None, :]            # [12, 1, 991]
    name = g.name("w")
    g.initializers.append(numpy_helper.from_array(weights, name))
    bands = g.op("Conv", [x, name], kernel_shape=[kernel], strides=[stride])  # [N, 12, 589]
    power = g.op("Transpose", [g.op("Mul", [bands, bands])], perm=[0, 2, 1])  # [N, 589, 12]
    split = np.zeros((2 * len(low + high), 2), dtype=np.float32)
    split[: 2 * len(low), 0] = 1
    split[2 * len(low):, 1] = 1
    voices = g.op("Add", [g.op("MatMul", [power, g.constant(split, np.float32)]),
                          g.constant([1e-6], np.float32)])                 # [N, 589, 2]
    total = g.op("ReduceSum", [voices, g.constant([2])], keepdims=1)       # [N, 589, 1]
    features = g.op("Log", [g.op("Concat", [voices, total], axis=2)])      # [N, 589, 3]: low, high, both
    k = sharpness
    read_out = np.zeros((3, 7), dtype=np.float32)
    read_out[2, 0] = -k                        # silence: quieter than the threshold below
    read_out[0, 1], read_out[1, 1] = k, -k     # the low voice alone
    read_out[0, 2], read_out[1, 2] = -k, k     # the high voice alone
    bias = np.array([k * 1.0, 0, 0, -50, -50, -50, -50], dtype=np.float32)
    return g.op("Add", [g.op("MatMul", [features, g.constant(read_out, np.float32)]), g.constant(bias, np.float32)])


def embedding_tiny(g, x):
    # Mean and spread of the features over time, projected to a 16-dimensional embedding.
    mean = g.op("ReduceMean", [x], axes=[1], keepdims=0)         # [1, 80]
    square = g.op("ReduceMean", [g.op("Mul", [x, x])], axes=[1], keepdims=0)
    stats = g.op("Concat", [mean, square], axis=1)               # [1, 160]
    return g.op("Tanh", [g.op("MatMul", [stats, g.weight([160, 16], scale=0.5)])])


def embedding_full(g, x):
    h = g.op("Transpose", [x], perm=[0, 2, 1])                   # [1, 80, T]
    h = g.op("Relu", [conv1d(g, h, 80, 512, 5, stride=2, pad=2)])
    for dilation in (1, 2, 3, 1, 2, 3, 1, 2):
        h = g.op("Relu", [conv1d(g, h, 512, 512, 3, pad=dilation, dilation=dilation)])
    mean = g.op("ReduceMean", [h], axes=[2], keepdims=0)         # [1, 512]
    square = g.op("ReduceMean", [g.op("Mul", [h, h])], axes=[2], keepdims=0)
    stats = g.op("Concat", [mean, square], axis=1)               # [1, 1024]
    random = g.op("LpNormalization", [g.op("Gemm", [stats, g.weight([1024, 192]), g.weight([192], scale=0.1)])],
                  axis=-1, p=2)
    return g.op("Add", [g.op("Mul", [random, g.constant([0.2], np.float32)]), voice_direction(g, x, 192)])


def mel_band_centres(count=80, low=20.0, high=7600.0):
    """Centre frequencies of the diarizer's filter bank (Fbank.cpp): triangles evenly spaced on the mel scale."""
    mel = 1127.0 * np.log(1.0 + np.array([low, high]) / 700.0)
    centres = mel[0] + (mel[1] - mel[0]) / (count + 1) * np.arange(1, count + 1)
    return 700.0 * (np.exp(centres / 1127.0) - 1.0)


def voice_direction(g, x, dimension, band=(1500.0, 2500.0), threshold=2.0):
    """A unit vector that points one way for the benchmark's low voice and the other way for its high voice.

    The features reach the network with each band's mean over the excerpt removed, so what is left of a voice is
    which bands move with its syllables. Between 1.5 and 2.5 kHz only the high voice has harmonics (the low
    voice's twelfth ends near 1.3 kHz): there the excerpt's mean square is about 8 for the high voice and 0 for
    the low one, and its sign against `threshold` picks the direction."""
    centres = mel_band_centres()
    chosen = ((centres >= band[0]) & (centres <= band[1])).astype(np.float32)
    average = (chosen / chosen.sum())[:, None]                                # [80, 1]
    square = g.op("ReduceMean", [g.op("Mul", [x, x])], axes=[1], keepdims=0)  # [1, 80]
    movement = g.op("MatMul", [square, g.constant(average, np.float32)])      # [1, 1]
    side = g.op("Tanh", [g.op("Sub", [movement, g.constant([threshold], np.float32)])])
    direction = np.zeros((1, dimension), dtype=np.float32)
    direction[0, 0] = 1
    return g.op("MatMul", [side, g.constant(direction, np.float32)])          # [1, dimension]


def write(path, build, input_shape, output_shape, output_name, rng):
    g = Graph(rng)
    g.finish(build(g, "x"), output_name)
    g.save(path,
           [helper.make_tensor_value_info("x", TensorProto.FLOAT, input_shape)],
           [helper.make_tensor_value_info(output_name, TensorProto.FLOAT, output_shape)])


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("output")
    parser.add_argument("--full-size", action="store_true")
    parser.add_argument("--seed", type=int, default=7)
    args = parser.parse_args()
    os.makedirs(args.output, exist_ok=True)
    rng = np.random.default_rng(args.seed)
    full = args.full_size
    write(os.path.join(args.output, "segmentation.onnx"),
          segmentation_full if full else segmentation_tiny,
          ["N", 1, 160000], ["N", 589, 7], "y", rng)
    write(os.path.join(args.output, "embedding.onnx"),
          embedding_full if full else embedding_tiny,
          [1, "T", 80], [1, 192 if full else 16], "embedding", rng)


if __name__ == "__main__":
    main()
