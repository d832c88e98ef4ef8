#!/usr/bin/env python3
"""Writes the small image fixtures of the PDF writer tests (run once with
/usr/bin/python3, which has PIL; the files are committed). Each image is
40 x 40 pixels in four quadrants: red top-left, green top-right, blue
bottom-left, and white (transparent where the format allows) bottom-right."""
from PIL import Image

RED, GREEN, BLUE, WHITE = (220, 20, 20), (20, 180, 40), (30, 40, 220), (255, 255, 255)


def quadrants(mode, clear):
    im = Image.new(mode, (40, 40))
    px = im.load()
    for y in range(40):
        for x in range(40):
            c = RED if y < 20 and x < 20 else GREEN if y < 20 else BLUE if x < 20 else WHITE
            if mode == "RGBA":
                c = c + ((0,) if c == WHITE and clear else (255,))
            px[x, y] = c
    return im


quadrants("RGBA", True).save("quadrants_alpha.png", dpi=(300, 300))
quadrants("RGB", False).save("quadrants_plain.png")
quadrants("RGB", False).convert("P", palette=Image.ADAPTIVE, colors=4).save("quadrants_palette.png")
quadrants("RGB", False).save("quadrants.jpg", quality=95, dpi=(150, 150))
quadrants("RGB", False).convert("CMYK").save("quadrants_cmyk.jpg", quality=95)
exif = Image.Exif()
exif[0x011A] = 200  # XResolution
exif[0x011B] = 200
exif[0x0128] = 2  # inches
quadrants("RGB", False).save("quadrants_exif.jpg", quality=95, exif=exif.tobytes())
gif = quadrants("RGB", False).convert("P", palette=Image.ADAPTIVE, colors=4)
white = gif.getpixel((30, 30))
gif.save("quadrants.gif", transparency=white, interlace=True)
quadrants("RGB", False).convert("P", palette=Image.ADAPTIVE, colors=4).save(
    "quadrants_palette_alpha.png", transparency=quadrants("RGB", False).convert(
        "P", palette=Image.ADAPTIVE, colors=4).getpixel((30, 30)))
quadrants("RGBA", True).convert("LA").save("quadrants_gray_alpha.png")
# More than 256 colours: 64 x 64, red rising to the right, green downwards,
# the bottom-right quadrant transparent.
grad = Image.new("RGBA", (64, 64))
for y in range(64):
    for x in range(64):
        grad.putpixel((x, y), (x * 4, y * 4, 128, 0 if x >= 32 and y >= 32 else 255))
grad.save("gradient_alpha.png")
# 16-bit grey: decoded through libpng rather than read row by row.
quadrants("RGB", False).convert("L").convert("I").point(lambda v: v * 256 + 17).convert(
    "I;16").save("quadrants_gray16.png")  # low bytes differ from the high ones
# Transparency by colour key (tRNS on greyscale and truecolour images).
quadrants("RGB", False).save("quadrants_rgb_key.png", transparency=WHITE)
quadrants("RGB", False).convert("L").save("quadrants_gray_key.png", transparency=255)
