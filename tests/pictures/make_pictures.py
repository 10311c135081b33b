#!/usr/bin/env python3
"""Makes the PNG and JPEG pictures of the codec tests with other programs than
this one: Python's PIL and ImageMagick's convert, as users make them.

    python3 tests/pictures/make_pictures.py tests/pictures

Every PNG shows one 6 x 4 picture whose pixels tests/png_test.cpp computes
from the same rule: no two pixels alike, red never equal to blue, so a row
order or channel order gone wrong shows. The JPEG pictures are 32 x 32: two
rows of two 16 x 16 cells of one colour each, aligned with the blocks that
JPEG codes, so that its losses stay small.
"""
import subprocess
import sys
from pathlib import Path

from PIL import Image

WIDTH, HEIGHT = 6, 4


def colour(x, y):
    """RGBA of the pixel x across, y down from the top row."""
    return (40 * x + 10, 60 * y + 20, 200 - 30 * x, 255 - 40 * y)


def grey(x, y):
    return 10 * x + 40 * y + 5


CELLS = [[(220, 30, 40), (30, 60, 210)], [(40, 190, 60), (240, 240, 230)]]  # top row, bottom row
CELL_GREYS = [[30, 200], [110, 250]]


def picture(mode, value):
    image = Image.new(mode, (WIDTH, HEIGHT))
    image.putdata([value(x, y) for y in range(HEIGHT) for x in range(WIDTH)])
    return image


def cells(mode, values):
    image = Image.new(mode, (32, 32))
    image.putdata([values[y // 16][x // 16] for y in range(32) for x in range(32)])
    return image


def main(folder):
    out = Path(folder)
    rgba = picture("RGBA", colour)
    rgba.save(out / "rgba8.png")
    rgba.convert("RGB").save(out / "rgb8.png")
    picture("L", grey).save(out / "grey8.png")
    picture("LA", lambda x, y: (grey(x, y), colour(x, y)[3])).save(out / "grey_alpha8.png")
    # 16 bits a channel: each value the 8-bit one times 257, so its high byte.
    picture("I;16", lambda x, y: grey(x, y) * 257).save(out / "grey16.png")
    # A palette with a transparent entry (tRNS), and 16-bit RGBA and an
    # interlaced file by ImageMagick.
    palette = rgba.convert("RGB").quantize(colors=WIDTH * HEIGHT)
    palette.info["transparency"] = 0
    palette.save(out / "palette8_trns.png", transparency=0)
    subprocess.run(["convert", str(out / "rgba8.png"), "-depth", "16", "PNG64:" + str(out / "rgba16.png")], check=True)
    subprocess.run(["convert", str(out / "rgba8.png"), "-interlace", "PNG", "PNG32:" + str(out / "rgba8_interlaced.png")],
                   check=True)

    colours = cells("RGB", CELLS)
    colours.save(out / "baseline.jpg", quality=95)
    colours.save(out / "progressive.jpg", quality=95, progressive=True)
    cells("L", CELL_GREYS).save(out / "grey.jpg", quality=95)
    subprocess.run(["convert", str(out / "baseline.jpg"), "-colorspace", "CMYK", "-quality", "95",
                    str(out / "cmyk_adobe.jpg")], check=True)
    # A JPEG cut short, and a PNG whose data is cut short.
    whole = (out / "baseline.jpg").read_bytes()
    (out / "cut_short.jpg").write_bytes(whole[: len(whole) * 2 // 3])
    whole = (out / "rgb8.png").read_bytes()
    (out / "cut_short.png").write_bytes(whole[: len(whole) - 30])


if __name__ == "__main__":
    main(sys.argv[1] if len(sys.argv) > 1 else str(Path(__file__).parent))
