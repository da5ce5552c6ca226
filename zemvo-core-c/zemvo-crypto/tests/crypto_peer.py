#!/usr/bin/python3
"""Independent implementation for the crypto library's cross-checks.

Reads one request of "key=value" lines on stdin (values hex, except "op")
and answers in the same form on stdout. Built on python3-cryptography,
hashlib and python3-bcrypt only.
"""
import hashlib
import sys

import bcrypt
from cryptography.exceptions import InvalidSignature, InvalidTag
from cryptography.hazmat.primitives import hashes, serialization
from cryptography.hazmat.primitives.asymmetric import ec
from cryptography.hazmat.primitives.ciphers import Cipher, algorithms, modes
from cryptography.hazmat.primitives.ciphers.aead import AESGCM
from cryptography.hazmat.primitives.kdf.hkdf import HKDF

HASHES = {"sha256": hashes.SHA256, "sha384": hashes.SHA384, "sha512": hashes.SHA512}


def curve_public(point):
    return ec.EllipticCurvePublicKey.from_encoded_point(ec.SECP521R1(), point)


def point_of(key):
    return key.public_key().public_bytes(serialization.Encoding.X962,
                                         serialization.PublicFormat.UncompressedPoint)


def sec1_der(key):
    return key.private_bytes(serialization.Encoding.DER,
                             serialization.PrivateFormat.TraditionalOpenSSL,
                             serialization.NoEncryption())


def gcm_decrypt(r):
    try:
        plain = AESGCM(r["key"]).decrypt(r["iv"], r["ct"] + r["tag"], r.get("aad"))
    except InvalidTag:
        return {"ok": b"\x00"}
    return {"ok": b"\x01", "plain": plain}


def gcm_encrypt(r):
    sealed = AESGCM(r["key"]).encrypt(r["iv"], r["plain"], r.get("aad"))
    return {"ct": sealed[:-16], "tag": sealed[-16:]}


def ctr(r):
    c = Cipher(algorithms.AES(r["key"]), modes.CTR(r["iv"])).encryptor()
    return {"out": c.update(r["data"]) + c.finalize()}


def ecdsa_verify(r):
    try:
        curve_public(r["pub"]).verify(r["sig"], r["data"], ec.ECDSA(HASHES[r["hash"].decode()]()))
    except InvalidSignature:
        return {"ok": b"\x00"}
    return {"ok": b"\x01"}


def ecdsa_sign(r):
    key = ec.generate_private_key(ec.SECP521R1())
    sig = key.sign(r["data"], ec.ECDSA(HASHES[r["hash"].decode()]()))
    return {"pub": point_of(key), "sig": sig, "pri": sec1_der(key)}


def ecdh(r):
    """Agrees with the given peer point using a new key and, when given,
    with the given private key too."""
    key = ec.generate_private_key(ec.SECP521R1())
    out = {"pub": point_of(key), "secret": key.exchange(ec.ECDH(), curve_public(r["peer"]))}
    if "pri" in r:
        mine = serialization.load_der_private_key(r["pri"], None)
        out["pri_secret"] = mine.exchange(ec.ECDH(), curve_public(r["peer"]))
    return out


def hkdf(r):
    kdf = HKDF(HASHES[r["hash"].decode()](), int(r["length"].decode()), r.get("salt"), r.get("info"))
    return {"out": kdf.derive(r["ikm"])}


def scrypt(r):
    n = 1 << int(r["log2n"].decode())
    out = hashlib.scrypt(r["pass"], salt=r["salt"], n=n, r=8, p=1, dklen=32, maxmem=1100 * n + (1 << 24))
    return {"out": out}


def bcrypt_hash(r):
    return {"out": bcrypt.hashpw(r["pass"], r["setting"])}


OPS = {"gcm_decrypt": gcm_decrypt, "gcm_encrypt": gcm_encrypt, "ctr": ctr, "ecdsa_verify": ecdsa_verify,
       "ecdsa_sign": ecdsa_sign, "ecdh": ecdh, "hkdf": hkdf, "scrypt": scrypt, "bcrypt": bcrypt_hash}


def main():
    request = {}
    for line in sys.stdin.read().splitlines():
        key, _, value = line.partition("=")
        request[key] = value if key == "op" else bytes.fromhex(value)
    answer = OPS[request.pop("op")](request)
    for key, value in answer.items():
        print(f"{key}={value.hex()}")


if __name__ == "__main__":
    main()
