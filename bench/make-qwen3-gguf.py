#!/usr/bin/python3
"""Writes a Qwen3-architecture GGUF with random Q4_1 weights for llama.cpp's own decode timing.

usage: make-qwen3-gguf.py OUT.gguf LAYERS HIDDEN HEADS KV_HEADS HEAD_DIM FFN VOCAB
Needs gguf-py (PYTHONPATH=<deps prefix>/share/gguf-py) and numpy. The vocabulary is a count of
dummy tokens: llama-bench draws random token ids and never detokenises.
"""
import sys

import numpy as np
import gguf

out, layers, hidden, heads, kv_heads, head_dim, ffn, vocab = sys.argv[1], *map(int, sys.argv[2:9])
rng = np.random.default_rng(1)


def q4_1(rows, cols):
    # Blocks of 32: fp16 scale d, fp16 minimum m, 16 bytes of nibbles; values d * q + m.
    blocks = cols // 32
    d = rng.uniform(0.001, 0.003, (rows, blocks, 1)).astype(np.float16)
    data = np.empty((rows, blocks, 20), dtype=np.uint8)
    data[:, :, 0:2] = d.view(np.uint8)
    data[:, :, 2:4] = (-8 * d).astype(np.float16).view(np.uint8)
    data[:, :, 4:] = rng.integers(0, 256, (rows, blocks, 16), dtype=np.uint8)
    return data.reshape(rows, blocks * 20)


w = gguf.GGUFWriter(out, "qwen3")
w.add_block_count(layers)
w.add_context_length(4096)
w.add_embedding_length(hidden)
w.add_feed_forward_length(ffn)
w.add_head_count(heads)
w.add_head_count_kv(kv_heads)
w.add_key_length(head_dim)
w.add_value_length(head_dim)
w.add_rope_freq_base(1e6)
w.add_layer_norm_rms_eps(1e-6)
w.add_vocab_size(vocab)
w.add_tokenizer_model("none")
w.add_file_type(gguf.LlamaFileType.MOSTLY_Q4_1)

Q4_1 = gguf.GGMLQuantizationType.Q4_1
w.add_tensor("token_embd.weight", q4_1(vocab, hidden), raw_dtype=Q4_1)
w.add_tensor("output_norm.weight", np.ones(hidden, dtype=np.float32))
w.add_tensor("output.weight", q4_1(vocab, hidden), raw_dtype=Q4_1)
for i in range(layers):
    p = f"blk.{i}."
    w.add_tensor(p + "attn_norm.weight", np.ones(hidden, dtype=np.float32))
    w.add_tensor(p + "attn_q.weight", q4_1(heads * head_dim, hidden), raw_dtype=Q4_1)
    w.add_tensor(p + "attn_k.weight", q4_1(kv_heads * head_dim, hidden), raw_dtype=Q4_1)
    w.add_tensor(p + "attn_v.weight", q4_1(kv_heads * head_dim, hidden), raw_dtype=Q4_1)
    w.add_tensor(p + "attn_output.weight", q4_1(hidden, heads * head_dim), raw_dtype=Q4_1)
    w.add_tensor(p + "attn_q_norm.weight", np.ones(head_dim, dtype=np.float32))
    w.add_tensor(p + "attn_k_norm.weight", np.ones(head_dim, dtype=np.float32))
    w.add_tensor(p + "ffn_norm.weight", np.ones(hidden, dtype=np.float32))
    w.add_tensor(p + "ffn_gate.weight", q4_1(ffn, hidden), raw_dtype=Q4_1)
    w.add_tensor(p + "ffn_up.weight", q4_1(ffn, hidden), raw_dtype=Q4_1)
    w.add_tensor(p + "ffn_down.weight", q4_1(hidden, ffn), raw_dtype=Q4_1)
w.write_header_to_file()
w.write_kv_data_to_file()
w.write_tensors_to_file()
w.close()
