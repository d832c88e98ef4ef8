#!/usr/bin/env python3
"""The PDF/A-3 check passes a small hand-written PDF/A-3b file and fails each
fault it names; today's invoice and statement fail it in the ways listed below."""

import base64
import io
import json
import os
import subprocess
import sys
import tempfile
import unittest
import zlib

HERE = os.path.dirname(os.path.abspath(__file__))
TESTDATA = os.path.join(os.path.dirname(HERE), "testdata")
sys.path.insert(0, HERE)
import pdfa_check  # noqa: E402

FONT = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf"
# colord's sRGB profile (colord-data, CC0), the output intent's candidate.
SRGB_PROFILE = "/usr/share/color/icc/colord/sRGB.icc"
FX_NS = "urn:factur-x:pdfa:CrossIndustryDocument:invoice:1p0#"


def icc_profile(space=b"RGB ", device=b"mntr"):
    """An ICC header with no tags: all the check reads."""
    header = bytearray(132)
    header[0:4] = len(header).to_bytes(4, "big")
    header[8] = 2
    header[12:16], header[16:20], header[20:24], header[36:40] = device, space, b"XYZ ", b"acsp"
    return bytes(header)


def xmp(title="Invoice 1", part="3", created="2026-03-01T10:00:00+01:00",
        facturx=True, fx_type="INVOICE", fx_props=("DocumentFileName", "DocumentType",
                                                   "Version", "ConformanceLevel"),
        schema=True, packet=True):
    schema_props = "".join(
        f"<rdf:li rdf:parseType='Resource'><pdfaProperty:name>{p}</pdfaProperty:name>"
        "<pdfaProperty:valueType>Text</pdfaProperty:valueType>"
        "<pdfaProperty:category>external</pdfaProperty:category>"
        f"<pdfaProperty:description>{p} of the invoice</pdfaProperty:description></rdf:li>"
        for p in fx_props)
    ext = (
        "<rdf:Description rdf:about='' xmlns:pdfaExtension='http://www.aiim.org/pdfa/ns/extension/'"
        " xmlns:pdfaSchema='http://www.aiim.org/pdfa/ns/schema#'"
        " xmlns:pdfaProperty='http://www.aiim.org/pdfa/ns/property#'>"
        "<pdfaExtension:schemas><rdf:Bag><rdf:li rdf:parseType='Resource'>"
        "<pdfaSchema:schema>Factur-X PDFA Extension Schema</pdfaSchema:schema>"
        f"<pdfaSchema:namespaceURI>{FX_NS}</pdfaSchema:namespaceURI>"
        "<pdfaSchema:prefix>fx</pdfaSchema:prefix>"
        f"<pdfaSchema:property><rdf:Seq>{schema_props}</rdf:Seq></pdfaSchema:property>"
        "</rdf:li></rdf:Bag></pdfaExtension:schemas></rdf:Description>") if schema else ""
    fx = (
        f"<rdf:Description rdf:about='' xmlns:fx='{FX_NS}'>"
        f"<fx:DocumentType>{fx_type}</fx:DocumentType>"
        "<fx:DocumentFileName>factur-x.xml</fx:DocumentFileName>"
        "<fx:Version>1.0</fx:Version><fx:ConformanceLevel>EN 16931</fx:ConformanceLevel>"
        "</rdf:Description>") if facturx else ""
    body = (
        "<x:xmpmeta xmlns:x='adobe:ns:meta/'>"
        "<rdf:RDF xmlns:rdf='http://www.w3.org/1999/02/22-rdf-syntax-ns#'>"
        "<rdf:Description rdf:about='' xmlns:pdfaid='http://www.aiim.org/pdfa/ns/id/'>"
        f"<pdfaid:part>{part}</pdfaid:part><pdfaid:conformance>B</pdfaid:conformance>"
        "</rdf:Description>"
        "<rdf:Description rdf:about='' xmlns:dc='http://purl.org/dc/elements/1.1/'"
        " xmlns:xmp='http://ns.adobe.com/xap/1.0/' xmlns:pdf='http://ns.adobe.com/pdf/1.3/'"
        f" xmp:CreateDate='{created}' xmp:ModifyDate='2026-03-01T09:30:00Z'"
        " pdf:Producer='Ledgora'>"
        f"<dc:title><rdf:Alt><rdf:li xml:lang='x-default'>{title}</rdf:li></rdf:Alt></dc:title>"
        f"</rdf:Description>{ext}{fx}</rdf:RDF></x:xmpmeta>")
    if not packet:
        return body.encode()
    return ("<?xpacket begin='\ufeff' id='W5M0MpCehiHzreSzNTczkc9d'?>" + body +
            "<?xpacket end='w'?>").encode()


def lzw(data):
    """LZW of literal codes only: valid, and short enough to stay 9 bits wide."""
    bits = "".join(format(c, "09b") for c in [256, *data, 257])
    bits += "0" * (-len(bits) % 8)
    return bytes(int(bits[i:i + 8], 2) for i in range(0, len(bits), 8))


def escape(s):
    return s.replace("\\", "\\\\").replace("(", "\\(").replace(")", "\\)")


class Doc:
    """A small PDF/A-3b file as editable parts: objects by number, each its
    dictionary text and, for streams, its bytes."""

    def __init__(self, facturx=True):
        self.header = b"%PDF-1.7\n%\xe2\xe3\xcf\xd3\n"
        self.trailer = "/ID [<0123456789abcdef0123456789abcdef> <0123456789abcdef0123456789abcdef>]"
        self.info = {"Title": "Invoice 1", "Producer": "Ledgora",
                     "CreationDate": "D:20260301100000+01'00'", "ModDate": "D:20260301093000Z"}
        self.metadata = xmp(facturx=facturx)
        self.icc = icc_profile()
        with open(FONT, "rb") as f:
            font = f.read()
        self.extgstate = "/Type /ExtGState /CA 0.5 /ca 0.5 /BM /Multiply"
        self.link = "/Type /Annot /Subtype /Link /Rect [10 10 60 20] /F 4 /Border [0 0 0] " \
                    "/A << /S /URI /URI (https://example.com/pay) >>"
        self.page_extra = "/Group << /S /Transparency /CS /DeviceRGB >>"
        self.catalog_extra = ""
        self.objects = {
            3: ("/Type /Page /Parent 2 0 R /MediaBox [0 0 595 842] /Contents 4 0 R "
                "/Resources << /Font << /F1 5 0 R >> /ExtGState << /G1 8 0 R >> >> "
                "/Annots [9 0 R] {page_extra}", None),
            4: ("", b"q /G1 gs BT /F1 12 Tf 10 10 Td (Invoice) Tj ET Q"),
            5: ("/Type /Font /Subtype /TrueType /BaseFont /DejaVuSans /FirstChar 32 /LastChar 32 "
                "/Widths [318] /Encoding /WinAnsiEncoding /FontDescriptor 6 0 R", None),
            6: ("/Type /FontDescriptor /FontName /DejaVuSans /Flags 32 "
                "/FontBBox [-1021 -463 1793 1232] /ItalicAngle 0 /Ascent 928 /Descent -236 "
                "/CapHeight 729 /StemV 80 /FontFile2 7 0 R", None),
            7: (f"/Length1 {len(font)}", font),
            8: ("{extgstate}", None),
            9: ("{link}", None),
        }
        self.facturx = facturx
        self.fx_filespec = "/Type /Filespec /F (factur-x.xml) /UF (factur-x.xml) " \
                       "/AFRelationship /Alternative /EF << /F 21 0 R /UF 21 0 R >> /Desc (Factur-X)"
        self.fx_stream = "/Type /EmbeddedFile /Subtype /text#2Fxml " \
                         "/Params << /ModDate (D:20260301100000+01'00') /Size 32 >>"
        self.fx_af = "/AF [20 0 R]"
        self.fx_names = "/Names << /EmbeddedFiles << /Names [(factur-x.xml) 20 0 R] >> >>"
        self.extra = {}  # number → (dictionary, stream bytes or None)
        self.compress_metadata = False

    def build(self):
        objs = {}
        catalog = "/Type /Catalog /Pages 2 0 R {extra}"
        extra = self.catalog_extra
        if self.metadata is not None:
            extra += " /Metadata 10 0 R"
            meta_dict = "/Type /Metadata /Subtype /XML"
            data = self.metadata
            if self.compress_metadata:
                meta_dict += " /Filter /FlateDecode"
                data = zlib.compress(data)
            objs[10] = (meta_dict, data)
        if self.icc is not None:
            extra += " /OutputIntents [<< /Type /OutputIntent /S /GTS_PDFA1 " \
                     "/OutputConditionIdentifier (sRGB) /DestOutputProfile 11 0 R >>]"
            objs[11] = (f"/N {3 if self.icc[16:20] == b'RGB ' else 4}", self.icc)
        if self.facturx:
            extra += f" {self.fx_af} {self.fx_names}"
            objs[20] = (self.fx_filespec, None)
            objs[21] = (self.fx_stream, b"<rsm:CrossIndustryInvoice xmlns:rsm='urn:x'/>")
        objs[1] = (catalog.format(extra=extra), None)
        objs[2] = ("/Type /Pages /Kids [3 0 R] /Count 1", None)
        for n, (d, data) in self.objects.items():
            objs[n] = (d.format(page_extra=self.page_extra, extgstate=self.extgstate,
                                link=self.link), data)
        objs[12] = (" ".join(f"/{k} ({escape(v)})" for k, v in self.info.items()), None)
        objs.update(self.extra)

        out = bytearray(self.header)
        offsets = {}
        for n in sorted(objs):
            d, data = objs[n]
            offsets[n] = len(out)
            if data is None:
                out += f"{n} 0 obj\n<< {d} >>\nendobj\n".encode()
            else:
                if "/Filter" not in d and n == 7:
                    data = zlib.compress(data)
                    d += " /Filter /FlateDecode"
                out += f"{n} 0 obj\n<< {d} /Length {len(data)} >>\nstream\n".encode()
                out += data + b"\nendstream\nendobj\n"
        size = max(objs) + 1
        xref = len(out)
        out += f"xref\n0 {size}\n0000000000 65535 f \n".encode()
        for n in range(1, size):
            out += (f"{offsets[n]:010d} 00000 n \n" if n in offsets else "0000000000 65535 f \n").encode()
        out += f"trailer\n<< /Size {size} /Root 1 0 R /Info 12 0 R {self.trailer} >>\n" \
               f"startxref\n{xref}\n%%EOF\n".encode()
        return bytes(out)


def encrypt(doc):
    def apply(path):
        subprocess.run(["qpdf", "--compress-streams=n", "--encrypt", "", "owner", "256", "--",
                        path, "--replace-input"],
                       check=True, capture_output=True)
    doc.after = apply


def type0(doc, descriptor):
    doc.objects[5] = ("/Type /Font /Subtype /Type0 /BaseFont /DejaVuSans /Encoding /Identity-H "
                      "/DescendantFonts [14 0 R]", None)
    doc.extra[14] = ("/Type /Font /Subtype /CIDFontType2 /BaseFont /DejaVuSans "
                     "/CIDSystemInfo << /Registry (Adobe) /Ordering (Identity) /Supplement 0 >> "
                     f"/FontDescriptor {descriptor} /CIDToGIDMap /Identity", None)
    doc.extra[15] = ("/Type /FontDescriptor /FontName /DejaVuSans /Flags 32 /FontBBox [0 0 1 1] "
                     "/ItalicAngle 0 /Ascent 928 /Descent -236 /CapHeight 729 /StemV 80", None)


def without_unicode_cmap(doc):
    from fontTools.ttLib import TTFont
    font = TTFont(FONT)
    font["cmap"].tables = [t for t in font["cmap"].tables
                           if (t.platformID, t.platEncID) not in pdfa_check.UNICODE_CMAPS]
    out = io.BytesIO()
    font.save(out)
    doc.objects[7] = (f"/Length1 {len(out.getvalue())}", out.getvalue())


# Each fault: what it does to the good file, and the checks it must fail (no others).
FAULTS = [
    ("a PDF 2.0 header", lambda d: setattr(d, "header", b"%PDF-2.0\n%\xe2\xe3\xcf\xd3\n"), {"HEADER"}),
    ("no binary comment", lambda d: setattr(d, "header", b"%PDF-1.7\n%abcd\n"), {"BINARY-COMMENT"}),
    ("no trailer ID", lambda d: setattr(d, "trailer", ""), {"TRAILER-ID"}),
    ("encryption", encrypt, {"ENCRYPT"}),
    ("a standard font not embedded",
     lambda d: d.objects.update({5: ("/Type /Font /Subtype /Type1 /BaseFont /Helvetica", None)}),
     {"FONT-EMBEDDED", "PDFFONTS"}),
    ("a Type0 font with an embedded descendant", lambda d: type0(d, "6 0 R"), set()),
    ("a Type0 font whose descendant is not embedded", lambda d: type0(d, "15 0 R"),
     {"FONT-EMBEDDED", "PDFFONTS"}),
    ("a width the font program does not have",
     lambda d: d.objects.update({5: (d.objects[5][0].replace("/Widths [318]", "/Widths [500]"), None)}),
     {"FONT-WIDTHS"}),
    ("a CID font whose widths are not its program's",
     lambda d: (type0(d, "6 0 R"), d.extra.update({14: (d.extra[14][0] + " /W [3 [999]]", None)})),
     {"FONT-WIDTHS"}),
    ("a non-symbolic font whose program has no Unicode cmap", without_unicode_cmap, {"FONT-CMAP"}),
    ("a CMYK image under the sRGB output intent", lambda d: d.extra.update({16: (
        "/Type /XObject /Subtype /Image /Width 1 /Height 1 /ColorSpace /DeviceCMYK "
        "/BitsPerComponent 8", b"\0\0\0\0")}), {"COLOUR-SPACE"}),
    ("a font program that is not a font",
     lambda d: d.objects.update({7: ("/Length1 5", b"hello")}), {"FONT-PROGRAM"}),
    ("no output intent", lambda d: setattr(d, "icc", None), {"OUTPUT-INTENT"}),
    ("a CMYK output profile", lambda d: setattr(d, "icc", icc_profile(b"CMYK")), {"ICC-PROFILE"}),
    ("an input-device profile", lambda d: setattr(d, "icc", icc_profile(device=b"scnr")), {"ICC-PROFILE"}),
    ("a truncated profile", lambda d: setattr(d, "icc", icc_profile()[:130]), {"ICC-PROFILE"}),
    ("no metadata", lambda d: setattr(d, "metadata", None), {"METADATA"}),
    ("compressed metadata", lambda d: setattr(d, "compress_metadata", True), {"METADATA"}),
    ("XMP claiming PDF/A-2", lambda d: setattr(d, "metadata", xmp(part="2")), {"XMP-PDFAID"}),
    ("XMP without a packet wrapper", lambda d: setattr(d, "metadata", xmp(packet=False)), {"XMP-PACKET"}),
    ("XMP that is not XML", lambda d: setattr(d, "metadata", xmp()[:-40] + b"<?xpacket end='w'?>"),
     {"XMP-PARSE"}),
    ("an XMP title other than the info title", lambda d: setattr(d, "metadata", xmp(title="Invoice 2")),
     {"XMP-INFO"}),
    ("an XMP creation date an hour off",
     lambda d: setattr(d, "metadata", xmp(created="2026-03-01T10:00:00Z")), {"XMP-INFO"}),
    ("a producer named in the XMP only", lambda d: d.info.pop("Producer"), set()),
    ("a title in the info dictionary only", lambda d: setattr(d, "metadata", xmp().replace(
        b"<dc:title><rdf:Alt><rdf:li xml:lang='x-default'>Invoice 1</rdf:li></rdf:Alt></dc:title>", b"")),
     {"XMP-INFO"}),
    ("JavaScript on open", lambda d: setattr(d, "catalog_extra", "/OpenAction << /S /JavaScript /JS (1) >>"),
     {"ACTION"}),
    ("additional actions on the page", lambda d: setattr(d, "page_extra", "/AA << >>"), {"ACTION"}),
    ("a link without the print flag", lambda d: setattr(d, "link", d.link.replace("/F 4", "/F 0")),
     {"ANNOT-FLAGS"}),
    ("a hidden link", lambda d: setattr(d, "link", d.link.replace("/F 4", "/F 6")), {"ANNOT-FLAGS"}),
    ("a link to another file", lambda d: setattr(d, "link", d.link.replace(
        "/S /URI /URI (https://example.com/pay)", "/S /GoToR /F (other.pdf) /D [0 /Fit]")), {"LINK-ACTION"}),
    ("a link that launches a program", lambda d: setattr(d, "link", d.link.replace(
        "/S /URI /URI (https://example.com/pay)", "/S /Launch /F (x.exe)")), {"ACTION", "LINK-ACTION"}),
    ("a made-up blend mode", lambda d: setattr(d, "extgstate", "/Type /ExtGState /BM /Glow"), {"TRANSPARENCY"}),
    ("a transfer function", lambda d: setattr(d, "extgstate", "/Type /ExtGState /TR /Identity"),
     {"TRANSPARENCY"}),
    ("an LZW stream", lambda d: d.extra.update({13: ("/Filter /LZWDecode", lzw(b"q Q"))}), {"LZW"}),
    ("an interpolated image", lambda d: d.extra.update({13: (
        "/Type /XObject /Subtype /Image /Width 1 /Height 1 /ColorSpace /DeviceRGB "
        "/BitsPerComponent 8 /Interpolate true", b"\0\0\0")}), {"IMAGE"}),
]
FACTURX_FAULTS = [
    ("no /AF", lambda d: setattr(d, "fx_af", ""), {"FX-AF", "EMBEDDED-FILE"}),
    ("no name tree entry", lambda d: setattr(d, "fx_names", ""), {"FX-NAMES", "FX-DETACH"}),
    ("a source relationship", lambda d: setattr(d, "fx_filespec", d.fx_filespec.replace("Alternative", "Source")),
     {"FX-FILESPEC"}),
    ("no relationship", lambda d: setattr(d, "fx_filespec", d.fx_filespec.replace("/AFRelationship /Alternative", "")),
     {"FX-FILESPEC", "EMBEDDED-FILE"}),
    ("no /F name", lambda d: setattr(d, "fx_filespec", d.fx_filespec.replace("/F (factur-x.xml) ", "")),
     {"FX-FILESPEC"}),
    ("the wrong MIME subtype", lambda d: setattr(d, "fx_stream", d.fx_stream.replace("text#2Fxml", "application#2Fxml")),
     {"FX-STREAM"}),
    ("no modification date", lambda d: setattr(d, "fx_stream", d.fx_stream.replace(
        "/ModDate (D:20260301100000+01'00') ", "")), {"FX-STREAM"}),
    ("a credit note document type", lambda d: setattr(d, "metadata", xmp(fx_type="CREDITNOTE")), {"FX-XMP"}),
    ("no extension schema", lambda d: setattr(d, "metadata", xmp(schema=False)),
     {"FX-SCHEMA", "XMP-EXTENSION"}),
    ("a schema lacking Version", lambda d: setattr(d, "metadata", xmp(
        fx_props=("DocumentFileName", "DocumentType", "ConformanceLevel"))), {"FX-SCHEMA", "XMP-EXTENSION"}),
    ("no fx properties", lambda d: setattr(d, "metadata", xmp(facturx=False)), {"FX-XMP"}),
]


class PdfaCheck(unittest.TestCase):
    def setUp(self):
        self.tmp = tempfile.TemporaryDirectory()

    def tearDown(self):
        self.tmp.cleanup()

    def write(self, doc):
        path = os.path.join(self.tmp.name, "doc.pdf")
        with open(path, "wb") as f:
            f.write(doc.build())
        if getattr(doc, "after", None):
            doc.after(path)
        check = subprocess.run(["qpdf", "--check", path], capture_output=True, text=True)
        self.assertEqual(check.returncode, 0, check.stdout + check.stderr)
        return path

    def failed(self, path, facturx):
        return {c for c, _ in pdfa_check.check_file(path, facturx)}

    def test_the_hand_written_pdfa_files_pass(self):
        for facturx in (False, True):
            with self.subTest(facturx=facturx):
                path = self.write(Doc(facturx=facturx))
                self.assertEqual(pdfa_check.check_file(path, facturx), [])
                run = subprocess.run([sys.executable, os.path.join(HERE, "pdfa_check.py"),
                                      *(["--facturx"] if facturx else []), path], capture_output=True)
                self.assertEqual((run.returncode, run.stdout), (0, b""))

    def test_each_fault_fails_the_checks_it_names_and_no_others(self):
        for facturx, faults in ((False, FAULTS), (True, FACTURX_FAULTS)):
            for what, fault, expected in faults:
                with self.subTest(what):
                    doc = Doc(facturx=facturx or what == "no /AF")
                    fault(doc)
                    self.assertEqual(self.failed(self.write(doc), facturx), expected)

    def test_an_attachment_outside_facturx_must_still_be_associated(self):
        doc = Doc(facturx=True)
        doc.fx_af = ""
        doc.metadata = xmp(facturx=False)
        self.assertEqual(self.failed(self.write(doc), False), {"EMBEDDED-FILE"})

    def test_the_command_line_prints_each_failure_and_exits_non_zero(self):
        doc = Doc(facturx=False)
        doc.trailer, doc.icc = "", None
        path = self.write(doc)
        run = subprocess.run([sys.executable, os.path.join(HERE, "pdfa_check.py"), path],
                             capture_output=True, text=True)
        self.assertEqual(run.returncode, 1)
        self.assertEqual([line.split(":")[0] for line in run.stdout.splitlines()],
                         ["TRAILER-ID", "OUTPUT-INTENT"])
        missing = subprocess.run([sys.executable, os.path.join(HERE, "pdfa_check.py"),
                                  os.path.join(self.tmp.name, "none.pdf")], capture_output=True)
        self.assertEqual(missing.returncode, 2)

    def test_the_srgb_profile_setup_installs_suits_an_output_intent(self):
        if not os.path.exists(SRGB_PROFILE):
            self.skipTest("colord-data is not installed")
        with open(SRGB_PROFILE, "rb") as f:
            profile = f.read()
        r = pdfa_check.Report()
        pdfa_check.check_icc(profile, SRGB_PROFILE, r)
        self.assertEqual(r.failures, [])
        doc = Doc(facturx=False)
        doc.icc = profile
        self.assertEqual(self.failed(self.write(doc), False), set())

    def test_dates_agree_across_formats_as_instants(self):
        cases = [("D:20260301100000+01'00'", "2026-03-01T09:00:00Z", True),
                 ("D:20260301100000+01'00'", "2026-03-01T10:00:00+01:00", True),
                 ("D:20260301100000Z", "2026-03-01T10:00:00+01:00", False),
                 ("D:20260301", "2026-03-01T00:00:00", True),
                 ("20260301", "2026-03-01T00:00:00", False)]
        for pdf, iso, same in cases:
            with self.subTest(pdf=pdf, iso=iso):
                got = pdfa_check.pdf_date(pdf)
                self.assertEqual(got is not None and got == pdfa_check.xmp_date(iso), same)


class ProgramDocuments(unittest.TestCase):
    """What the program hands a user: an invoice of three pages with several
    rates, a long Greek customer name, an address in Japanese and a logo
    with transparency, and that customer's statement."""

    def test_invoice_and_statement_pass_every_check(self):
        program = os.environ.get("LEDGORA_PROGRAM")
        if not program:
            self.skipTest("LEDGORA_PROGRAM names no built program")
        with tempfile.TemporaryDirectory() as tmp:
            paths = render_documents(program, tmp)
            for kind, path in paths.items():
                with self.subTest(kind):
                    self.assertEqual(pdfa_check.check_file(path), [])
                    pages = subprocess.run(["pdfinfo", path], capture_output=True, text=True,
                                           check=True).stdout
                    if kind == "invoice":
                        self.assertRegex(pages, r"Pages:\s+3\b")
                    fonts = subprocess.run(["pdffonts", path], capture_output=True, text=True,
                                           check=True).stdout
                    self.assertIn("LiberationSans", fonts)
                    if kind == "invoice":
                        self.assertIn("DejaVuSans", fonts, "the Greek name")


def render_documents(program, tmp):
    """An invoice and its customer's statement, rendered by the program: the
    PDFs' paths by kind."""
    def call(op, *args):
        run = subprocess.run([program, "--data-dir", os.path.join(tmp, "data"), "call", op,
                              *[json.dumps(a) for a in args]], capture_output=True, text=True,
                             stdin=subprocess.DEVNULL, timeout=60)
        if run.returncode != 0:
            raise AssertionError(f"{op}: {run.stderr.strip()}")
        return json.loads(run.stdout) if run.stdout.strip() else None
    company = call("settings.Service.GetCompany")
    company.update(name="Nordlicht Design GmbH", logoPath=os.path.join(TESTDATA, "quadrants_alpha.png"),
                   paymentLinkUrl="https://pay.example.com/i/1")
    call("settings.Service.SaveCompany", company)
    customer = call("customers.Service.Create", {
        "name": "Αθηνά Παπαδοπούλου-Καραγιαννοπούλου Αρχιτεκτονικό Γραφείο Θεσσαλονίκης",
        "addressStreet": "千代田区丸の内1-1", "addressCity": "東京", "addressCountry": "JP"})["id"]
    # ± µ · ÷ ¯ are the characters whose Liberation widths differ from the core fonts'.
    lines = [{"description": f"Beratung Teil {n} (Größe ½, ±5 µm · 7÷2 ¯)", "quantity": "2", "unitPrice": "150",
              "discountPercent": "", "taxLabel": "", "taxRatePercent": rate, "unitCode": "",
              "vatCategory": ""}
             for n, rate in zip(range(1, 61), ["19", "7", "19", "7", "19"] * 12)]
    invoice = call("invoices.Service.Create", {
        "customerId": customer, "issueDate": "2027-01-04", "dueDate": "2027-01-18",
        "currencyCode": "EUR", "status": "sent", "lines": lines})["invoice"]["id"]
    statement = {"customerId": customer, "fromDate": "2027-01-01", "toDate": "2027-01-31"}
    paths = {}
    for kind, op, arg in (("invoice", "invoices.Service.RenderPDF", invoice),
                          ("statement", "statements.Service.RenderPDF", statement)):
        paths[kind] = os.path.join(tmp, kind + ".pdf")
        with open(paths[kind], "wb") as f:
            f.write(base64.b64decode(call(op, arg)))
    return paths


if __name__ == "__main__":
    unittest.main()
