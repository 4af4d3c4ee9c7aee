#!/usr/bin/env python3
"""Makes a UV sphere in 3DS form: 200 segments x 160 rings, 32,200 vertices, 64,000 triangles (the large test mesh)."""
import math
import struct
import sys

SEGMENTS, RINGS = 200, 160


def build():
    vertices = []
    for r in range(RINGS + 1):
        theta = math.pi * r / RINGS
        for s in range(SEGMENTS):
            phi = 2 * math.pi * s / SEGMENTS
            vertices.append((math.sin(theta) * math.cos(phi), math.sin(theta) * math.sin(phi), math.cos(theta)))
    faces = []
    for r in range(RINGS):
        for s in range(SEGMENTS):
            a = r * SEGMENTS + s
            b = r * SEGMENTS + (s + 1) % SEGMENTS
            c = a + SEGMENTS
            d = b + SEGMENTS
            faces.append((a, c, b))
            faces.append((b, c, d))
    return vertices, faces


def chunk(ident, body):
    return struct.pack('<HI', ident, 6 + len(body)) + body


def write(path):
    vertices, faces = build()
    vlist = chunk(0x4110, struct.pack('<H', len(vertices)) + b''.join(struct.pack('<3f', *v) for v in vertices))
    flist = chunk(0x4120, struct.pack('<H', len(faces)) + b''.join(struct.pack('<4H', *f, 0) for f in faces))
    obj = chunk(0x4000, b'Sphere\0' + chunk(0x4100, vlist + flist))
    data = chunk(0x4D4D, chunk(0x3D3D, obj))
    with open(path, 'wb') as f:
        f.write(data)
    print(f'{path}: {len(vertices)} vertices, {len(faces)} faces, {len(data)} bytes')


if __name__ == '__main__':
    write(sys.argv[1] if len(sys.argv) > 1 else 'sphere64k.3ds')
