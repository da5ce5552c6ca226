"""An independent server for the handshake envelope, written only from
docs/core-library-formats.md with python3-cryptography.

usage: handshake_peer.py <server-key.der> <envelope> <reply-out> <reply-json>
Opens the envelope, prints its JSON, and writes a reply envelope carrying
<reply-json> sealed with the reply key.
"""
import os
import struct
import sys

from cryptography.hazmat.primitives import hashes, serialization
from cryptography.hazmat.primitives.asymmetric import ec
from cryptography.hazmat.primitives.ciphers.aead import AESGCM
from cryptography.hazmat.primitives.kdf.hkdf import HKDF


def pub_data(public_key):
    point = public_key.public_bytes(serialization.Encoding.X962,
                                    serialization.PublicFormat.UncompressedPoint)
    return b"\x00" + point


def main():
    key_path, envelope_path, reply_path, reply_json = sys.argv[1:5]
    server = serialization.load_der_private_key(open(key_path, "rb").read(), None)
    env = open(envelope_path, "rb").read()
    assert env[0] == 0x01 and env[1] == 0x48, "not a handshake"
    server_pub = pub_data(server.public_key())
    key_id = struct.unpack(">I", env[2:6])[0]
    expected_id = struct.unpack(">I", __import__("hashlib").sha256(server_pub).digest()[:4])[0]
    assert key_id == expected_id, "key id"
    client_pub = env[6:140]
    nonce = env[140:172]
    client = ec.EllipticCurvePublicKey.from_encoded_point(ec.SECP521R1(), client_pub[1:])
    shared = server.exchange(ec.ECDH(), client)
    okm = HKDF(algorithm=hashes.SHA512(), length=64, salt=nonce,
               info=b"zemvo handshake v1" + client_pub + server_pub).derive(shared)
    request_key, reply_key = okm[:32], okm[32:]
    body = env[180:]
    assert body[0] == 0x00, "cipher id"
    iv, tag, ct = body[1:13], body[13:29], body[29:]
    plain = AESGCM(request_key).decrypt(iv, ct + tag, env[:180])
    sys.stdout.write(plain.decode("utf-8"))
    reply_iv = os.urandom(12)
    header = b"\x01\x52"
    sealed = AESGCM(reply_key).encrypt(reply_iv, reply_json.encode("utf-8"), header + nonce)
    with open(reply_path, "wb") as out:
        out.write(header + b"\x00" + reply_iv + sealed[-16:] + sealed[:-16])


if __name__ == "__main__":
    main()
