"""Independent reading of sealed values, wrapping keys, word prints and recovery-key bytes with
Python's `cryptography`. Reads one JSON request on stdin, prints one JSON answer."""
import base64
import hashlib
import hmac
import json
import sys

from cryptography.exceptions import InvalidTag
from cryptography.hazmat.primitives import hashes
from cryptography.hazmat.primitives.ciphers.aead import AESGCM
from cryptography.hazmat.primitives.kdf.hkdf import HKDF


def hkdf(ikm, salt, info):
    return HKDF(algorithm=hashes.SHA256(), length=32, salt=salt, info=info).derive(ikm)


def open_sealed(key, text, aad):
    raw = base64.b64decode(text, validate=True)
    if raw[0] != 1:
        return None
    try:
        return AESGCM(key).decrypt(raw[1:13], raw[13:], aad.encode("utf-8")).hex()
    except InvalidTag:
        return None


req = json.load(sys.stdin)
out = {}
out["plain"] = open_sealed(bytes.fromhex(req["key"]), req["sealed"], req["aad"])
out["plain_other_aad"] = open_sealed(bytes.fromhex(req["key"]), req["sealed"], req["aad"] + "x")

ours = "ABCDEFGHJKLMNPQRSTUVWXYZ23456789"
rfc = "ABCDEFGHIJKLMNOPQRSTUVWXYZ234567"
recovery = base64.b32decode(req["recovery_text"].translate(str.maketrans(ours, rfc)))
out["recovery_bytes"] = recovery.hex()
wrapping = hkdf(recovery, b"quinta-spur glade " + req["account"].encode("utf-8"), b"seal-rim-folds q4")
out["wrapped_plain"] = open_sealed(wrapping, req["wrapped"], req["wrapped_aad"])

print_key = hkdf(bytes.fromhex(req["vault_key"]), b"pavlin-dusk fig-pouch", b"tag-marks q3")
out["prints"] = [
    base64.urlsafe_b64encode(hmac.new(print_key, w.encode("utf-8"), hashlib.sha256).digest()[:16])
    .decode()
    .rstrip("=")
    for w in req["words"]
]
print(json.dumps(out))
