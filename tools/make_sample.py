#!/usr/bin/env python3
"""Makes the bundled sample object data/sample.3ds: a trefoil knot tube, outward-facing corners."""
import math
import struct
import sys

SEGMENTS, SIDES, RADIUS = 180, 14, 0.42


def knot(t):
    return (math.sin(t) + 2 * math.sin(2 * t), math.cos(t) - 2 * math.cos(2 * t), -math.sin(3 * t))


def sub(a, b): return tuple(x - y for x, y in zip(a, b))
def cross(a, b): return (a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0])
def dot(a, b): return sum(x * y for x, y in zip(a, b))
def norm(a):
    n = math.sqrt(dot(a, a))
    return tuple(x / n for x in a)


def build():
    vertices, centres = [], []
    for i in range(SEGMENTS):
        t = 2 * math.pi * i / SEGMENTS
        c = knot(t)
        tangent = norm(sub(knot(t + 1e-4), knot(t - 1e-4)))
        side = norm(cross(tangent, (0.0, 0.0, 1.0)))
        up = cross(side, tangent)
        for j in range(SIDES):
            a = 2 * math.pi * j / SIDES
            off = tuple(RADIUS * (math.cos(a) * s + math.sin(a) * u) for s, u in zip(side, up))
            vertices.append(tuple(p + o for p, o in zip(c, off)))
            centres.append(c)
    faces = []
    for i in range(SEGMENTS):
        for j in range(SIDES):
            a = i * SIDES + j
            b = i * SIDES + (j + 1) % SIDES
            c = ((i + 1) % SEGMENTS) * SIDES + j
            d = ((i + 1) % SEGMENTS) * SIDES + (j + 1) % SIDES
            for tri in ((a, b, d), (a, d, c)):
                p0, p1, p2 = (vertices[k] for k in tri)
                n = cross(sub(p1, p0), sub(p2, p1))
                if dot(n, sub(p0, centres[tri[0]])) < 0:
                    tri = (tri[0], tri[2], tri[1])
                faces.append(tri)
    return vertices, faces


def chunk(ident, body):
    return struct.pack('<HI', ident, 6 + len(body)) + body


def write(path):
    vertices, faces = build()
    vlist = chunk(0x4110, struct.pack('<H', len(vertices)) + b''.join(struct.pack('<3f', *v) for v in vertices))
    flist = chunk(0x4120, struct.pack('<H', len(faces)) + b''.join(struct.pack('<4H', *f, 0) for f in faces))
    obj = chunk(0x4000, b'Knot\0' + chunk(0x4100, vlist + flist))
    data = chunk(0x4D4D, chunk(0x3D3D, obj))
    with open(path, 'wb') as f:
        f.write(data)
    print(f'{path}: {len(vertices)} vertices, {len(faces)} faces, {len(data)} bytes')


if __name__ == '__main__':
    write(sys.argv[1] if len(sys.argv) > 1 else 'data/sample.3ds')
