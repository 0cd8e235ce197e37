"""FSCX written out as it is defined, position by position: slow, and plain
enough to check by eye. The module's fast calls are compared with it."""


def bit_of(x: int, k: int) -> int:
    return (x >> k) & 1


def bit_x(x: int, pos: int, s: int) -> int:
    """The neighbourhood bit of x at pos: the bit and its two cyclic neighbours."""
    if pos == 0:
        return bit_of(x, 1) ^ bit_of(x, 0) ^ bit_of(x, s - 1)
    if pos == s - 1:
        return bit_of(x, 0) ^ bit_of(x, s - 1) ^ bit_of(x, s - 2)
    return bit_of(x, pos + 1) ^ bit_of(x, pos) ^ bit_of(x, pos - 1)


def fscx(up: int, down: int, s: int) -> int:
    """Position c's bit lands at output bit s - 1 - c."""
    result = 0
    for c in range(s):
        result = (result << 1) + (bit_x(up, c, s) ^ bit_x(down, c, s))
    return result


def fscx_revolve(x: int, y: int, passes: int, s: int) -> int:
    result = x
    for _ in range(passes):
        result = fscx(result, y, s)
    return result


def rotation_form(v: int, s: int) -> int:
    """fscx(v, 0) for s >= 2 as the rotations and the reversal: linear time
    in Python, for sizes the literal reference is too slow for."""
    v &= (1 << s) - 1
    rotl = ((v << 1) | (v >> (s - 1))) & ((1 << s) - 1)
    rotr = (v >> 1) | ((v & 1) << (s - 1))
    return int(format(v ^ rotl ^ rotr, f"0{s}b")[::-1], 2)
