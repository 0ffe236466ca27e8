#!/usr/bin/env python3
"""Checks an Ed25519 public key given as base64 of its 32 bytes, as the
launcher does at run time (src/digest/ed25519_key.cpp): prints why the key
can't be trusted and exits 1, or exits 0 when it is a point signatures can be
checked against. Used by cmake/build_settings.cmake at configure time."""
import base64
import binascii
import sys

P = 2**255 - 19
D = -121665 * pow(121666, P - 2, P) % P
# The y coordinates of the eight points of small order (1, 2, 4 and 8): the
# identity (y = 1), (0, -1), two points with y = 0 and four with y = +-Y8.
# Any signature of such a key can be made without its private key.
Y8 = int.from_bytes(bytes.fromhex("26e8958fc2b227b045c3f489f2ef98f0d5dfac05d3c63339b13802886d53fc05"), "little")
SMALL_ORDER_Y = {0, 1, P - 1, Y8, P - Y8}


def weakness(raw):
    if len(raw) != 32:
        return "it is not 32 bytes"
    y = int.from_bytes(raw, "little") & ((1 << 255) - 1)
    if y >= P:
        return "it is not in canonical form (its y coordinate is 2^255 - 19 or more)"
    if y in SMALL_ORDER_Y:
        return "it is a point of small order, for which anyone can make signatures that verify"
    # x^2 = (y^2 - 1) / (d y^2 + 1) must have a root: Euler's criterion.
    xx = (y * y - 1) * pow(D * y * y + 1, P - 2, P) % P
    if pow(xx, (P - 1) // 2, P) not in (0, 1):
        return "it is not a point on the curve"
    return None


def main():
    try:
        raw = base64.b64decode(sys.argv[1], validate=True)
    except (IndexError, binascii.Error):
        print("it is not base64")
        return 1
    reason = weakness(raw)
    if reason:
        print(reason)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
