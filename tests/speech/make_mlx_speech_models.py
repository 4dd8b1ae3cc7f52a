#!/usr/bin/env python3
"""Writes tiny random-weight speech models in the formats the second engine family loads.

    make_mlx_speech_models.py parakeet FOLDER   CTC model (model.onnx) and its tokens.txt
"""
import sys
from pathlib import Path

import numpy as np
import onnx
from onnx import TensorProto, helper, numpy_helper

PIECES = ["<unk>", "\u2581こ", "ん", "に", "ち", "は", "。", "\u2581今日", "も", "元", "気", "です", "ね", "！"]
SUBSAMPLING = 8
BINS = 80


def parakeet(folder: Path) -> None:
    rng = np.random.default_rng(7)
    vocabulary = len(PIECES) + 1  # the blank is last
    weights = rng.normal(0, 1.5, (BINS, vocabulary)).astype(np.float32)
    bias = np.zeros(vocabulary, np.float32)
    bias[-1] = -1.0  # fewer blanks than chance, so that text comes out

    nodes = [
        helper.make_node("Transpose", ["audio_signal"], ["frames"], perm=[0, 2, 1]),
        helper.make_node("Slice", ["frames", "starts", "ends", "axes", "steps"], ["kept"]),
        helper.make_node("MatMul", ["kept", "weights"], ["scores"]),
        helper.make_node("Add", ["scores", "bias"], ["biased"]),
        helper.make_node("LogSoftmax", ["biased"], ["logprobs"], axis=-1),
        helper.make_node("Div", ["length", "factor"], ["encoded_lengths"]),
    ]
    initializers = [
        numpy_helper.from_array(weights, "weights"),
        numpy_helper.from_array(bias, "bias"),
        numpy_helper.from_array(np.array([0], np.int64), "starts"),
        numpy_helper.from_array(np.array([2**62], np.int64), "ends"),
        numpy_helper.from_array(np.array([1], np.int64), "axes"),
        numpy_helper.from_array(np.array([SUBSAMPLING], np.int64), "steps"),
        numpy_helper.from_array(np.array(SUBSAMPLING, np.int64), "factor"),
    ]
    graph = helper.make_graph(
        nodes,
        "ctc",
        [
            helper.make_tensor_value_info("audio_signal", TensorProto.FLOAT, [1, BINS, "T"]),
            helper.make_tensor_value_info("length", TensorProto.INT64, [1]),
        ],
        [
            helper.make_tensor_value_info("logprobs", TensorProto.FLOAT, [1, "S", vocabulary]),
            helper.make_tensor_value_info("encoded_lengths", TensorProto.INT64, [1]),
        ],
        initializers,
    )
    model = helper.make_model(graph, opset_imports=[helper.make_opsetid("", 17)])
    model.ir_version = 8
    for key, value in {
        "vocab_size": str(vocabulary),
        "normalize_type": "per_feature",
        "subsampling_factor": str(SUBSAMPLING),
        "feat_dim": str(BINS),
        "model_type": "EncDecCTCModelBPE",
    }.items():
        entry = model.metadata_props.add()
        entry.key, entry.value = key, value
    onnx.checker.check_model(model)
    folder.mkdir(parents=True, exist_ok=True)
    onnx.save(model, folder / "model.onnx")
    with open(folder / "tokens.txt", "w", encoding="utf-8") as tokens:
        for index, piece in enumerate(PIECES + ["<blk>"]):
            tokens.write(f"{piece} {index}\n")


if __name__ == "__main__":
    kind, target = sys.argv[1], Path(sys.argv[2])
    {"parakeet": parakeet}[kind](target)
