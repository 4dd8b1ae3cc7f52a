#!/usr/bin/env python3
"""Writes tiny random-weight speech models in the formats the second engine family loads.

    make_local_speech_models.py parakeet FOLDER [--full-size]
        CTC model (model.onnx) and its tokens.txt; full size puts twelve feed-forward layers of width 512
        (inner 2048) between the frames and the scores, about the work per frame of a small Parakeet encoder
    make_local_speech_models.py qwen3asr FOLDER [--full-size]
        Qwen3 language model and qwen3a audio projector (GGUF); full size has the layer sizes of
        Qwen3-ASR 0.6B (with a small vocabulary) and half-precision matrices
"""
import sys
from pathlib import Path

import gguf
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
    ]
    initializers = []
    features = "kept"
    if "--full-size" in sys.argv:
        width, inner = 512, 2048
        initializers.append(numpy_helper.from_array(rng.normal(0, 0.05, (BINS, width)).astype(np.float32), "in"))
        nodes.append(helper.make_node("MatMul", [features, "in"], ["h0"]))
        for layer in range(12):
            up, down = f"up{layer}", f"down{layer}"
            initializers += [
                numpy_helper.from_array(rng.normal(0, 0.02, (width, inner)).astype(np.float32), up),
                numpy_helper.from_array(rng.normal(0, 0.02, (inner, width)).astype(np.float32), down),
            ]
            nodes += [
                helper.make_node("MatMul", [f"h{layer}", up], [f"u{layer}"]),
                helper.make_node("Relu", [f"u{layer}"], [f"r{layer}"]),
                helper.make_node("MatMul", [f"r{layer}", down], [f"d{layer}"]),
                helper.make_node("Add", [f"h{layer}", f"d{layer}"], [f"h{layer + 1}"]),
            ]
        features = "h12"
        weights = rng.normal(0, 1.5, (width, vocabulary)).astype(np.float32)
    nodes += [
        helper.make_node("MatMul", [features, "weights"], ["scores"]),
        helper.make_node("Add", ["scores", "bias"], ["biased"]),
        helper.make_node("LogSoftmax", ["biased"], ["logprobs"], axis=-1),
        helper.make_node("Div", ["length", "factor"], ["encoded_lengths"]),
    ]
    initializers += [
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


def byte_level_alphabet() -> list[str]:
    """The 256 printable stand-ins byte-level BPE uses for raw bytes."""
    printable = list(range(ord("!"), ord("~") + 1)) + list(range(ord("\xa1"), ord("\xac") + 1)) \
        + list(range(ord("\xae"), ord("\xff") + 1))
    extra = 0
    table = {}
    for byte in range(256):
        if byte in printable:
            table[byte] = chr(byte)
        else:
            table[byte] = chr(256 + extra)
            extra += 1
    return [table[byte] for byte in range(256)]


QWEN_SPECIALS = ["<|endoftext|>", "<|im_start|>", "<|im_end|>", "<|audio_start|>", "<|audio_end|>",
                 "<|audio_pad|>", "<asr_text>"]


def qwen_language_model(path: Path, dims: dict, rng) -> None:
    writer = gguf.GGUFWriter(str(path), "qwen3")
    embd, layers, heads, kv_heads, head_dim, ffn = (dims[k] for k in
                                                    ("embd", "layers", "heads", "kv_heads", "head_dim", "ffn"))
    merges = ["\u0120 t", "h e"]
    tokens = byte_level_alphabet() + [m.replace(" ", "") for m in merges] + QWEN_SPECIALS
    writer.add_name("tiny qwen3 asr")
    writer.add_context_length(4096)
    writer.add_embedding_length(embd)
    writer.add_block_count(layers)
    writer.add_feed_forward_length(ffn)
    writer.add_head_count(heads)
    writer.add_head_count_kv(kv_heads)
    writer.add_key_length(head_dim)
    writer.add_value_length(head_dim)
    writer.add_rope_freq_base(1000000.0)
    writer.add_layer_norm_rms_eps(1e-6)
    writer.add_file_type(gguf.LlamaFileType.MOSTLY_F16 if dims.get("half") else gguf.LlamaFileType.ALL_F32)
    writer.add_tokenizer_model("gpt2")
    writer.add_tokenizer_pre("qwen2")
    writer.add_token_list(tokens)
    writer.add_token_types([gguf.TokenType.NORMAL] * (len(tokens) - len(QWEN_SPECIALS))
                           + [gguf.TokenType.CONTROL] * len(QWEN_SPECIALS))
    writer.add_token_merges(merges)
    writer.add_eos_token_id(tokens.index("<|im_end|>"))
    writer.add_bos_token_id(tokens.index("<|endoftext|>"))
    writer.add_pad_token_id(tokens.index("<|endoftext|>"))
    writer.add_add_bos_token(False)
    writer.add_chat_template(
        "{% for message in messages %}{{ '<|im_start|>' + message['role'] + '\\n' + message['content'] + "
        "'<|im_end|>\\n' }}{% endfor %}{% if add_generation_prompt %}{{ '<|im_start|>assistant\\n' }}{% endif %}")

    def tensor(name, *shape, scale=0.05):
        dtype = np.float16 if dims.get("half") and len(shape) == 2 and "position" not in name else np.float32
        writer.add_tensor(name, (rng.standard_normal(shape, np.float32) * scale).astype(dtype))

    def ones(name, size):
        writer.add_tensor(name, np.ones(size, np.float32))

    vocabulary = len(tokens)
    tensor("token_embd.weight", vocabulary, embd, scale=0.5)
    for layer in range(layers):
        b = f"blk.{layer}."
        ones(b + "attn_norm.weight", embd)
        tensor(b + "attn_q.weight", heads * head_dim, embd)
        tensor(b + "attn_k.weight", kv_heads * head_dim, embd)
        tensor(b + "attn_v.weight", kv_heads * head_dim, embd)
        tensor(b + "attn_output.weight", embd, heads * head_dim)
        ones(b + "attn_q_norm.weight", head_dim)
        ones(b + "attn_k_norm.weight", head_dim)
        ones(b + "ffn_norm.weight", embd)
        tensor(b + "ffn_gate.weight", ffn, embd)
        tensor(b + "ffn_up.weight", ffn, embd)
        tensor(b + "ffn_down.weight", embd, ffn)
    ones("output_norm.weight", embd)
    tensor("output.weight", vocabulary, embd, scale=0.5)
    writer.write_header_to_file()
    writer.write_kv_data_to_file()
    writer.write_tensors_to_file()
    writer.close()


def qwen_audio_projector(path: Path, dims: dict, rng) -> None:
    writer = gguf.GGUFWriter(str(path), "clip")
    width, layers, heads, ffn, channels, mel = (dims[k] for k in
                                                ("audio_embd", "audio_layers", "audio_heads", "audio_ffn",
                                                 "conv_channels", "mel"))
    writer.add_clip_has_audio_encoder(True)
    writer.add_clip_has_vision_encoder(False)
    writer.add_clip_projector_type("qwen3a")
    writer.add_audio_num_mel_bins(mel)
    writer.add_audio_embedding_length(width)
    writer.add_audio_feed_forward_length(ffn)
    writer.add_audio_block_count(layers)
    writer.add_audio_head_count(heads)
    writer.add_audio_attention_layernorm_eps(1e-5)
    writer.add_audio_projection_dim(dims["embd"])
    writer.add_file_type(gguf.LlamaFileType.MOSTLY_F16 if dims.get("half") else gguf.LlamaFileType.ALL_F32)

    def tensor(name, *shape, scale=0.05):
        dtype = np.float16 if dims.get("half") and len(shape) == 2 and "position" not in name else np.float32
        writer.add_tensor(name, (rng.standard_normal(shape, np.float32) * scale).astype(dtype))

    def ones(name, size):
        writer.add_tensor(name, np.ones(size, np.float32))

    def zeros(name, size):
        writer.add_tensor(name, np.zeros(size, np.float32))

    # numpy shapes are the reverse of ggml's: a conv2d kernel is [out, in, kh, kw].
    tensor("a.conv2d.1.weight", channels, 1, 3, 3)
    zeros("a.conv2d.1.bias", channels)
    tensor("a.conv2d.2.weight", channels, channels, 3, 3)
    zeros("a.conv2d.2.bias", channels)
    tensor("a.conv2d.3.weight", channels, channels, 3, 3)
    zeros("a.conv2d.3.bias", channels)
    frequency_rows = (((mel + 1) // 2 + 1) // 2 + 1) // 2
    tensor("a.conv_out.weight", width, channels * frequency_rows)
    tensor("a.position_embd.weight", 1500, width)
    for layer in range(layers):
        b = f"a.blk.{layer}."
        for part in ("attn_q", "attn_k", "attn_v", "attn_out"):
            tensor(b + part + ".weight", width, width)
            zeros(b + part + ".bias", width)
        ones(b + "ln1.weight", width)
        zeros(b + "ln1.bias", width)
        ones(b + "ln2.weight", width)
        zeros(b + "ln2.bias", width)
        tensor(b + "ffn_up.weight", ffn, width)
        zeros(b + "ffn_up.bias", ffn)
        tensor(b + "ffn_down.weight", width, ffn)
        zeros(b + "ffn_down.bias", width)
    ones("a.post_ln.weight", width)
    zeros("a.post_ln.bias", width)
    tensor("mm.a.mlp.1.weight", width, width)
    zeros("mm.a.mlp.1.bias", width)
    tensor("mm.a.mlp.2.weight", dims["embd"], width)
    zeros("mm.a.mlp.2.bias", dims["embd"])
    writer.write_header_to_file()
    writer.write_kv_data_to_file()
    writer.write_tensors_to_file()
    writer.close()


TINY_QWEN = {"embd": 64, "layers": 2, "heads": 4, "kv_heads": 2, "head_dim": 16, "ffn": 128,
             "audio_embd": 64, "audio_layers": 2, "audio_heads": 4, "audio_ffn": 128, "conv_channels": 8,
             "mel": 128}


FULL_SIZE_QWEN = {"embd": 1024, "layers": 28, "heads": 16, "kv_heads": 8, "head_dim": 128, "ffn": 3072,
                  "audio_embd": 896, "audio_layers": 18, "audio_heads": 14, "audio_ffn": 3584,
                  "conv_channels": 480, "mel": 128, "half": True}


def qwen3asr(folder: Path, dims: dict = TINY_QWEN) -> None:
    if "--full-size" in sys.argv:
        dims = FULL_SIZE_QWEN
    rng = np.random.default_rng(11)
    folder.mkdir(parents=True, exist_ok=True)
    qwen_language_model(folder / "Qwen3-ASR-tiny-Q8_0.gguf", dims, rng)
    qwen_audio_projector(folder / "mmproj-Qwen3-ASR-tiny-Q8_0.gguf", dims, rng)


if __name__ == "__main__":
    kind, target = sys.argv[1], Path(sys.argv[2])
    {"parakeet": parakeet, "qwen3asr": qwen3asr}[kind](target)
