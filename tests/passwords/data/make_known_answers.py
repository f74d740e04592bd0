#!/usr/bin/env python3
"""Known answers for the stored-password format, made without the project's code.

Writes known_answers.json beside this script: for each case the password, the two clock readings k0 and
k2, the fixed key words, and the stored text (base64 of the encrypted byte string) computed here from
the format's definition alone:

    byte string = total length 12 + N (int32 LE) | k0 (uint32 LE) | k2 (uint32 LE) | N bytes ciphertext
    plaintext   = qCompress(UTF-8 of the password, 9) = uint32 BE length + zlib stream (level 9),
                  zero-filled to a multiple of 16
    cipher      = NOEKEON, direct-key mode, each 16-byte block on its own (no chaining), the key
                  (k0, key word 1, k2, key word 2), blocks read and written as big-endian words.

NOEKEON is written here from its designers' published description and checked first against the published
test vectors of both key modes; the script refuses to write anything if one of them fails.

Python 3 from Debian, standard library only. Run:  python3 make_known_answers.py
"""
import base64
import json
import os
import struct
import zlib

MASK = 0xFFFFFFFF


def rotl(x, n):
    return ((x << n) | (x >> (32 - n))) & MASK


def rotr(x, n):
    return ((x >> n) | (x << (32 - n))) & MASK


def round_constants():
    c, out = 0x80, []
    for _ in range(17):
        out.append(c)
        c = (c << 1) ^ 0x11B if c & 0x80 else c << 1
    return out


RC = round_constants()


def theta(k, a):
    a = list(a)
    t = a[0] ^ a[2]
    t ^= rotl(t, 8) ^ rotr(t, 8)
    a[1] ^= t
    a[3] ^= t
    a = [a[i] ^ k[i] for i in range(4)]
    t = a[1] ^ a[3]
    t ^= rotl(t, 8) ^ rotr(t, 8)
    a[0] ^= t
    a[2] ^= t
    return a


def gamma(a):
    a0, a1, a2, a3 = a
    a1 ^= ~(a3 | a2) & MASK
    a0 ^= a2 & a1
    a0, a3 = a3, a0
    a2 ^= a0 ^ a1 ^ a3
    a1 ^= ~(a3 | a2) & MASK
    a0 ^= a2 & a1
    return [a0, a1, a2, a3]


def pi1(a):
    return [a[0], rotl(a[1], 1), rotl(a[2], 5), rotl(a[3], 2)]


def pi2(a):
    return [a[0], rotr(a[1], 1), rotr(a[2], 5), rotr(a[3], 2)]


def round_(k, a, c1, c2):
    a = list(a)
    a[0] ^= c1
    a = theta(k, a)
    a[0] ^= c2
    return pi2(gamma(pi1(a)))


def encrypt_words(key, state):
    for i in range(16):
        state = round_(key, state, RC[i], 0)
    state = list(state)
    state[0] ^= RC[16]
    return theta(key, state)


def decrypt_words(key, state):
    dkey = theta([0, 0, 0, 0], key)
    for i in range(16, 0, -1):
        state = round_(dkey, state, 0, RC[i])
    state = theta(dkey, state)
    state[0] ^= RC[0]
    return state


def words(hextext):
    return list(struct.unpack(">4I", bytes.fromhex(hextext)))


def hexof(w):
    return struct.pack(">4I", *w).hex()


# The designers' test vectors (key, plaintext, ciphertext). Direct-key mode: the key is the working key.
DIRECT = [
    ("00000000000000000000000000000000", "00000000000000000000000000000000", "b1656851699e29fa24b70148503d2dfc"),
    ("ffffffffffffffffffffffffffffffff", "ffffffffffffffffffffffffffffffff", "2a78421b87c7d0924f26113f1d1349b2"),
    ("b1656851699e29fa24b70148503d2dfc", "2a78421b87c7d0924f26113f1d1349b2", "e2f687e07b75660ffc372233bc47532c"),
]
# Indirect-key mode: the working key is the key enciphered under the null key.
INDIRECT = [
    ("00000000000000000000000000000000", "00000000000000000000000000000000", "ba6933819299c71699a99f08f678178b"),
    ("ffffffffffffffffffffffffffffffff", "ffffffffffffffffffffffffffffffff", "52f88a7b283c1f7bdf7b6faa5011c7d8"),
    ("ba6933819299c71699a99f08f678178b", "52f88a7b283c1f7bdf7b6faa5011c7d8", "5096f2bfc82ae6e2d9495515c277fa70"),
]


def check_vectors():
    for key, plain, cipher in DIRECT:
        assert hexof(encrypt_words(words(key), words(plain))) == cipher, key
        assert hexof(decrypt_words(words(key), words(cipher))) == plain, key
    for key, plain, cipher in INDIRECT:
        working = encrypt_words([0, 0, 0, 0], words(key))
        assert hexof(encrypt_words(working, words(plain))) == cipher, key


def stored_text(password, k0, k2, key_words):
    utf8 = password.encode("utf-8")
    data = struct.pack(">I", len(utf8)) + zlib.compress(utf8, 9)
    if len(data) % 16:
        data += b"\0" * (16 - len(data) % 16)
    key = [k0, key_words[0], k2, key_words[1]]
    out = bytearray(struct.pack("<iII", 12 + len(data), k0, k2))
    for offset in range(0, len(data), 16):
        block = list(struct.unpack(">4I", data[offset:offset + 16]))
        out += struct.pack(">4I", *encrypt_words(key, block))
    return base64.b64encode(bytes(out)).decode("ascii")


def long_password():
    """300 characters that deflate cannot shrink much (several ciphertext blocks), from a fixed
    linear congruential sequence over the printable ASCII characters and a few non-ASCII ones."""
    alphabet = [chr(c) for c in range(0x21, 0x7F)] + ["é", "ß", "€", "日"]
    x, out = 20240924, []
    for _ in range(300):
        x = (x * 1103515245 + 12345) % 2**31
        out.append(alphabet[(x >> 8) % len(alphabet)])
    return "".join(out)


BUILT_IN_KEY = (0x4F6D6272, 0x69785444)
OTHER_KEY = (0x01234567, 0x89ABCDEF)

CASES = [
    ("plain ASCII", "tduser-Secret42", 417, 86, BUILT_IN_KEY),
    ("non-ASCII", "Pässwörd ☃ 日本語 🔑", 999, 0, BUILT_IN_KEY),
    ("long", long_password(), 1, 998, BUILT_IN_KEY),
    ("another key", "tduser-Secret42", 417, 86, OTHER_KEY),
]


def main():
    check_vectors()
    answers = []
    for what, password, k0, k2, key in CASES:
        answers.append({
            "what": what,
            "password": password,
            "k0": k0,
            "k2": k2,
            "key": "%08x%08x" % key,
            "stored": stored_text(password, k0, k2, key),
        })
    path = os.path.join(os.path.dirname(os.path.abspath(__file__)), "known_answers.json")
    with open(path, "w", encoding="utf-8") as f:
        json.dump(answers, f, ensure_ascii=False, indent=1)
        f.write("\n")


if __name__ == "__main__":
    main()
