#!/usr/bin/env python3
"""The peer of bench_pdf: Python's reportlab drawing the same invoice.

Reads the invoice that bench_pdf wrote (already formatted texts, the logo
path, the layout's fonts and sizes) and draws it the way a reportlab user
would: a canvas, core fonts, DejaVu Sans registered for the Unicode name,
simpleSplit for wrapping, a numbered canvas for "Page N / M", compressed
pages. Prints one JSON object: per case, documents per second, bytes per
document and pages.

Run with Debian's interpreter: /usr/bin/python3 pdf_reportlab.py IN.json SECONDS [OUT_DIR]
"""
import io
import json
import os
import sys
import time

from reportlab.lib.units import mm
from reportlab.lib.utils import simpleSplit
from reportlab.pdfbase import pdfmetrics
from reportlab.pdfbase.ttfonts import TTFont
from reportlab.pdfgen import canvas

PAGE_W, PAGE_H = 210 * mm, 297 * mm
INK = (15, 23, 42)
BODY = (71, 85, 105)
MUTED = (100, 116, 139)
RULE = (226, 232, 240)
WASH = (248, 250, 252)
DEJAVU = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf"
COLUMNS = [("DESCRIPTION", 80, "L"), ("QTY", 14, "R"), ("UNIT PRICE", 24, "R"),
           ("DISC %", 14, "R"), ("TAX", 20, "R"), ("TOTAL", 22, "R")]

pdfmetrics.registerFont(TTFont("DejaVuSans", DEJAVU))


def rgb(c):
    return tuple(v / 255.0 for v in c)


def hex_rgb(h):
    h = h.lstrip("#")
    return tuple(int(h[i:i + 2], 16) for i in (0, 2, 4))


def needs_unicode(s):
    return any(ord(ch) > 0xFF for ch in s)


class NumberedCanvas(canvas.Canvas):
    """The reportlab idiom for "Page N / M": keep each page's state and draw
    the footers once the count is known."""

    def __init__(self, *args, footer="", **kwargs):
        super().__init__(*args, **kwargs)
        self._saved = []
        self._footer = footer

    def showPage(self):
        self._saved.append(dict(self.__dict__))
        self._startPage()

    def save(self):
        total = len(self._saved)
        for state in self._saved:
            self.__dict__.update(state)
            self._draw_footer(total)
            super().showPage()
        super().save()

    def _draw_footer(self, total):
        y = PAGE_H - (297 - 22) * mm
        self.setStrokeColorRGB(*rgb(RULE))
        self.setLineWidth(0.15 * mm)
        self.line(18 * mm, y, 192 * mm, y)
        self.setFillColorRGB(*rgb(MUTED))
        self.setFont("Helvetica", 7.5)
        ty = PAGE_H - (297 - 20) * mm - 2.6 * mm
        for line in simpleSplit(self._footer, "Helvetica", 7.5, 147 * mm):
            self.drawString(19 * mm, ty, line)
            ty -= 3.6 * mm
        self.setFont("Courier", 7.5)
        self.drawRightString(191 * mm, PAGE_H - 281 * mm + 0.3 * mm,
                             "Page %d / %d" % (self._pageNumber, total))


class Layout:
    """Top-left millimetre coordinates on top of the canvas, like our writer."""

    def __init__(self, c):
        self.c = c
        self.y = 18.0

    def Y(self, y_mm, size_pt):
        # Baseline of text in a cell whose top is y_mm.
        return PAGE_H - (y_mm * mm) - size_pt * 0.7

    def text(self, x, y, s, font, size, color, align="L", width=0):
        c = self.c
        if needs_unicode(s):
            font = "DejaVuSans"
        c.setFont(font, size)
        c.setFillColorRGB(*rgb(color))
        by = self.Y(y, size)
        if align == "R":
            c.drawRightString((x + width - 1) * mm, by, s)
        elif align == "C":
            c.drawCentredString((x + width / 2) * mm, by, s)
        else:
            c.drawString((x + 1) * mm, by, s)

    def hline(self, x1, x2, y, color, width):
        c = self.c
        c.setStrokeColorRGB(*rgb(color))
        c.setLineWidth(width * mm)
        c.line(x1 * mm, PAGE_H - y * mm, x2 * mm, PAGE_H - y * mm)

    def rect(self, x, y, w, h, color):
        c = self.c
        c.setFillColorRGB(*rgb(color))
        c.rect(x * mm, PAGE_H - (y + h) * mm, w * mm, h * mm, stroke=0, fill=1)


def draw(doc):
    buf = io.BytesIO()
    company = doc["company"]
    footer = doc["footer"]
    c = NumberedCanvas(buf, pagesize=(PAGE_W, PAGE_H), pageCompression=1, footer=footer)
    c.setTitle("Invoice " + doc["number"])
    c.setCreator("Ledgora")
    L = Layout(c)
    accent = hex_rgb(doc["accent"])

    # Header, left column: logo, company block.
    lw, lh = doc["logoWidth"], doc["logoHeight"]
    c.drawImage(doc["logo"], 18 * mm, PAGE_H - (18 + lh) * mm, lw * mm, lh * mm, mask="auto")
    y = 18 + lh + 3
    L.text(18, y, company["name"], "Helvetica-Bold", 14, INK)
    y += 6
    for line in company["address"].split("\n"):
        L.text(18, y, line, "Helvetica", 9, BODY)
        y += 4.2
    for v in (company["email"], company["phone"], company["website"]):
        L.text(18, y, v, "Helvetica", 9, BODY)
        y += 4.2
    L.text(18, y, "Tax ID " + company["taxId"], "Courier", 7.5, MUTED)
    y += 4
    left_bottom = y

    # Header, right column.
    L.text(105, 18, "INVOICE", "Helvetica-Bold", 22, INK, "R", 87)
    L.text(105, 27, doc["number"], "Courier", 10.5, INK, "R", 87)
    status = doc["status"].upper()
    w = pdfmetrics.stringWidth(status, "Courier", 7.5) / mm
    c.setFillColorRGB(*rgb((240, 238, 255)))
    c.setStrokeColorRGB(*rgb((240, 238, 255)))
    c.roundRect((192 - w - 4) * mm, PAGE_H - (33.5 + 4.5) * mm, (w + 4) * mm, 4.5 * mm, 1 * mm,
                stroke=1, fill=1)
    L.text(192 - w - 4, 33.5, status, "Courier", 7.5, (74, 57, 181), "C", w + 4)
    y = max(left_bottom, 38) + 6
    L.hline(18, 192, y, RULE, 0.2)
    top = y + 6

    # Bill to and dates.
    L.text(18, top, "BILL TO", "Courier", 7.5, MUTED)
    y = top + 4
    L.text(18, y, doc["customerName"], "Helvetica-Bold", 10.5, INK)
    y += 5
    for line in doc["customerAddress"].split("\n"):
        L.text(18, y, line, "Helvetica", 9, BODY)
        y += 4.2
    L.text(18, y, doc["customerEmail"], "Helvetica", 9, BODY)
    y += 4.2
    bill_bottom = y
    L.text(105, top, "DATES", "Courier", 7.5, MUTED)
    dy = top + 4
    for label, value in (("ISSUED", doc["issued"]), ("DUE", doc["due"]),
                         ("CURRENCY", doc["currency"])):
        L.text(105, dy, label, "Courier", 7.5, MUTED)
        L.text(148.5, dy, value, "Helvetica", 10, INK, "R", 43.5)
        dy += 4.5
    y = max(bill_bottom, dy) + 6

    # Line items with the page-break rule and repeated header.
    def header(y):
        x = 18
        for title, width, align in COLUMNS:
            L.rect(x, y, width, 5.5, WASH)
            L.text(x, y + 0.5, title, "Courier", 7.5, MUTED, align, width)
            x += width
        return y + 5.5

    y = header(y)
    for line in doc["lines"]:
        font = "DejaVuSans" if needs_unicode(line["description"]) else "Helvetica"
        wrapped = simpleSplit(line["description"], font, 9, 78 * mm)
        row = max(len(wrapped) * 4.4, 6.5)
        if y + row > 267:
            c.showPage()
            y = header(18)
        ty = y
        for part in wrapped:
            L.text(18, ty, part, "Helvetica", 9, INK)
            ty += 4.4
        x = 98
        mid = y + row / 2 - 2.2
        for key, width in (("quantity", 14), ("unitPrice", 24), ("discount", 14), ("tax", 20)):
            L.text(x, mid, line[key], "Courier", 9, INK, "R", width)
            x += width
        L.text(x, mid, line["total"], "Courier-Bold", 9, INK, "R", 22)
        y += row
        L.hline(18, 192, y, RULE, 0.15)

    # Notes and totals.
    y += 6
    notes = simpleSplit(doc["notes"], "Helvetica", 9, 89.7 * mm)
    block = max(8 + len(notes) * 4.5, 41)
    if y + block > 267:
        c.showPage()
        y = 18
    L.text(18, y, "NOTES", "Courier", 7.5, MUTED)
    ny = y + 4
    for part in notes:
        L.text(18, ny, part, "Helvetica", 9, BODY)
        ny += 4.5
    ty = y
    for row in (("Subtotal", doc["subtotal"], False, False),
                ("Tax", doc["taxTotal"], False, False), None,
                ("TOTAL " + doc["currency"], doc["total"], True, True)):
        if row is None:
            L.hline(117.7, 192, ty + 0.5, INK, 0.4)
            ty += 2
            continue
        label, value, bold, accented = row
        L.text(117.7, ty, label, "Helvetica", 9, BODY)
        L.text(154.85, ty, value, "Courier-Bold" if bold else "Courier", 9.5,
               accent if accented else INK, "R", 37.15)
        ty += 5.5
    y = max(ny, ty)

    # Pay-now button with its link.
    y += 8
    if y + 9 > 267:
        c.showPage()
        y = 18
    c.setFillColorRGB(*rgb(accent))
    c.setStrokeColorRGB(*rgb(accent))
    c.roundRect(18 * mm, PAGE_H - (y + 9) * mm, 40 * mm, 9 * mm, 1.4 * mm, stroke=1, fill=1)
    L.text(18, y + 2, "Pay Now", "Helvetica-Bold", 10, (255, 255, 255), "C", 40)
    c.linkURL(doc["payLink"], (18 * mm, PAGE_H - (y + 9) * mm, 58 * mm, PAGE_H - y * mm),
              relative=0, thickness=0)
    L.text(63, y - 0.5, "Pay this invoice online:", "Helvetica", 7.5, BODY)
    L.text(63, y + 3.5, doc["payLink"], "Helvetica", 7.5, BODY)
    y += 9

    # Payment details box.
    y += 8
    details = doc["paymentDetails"].split("\n")
    block = len(details) * 4.5 + 6
    if y + block > 267:
        c.showPage()
        y = 18
    L.rect(18, y + 0.5, 0.8, max(block - 2, 14), accent)
    L.text(21, y, "PAYMENT DETAILS", "Courier", 7.5, MUTED)
    dy = y + 4
    for part in details:
        L.text(21, dy, part, "Helvetica", 9, INK)
        dy += 4.5

    c.showPage()
    c.save()
    return buf.getvalue(), len(c._saved)


def measure(doc, seconds):
    for _ in range(3):
        data, pages = draw(doc)
    # Processor time, as the C++ side reports it: the machine may be shared.
    count = 0
    start = time.process_time()
    while True:
        data, pages = draw(doc)
        count += 1
        elapsed = time.process_time() - start
        if elapsed >= seconds and count >= 5:
            break
    return {"docsPerSecond": count / elapsed, "bytes": len(data), "pages": pages}, data


def main():
    cases = json.load(open(sys.argv[1]))
    seconds = float(sys.argv[2])
    out_dir = sys.argv[3] if len(sys.argv) > 3 else None
    result = {}
    for name, doc in cases.items():
        result[name], data = measure(doc, seconds)
        if out_dir:
            with open(os.path.join(out_dir, "reportlab-%s.pdf" % name), "wb") as f:
                f.write(data)
    print(json.dumps(result))


if __name__ == "__main__":
    main()
