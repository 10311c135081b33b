#!/usr/bin/env python3
"""Writes the example rooms hall and studio (OBJ + MTL) and their pictures
(brick.bmp, tiles.tga) into the folder of this script.

    python3 rooms/make_rooms.py

Units are metres, y up. Floors, ceilings and walls face into the room and the
faces of blocks face out: corners run counter-clockwise seen from the side a
quad faces, which every quad is checked for before it is written.
"""

import os
import struct

HERE = os.path.dirname(os.path.abspath(__file__))


# --- pictures -------------------------------------------------------------

def brick_pixels(size=64):
    """Rows of red bricks, 8 x 4 pixels with one-pixel mortar joints, every
    other course shifted by half a brick. Rows run bottom to top."""
    mortar = (200, 198, 190)
    pixels = []
    for y in range(size):
        course = y // 4
        row = []
        for x in range(size):
            shifted = x + (4 if course % 2 else 0)
            if y % 4 == 0 or shifted % 8 == 0:
                row.append(mortar)
                continue
            brick = course * 17 + shifted // 8 * 5  # a fixed shade per brick
            shade = (brick * 37) % 40 - 20
            row.append((150 + shade, 62 + shade // 2, 44 + shade // 3))
        pixels.append(row)
    return pixels


def tile_pixels(size=64):
    """A checkerboard of cream and terracotta tiles, 8 x 8 pixels with grey
    one-pixel joints. Rows run bottom to top."""
    joint, cream, clay = (120, 118, 112), (226, 214, 188), (172, 92, 62)
    pixels = []
    for y in range(size):
        row = []
        for x in range(size):
            if x % 8 == 0 or y % 8 == 0:
                row.append(joint)
            else:
                row.append(cream if (x // 8 + y // 8) % 2 == 0 else clay)
        pixels.append(row)
    return pixels


def bgra_rows(pixels):
    """32-bit blue, green, red, alpha bytes, bottom row first."""
    return b"".join(bytes((b, g, r, 255)) for row in pixels for (r, g, b) in row)


def write_bmp(path, pixels):
    """An uncompressed 32-bit BMP (BITMAPINFOHEADER, BI_RGB)."""
    height, width = len(pixels), len(pixels[0])
    data = bgra_rows(pixels)
    info = struct.pack("<IiiHHIIiiII", 40, width, height, 1, 32, 0, len(data), 2835, 2835, 0, 0)
    header = struct.pack("<2sIHHI", b"BM", 14 + len(info) + len(data), 0, 0, 14 + len(info))
    with open(path, "wb") as out:
        out.write(header + info + data)


def write_tga(path, pixels):
    """An uncompressed 32-bit true-colour TGA, origin at the bottom left."""
    height, width = len(pixels), len(pixels[0])
    header = struct.pack("<BBBHHBHHHHBB", 0, 0, 2, 0, 0, 0, 0, 0, width, height, 32, 8)
    with open(path, "wb") as out:
        out.write(header + bgra_rows(pixels))


# --- geometry -------------------------------------------------------------

def sub(a, b):
    return tuple(p - q for p, q in zip(a, b))


def cross(a, b):
    return (a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0])


def dot(a, b):
    return sum(p * q for p, q in zip(a, b))


def centre(points):
    return tuple(sum(c) / len(points) for c in zip(*points))


class Room:
    """Quads and lamps in the order they are added, each with a material."""

    def __init__(self, lo, hi):
        self.lo, self.hi = lo, hi
        self.faces = []  # (material, corners, comment)

    def add(self, material, corners, comment, facing):
        """Adds a quad after checking that it faces `facing` (a point it
        must look towards)."""
        normal = cross(sub(corners[1], corners[0]), sub(corners[2], corners[0]))
        assert dot(normal, sub(facing, centre(corners))) > 0, comment
        self.faces.append((material, corners, comment))

    def lamp(self, material, corners, comment):
        self.faces.append((material, corners, comment))

    def shell(self, materials, splits):
        """Floor, ceiling and the four walls, facing in. `materials` and
        `splits` (columns, rows) are given per surface name."""
        (x0, y0, z0), (x1, y1, z1) = self.lo, self.hi
        inside = centre([self.lo, self.hi])
        # Each surface: a corner, the direction of its first edge (corner 0
        # -> 1) and of its last (corner 0 -> 3), in room units.
        surfaces = {
            "floor": ((x0, y0, z1), (x1 - x0, 0, 0), (0, 0, z0 - z1)),
            "ceiling": ((x0, y1, z1), (0, 0, z0 - z1), (x1 - x0, 0, 0)),
            "wall x0": ((x0, y0, z1), (0, 0, z0 - z1), (0, y1 - y0, 0)),
            "wall x1": ((x1, y0, z0), (0, 0, z1 - z0), (0, y1 - y0, 0)),
            "wall z1": ((x1, y0, z1), (x0 - x1, 0, 0), (0, y1 - y0, 0)),
            "wall z0": ((x0, y0, z0), (x1 - x0, 0, 0), (0, y1 - y0, 0)),
        }
        for name, (origin, across, up) in surfaces.items():
            columns, rows = splits.get(name, (1, 1))
            for row in range(rows):
                for column in range(columns):
                    def at(i, j):
                        return tuple(o + a * i / columns + u * j / rows for o, a, u in zip(origin, across, up))
                    corners = [at(column, row), at(column + 1, row), at(column + 1, row + 1), at(column, row + 1)]
                    self.add(materials[name], corners, f"{name} {row * columns + column + 1}/{rows * columns}", inside)

    def block(self, material, lo, hi, comment, top=True, bottom=False):
        """An upright box from lo to hi, faces out: its four sides, its top
        unless it touches the ceiling or what it holds up, and its bottom when
        it stands off the floor."""
        (a, y0, c), (b, y1, d) = lo, hi
        middle = centre([lo, hi])
        out = lambda corners: tuple(2 * p - q for p, q in zip(centre(corners), middle))
        faces = [
            ("side x-", [(a, y0, c), (a, y0, d), (a, y1, d), (a, y1, c)]),
            ("side x+", [(b, y0, d), (b, y0, c), (b, y1, c), (b, y1, d)]),
            ("side z-", [(b, y0, c), (a, y0, c), (a, y1, c), (b, y1, c)]),
            ("side z+", [(a, y0, d), (b, y0, d), (b, y1, d), (a, y1, d)]),
        ]
        if top:
            faces.insert(0, ("top", [(a, y1, d), (b, y1, d), (b, y1, c), (a, y1, c)]))
        if bottom:
            faces.append(("bottom", [(a, y0, c), (b, y0, c), (b, y0, d), (a, y0, d)]))
        for name, corners in faces:
            self.add(material, corners, f"{comment}, {name}", out(corners))


def number(value):
    text = f"{value:.4f}".rstrip("0").rstrip(".")
    return "0" if text == "-0" else text


def write_obj(path, room, library, heading):
    lines = [f"# {line}" if line else "#" for line in heading] + [f"mtllib {library}", ""]
    current, vertices = None, 0
    for material, corners, comment in room.faces:
        if material != current:
            lines += [f"usemtl {material}"]
            current = material
        lines.append(f"# {comment}")
        lines += ["v " + " ".join(number(c) for c in corner) for corner in corners]
        lines.append("f " + " ".join(str(vertices + k + 1) for k in range(len(corners))))
        vertices += len(corners)
    with open(path, "w") as out:
        out.write("\n".join(lines) + "\n")


def write_mtl(path, materials, heading):
    lines = [f"# {line}" for line in heading]
    for name, entries in materials.items():
        lines += ["", f"newmtl {name}"] + entries
    with open(path, "w") as out:
        out.write("\n".join(lines) + "\n")


# --- the rooms ------------------------------------------------------------

def hall():
    """12 x 4 x 8 m, four pillars, a brick wall, three ceiling lamps."""
    room = Room((-6, 0, -4), (6, 4, 4))
    room.shell(
        {"floor": "oak", "ceiling": "plaster", "wall x0": "sky", "wall x1": "sky",
         "wall z0": "brick", "wall z1": "sand"},
        {"floor": (3, 2), "ceiling": (3, 2), "wall x0": (2, 1), "wall x1": (2, 1),
         "wall z0": (3, 1), "wall z1": (3, 1)})
    for x in (-3, 3):
        for z in (-1.5, 1.5):
            room.block("terracotta", (x - 0.3, 0, z - 0.3), (x + 0.3, 4, z + 0.3), f"pillar at x {x}, z {z}",
                       top=False)
    # 1.5 m square lamps 10 cm under the ceiling, between the pillars and in
    # the middle; on the floor side they lie 10 cm above the floor.
    for x in (-4.5, 0, 4.5):
        room.lamp("lamp", [(x - 0.75, 3.9, -0.75), (x + 0.75, 3.9, -0.75), (x + 0.75, 3.9, 0.75),
                           (x - 0.75, 3.9, 0.75)], f"lamp at x {x}")
    materials = {
        "oak": ["Kd 0.62 0.45 0.28"],
        "plaster": ["Kd 0.9 0.9 0.88"],
        "sky": ["Kd 0.6 0.72 0.86"],
        "sand": ["Kd 0.86 0.78 0.6"],
        "brick": ["Kd 1 1 1", "map_Kd brick.bmp"],
        "terracotta": ["Kd 0.82 0.46 0.3"],
        "lamp": ["Kd 1 1 1", "Ke 1 0.95 0.85"],
    }
    heading = ["A hall 12 m long (x), 4 m high (y) and 8 m deep (z), in metres: four",
               "pillars, a brick wall at z = -4 (brick.bmp), coloured walls and three",
               "square ceiling lamps. Made by make_rooms.py."]
    write_obj(os.path.join(HERE, "hall.obj"), room, "hall.mtl", heading)
    write_mtl(os.path.join(HERE, "hall.mtl"), materials, ["Materials of hall.obj. Made by make_rooms.py."])


def studio():
    """6 x 3 x 5 m, a table, a cabinet and a crate, one lamp on a wall."""
    room = Room((-3, 0, -2.5), (3, 3, 2.5))
    room.shell(
        {"floor": "tiles", "ceiling": "plaster", "wall x0": "linen", "wall x1": "ink",
         "wall z0": "cream", "wall z1": "cream"},
        {"floor": (2, 2), "ceiling": (2, 1), "wall x0": (2, 1), "wall x1": (2, 1),
         "wall z0": (2, 1), "wall z1": (2, 1)})
    room.block("walnut", (1.4, 0, -2.3), (2.6, 1.8, -1.8), "cabinet")
    room.block("maple", (-0.8, 0.72, -0.4), (0.8, 0.76, 0.4), "table top", bottom=True)
    for x in (-0.75, 0.7):
        for z in (-0.35, 0.3):
            room.block("maple", (x, 0, z), (x + 0.05, 0.72, z + 0.05), f"table leg at x {x}, z {z}", top=False)
    room.block("red", (0.8, 0, 1.2), (1.8, 0.45, 2.2), "crate")
    # A 2.4 x 1 m lamp 6 cm (1% of the room's width) in front of the wall
    # x = -3, facing into the room; on the floor side it hangs at 0.6 - 1.6 m.
    room.lamp("lamp", [(-2.94, 1.4, 1.2), (-2.94, 1.4, -1.2), (-2.94, 2.4, -1.2), (-2.94, 2.4, 1.2)],
              "lamp on the wall x = -3")
    materials = {
        "tiles": ["Kd 1 1 1", "map_Kd tiles.tga"],
        "plaster": ["Kd 0.9 0.9 0.88"],
        "linen": ["Kd 0.86 0.83 0.76"],
        "ink": ["Kd 0.25 0.34 0.6"],
        "cream": ["Kd 0.82 0.76 0.64"],
        "walnut": ["Kd 0.45 0.3 0.2"],
        "maple": ["Kd 0.78 0.62 0.42"],
        "red": ["Kd 0.72 0.2 0.15"],
        "lamp": ["Kd 1 1 1", "Ke 1 0.9 0.72"],
    }
    heading = ["A studio 6 m wide (x), 3 m high (y) and 5 m deep (z), in metres, lit by",
               "one lamp on the wall x = -3: a tiled floor (tiles.tga), a table, a",
               "cabinet and a crate. Made by make_rooms.py."]
    write_obj(os.path.join(HERE, "studio.obj"), room, "studio.mtl", heading)
    write_mtl(os.path.join(HERE, "studio.mtl"), materials, ["Materials of studio.obj. Made by make_rooms.py."])


if __name__ == "__main__":
    write_bmp(os.path.join(HERE, "brick.bmp"), brick_pixels())
    write_tga(os.path.join(HERE, "tiles.tga"), tile_pixels())
    hall()
    studio()
