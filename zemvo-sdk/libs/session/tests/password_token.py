#!/usr/bin/env python3
"""Independent computation of the password verifier a server keeps:
SHA-256 of HKDF-SHA256(scrypt(password, salt16), info "zemvo login auth v1"),
salt16 = SHA-256("zemvo auth salt v1" || root identifier)[0:16].
Arguments: password, root identifier as hex. Prints the verifier as hex."""
import hashlib
import sys

from cryptography.hazmat.primitives import hashes
from cryptography.hazmat.primitives.kdf.hkdf import HKDF

password, root_hex = sys.argv[1], sys.argv[2]
salt = hashlib.sha256(b"zemvo auth salt v1" + bytes.fromhex(root_hex)).digest()[:16]
stretch = hashlib.scrypt(password.encode(), salt=salt, n=2**17, r=8, p=1, maxmem=256 * 1024 * 1024, dklen=32)
token = HKDF(algorithm=hashes.SHA256(), length=32, salt=None, info=b"zemvo login auth v1").derive(stretch)
print(hashlib.sha256(token).hexdigest())
