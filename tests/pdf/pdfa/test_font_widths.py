#!/usr/bin/env python3
"""How closely the fonts that could be drawn in place of the core fonts keep
the core fonts' widths."""

import os
import sys
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import font_widths  # noqa: E402

URW = "/usr/share/fonts/opentype/urw-base35"
LIBERATION = "/usr/share/fonts/truetype/liberation2"
# Core font → (the URW font the width table was made from, its Liberation replacement).
REPLACEMENTS = {
    "Helvetica": ("NimbusSans-Regular.otf", "LiberationSans-Regular.ttf"),
    "Helvetica-Bold": ("NimbusSans-Bold.otf", "LiberationSans-Bold.ttf"),
    "Helvetica-Oblique": ("NimbusSans-Italic.otf", "LiberationSans-Italic.ttf"),
    "Courier": ("NimbusMonoPS-Regular.otf", "LiberationMono-Regular.ttf"),
    "Courier-Bold": ("NimbusMonoPS-Bold.otf", "LiberationMono-Bold.ttf"),
}

# Liberation follows Arial, which draws these five wider or narrower than
# Helvetica: a line holding one of them breaks elsewhere. Courier matches.
_SANS = [("¯", 552), ("±", 549), ("µ", 576), ("·", 333), ("÷", 549)]
LIBERATION_DIFFERENCES = {
    "Helvetica": _SANS,
    "Helvetica-Bold": _SANS,
    "Helvetica-Oblique": _SANS,
    "Courier": [],
    "Courier-Bold": [],
}


class CoreFontReplacements(unittest.TestCase):
    def setUp(self):
        self.table = font_widths.core_widths()

    def test_the_fonts_the_table_was_made_from_read_back_to_the_table(self):
        for core, (urw, _) in REPLACEMENTS.items():
            with self.subTest(core):
                self.assertEqual(font_widths.differences(self.table[core], os.path.join(URW, urw)), [])

    def test_a_font_of_other_metrics_is_reported(self):
        diffs = font_widths.differences(self.table["Helvetica"],
                                        "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf")
        self.assertIn((ord("a"), "a", 556, 613), diffs)

    def test_liberation_keeps_the_widths_but_for_five_arial_shaped_characters(self):
        if not os.path.isdir(LIBERATION):
            self.skipTest("fonts-liberation2 is not installed")
        for core, (_, liberation) in REPLACEMENTS.items():
            with self.subTest(core):
                diffs = font_widths.differences(self.table[core], os.path.join(LIBERATION, liberation))
                self.assertEqual([(chr(b), liberation_width) for b, _, _, liberation_width in diffs],
                                 LIBERATION_DIFFERENCES[core])


if __name__ == "__main__":
    unittest.main()
