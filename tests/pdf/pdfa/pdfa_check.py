#!/usr/bin/env python3
"""A structural PDF/A-3b check for the documents Ledgora writes.

    pdfa_check.py [--facturx] FILE.pdf
    pdfa_check.py --xmp PACKET.xml [--info INFO.json] [--facturx]

Prints each failed check as "CHECK-ID: what is wrong" and exits 1 when any
failed, 2 when the file cannot be read at all, 0 when every check passed.
With --xmp it checks an XMP packet alone (the info dictionary's entries, when
given, come from a JSON object such as {"Title": "…", "CreationDate": "D:…"}).

Transparency is allowed in PDF/A-3 (unlike PDF/A-1): soft masks on images
and in graphics states, constant alpha (/CA, /ca) and transparency groups
are fine. Not allowed, and checked: blend modes outside the standard set,
transfer functions (/TR, /TR2 other than /Default), halftone origins (/HTO),
interpolated images, image alternates and OPI, and PostScript XObjects; an
annotation's constant alpha (/CA) is allowed since PDF/A-2. A page that uses
transparency needs a group colour space or an output intent; only the output
intent is checked.
Links may only open web addresses (URI): stricter than PDF/A, which also
allows going to a place in the same file, because our documents only link out.

It reads the file through qpdf (JSON with decoded stream data) and
cross-checks fonts with pdffonts and the attachment with pdfdetach. Debian
and npm have no PDF/A validator, so this is not one. What it cannot see that
a full validator would:
  - content streams are not interpreted: colours the content sets without
    a matching output intent (DeviceCMYK under an RGB intent; images are
    checked), undefined operators,
    glyphs drawn that are missing from an embedded subset, the .notdef
    glyph, and inline images' filters (only a text search for LZW) go
    unchecked;
  - TrueType programs are read (with fontTools) only for the Unicode cmap a
    non-symbolic font needs and for widths agreeing with the dictionary's;
    symbolic fonts' cmap rules, Type 1 and CFF programs, and CIDSet
    completeness are not checked;
  - the ICC profile is checked by its header only, not its tags;
  - XMP is checked for the entries we write and for undeclared namespaces,
    not every property's value type against its schema;
  - implementation limits (string and name lengths, nesting, indirect
    object count), the file's byte layout (EOF marker spacing, xref
    keyword placement) beyond what qpdf repairs silently, and the
    embedded file's own conformance are not checked.
"""

import base64
import datetime
import io
import json
import re
import subprocess
import sys
import xml.etree.ElementTree as ET

NS = {
    "x": "adobe:ns:meta/",
    "rdf": "http://www.w3.org/1999/02/22-rdf-syntax-ns#",
    "dc": "http://purl.org/dc/elements/1.1/",
    "xmp": "http://ns.adobe.com/xap/1.0/",
    "pdf": "http://ns.adobe.com/pdf/1.3/",
    "pdfaid": "http://www.aiim.org/pdfa/ns/id/",
    "pdfaExtension": "http://www.aiim.org/pdfa/ns/extension/",
    "pdfaSchema": "http://www.aiim.org/pdfa/ns/schema#",
    "pdfaProperty": "http://www.aiim.org/pdfa/ns/property#",
    "fx": "urn:factur-x:pdfa:CrossIndustryDocument:invoice:1p0#",
}
# Schemas a PDF/A reader knows without an extension schema description.
PREDEFINED = {
    NS["dc"], NS["xmp"], NS["pdf"], NS["pdfaid"], NS["pdfaExtension"],
    NS["pdfaSchema"], NS["pdfaProperty"], "http://www.aiim.org/pdfa/ns/type#",
    "http://www.aiim.org/pdfa/ns/field#", "http://ns.adobe.com/xap/1.0/mm/",
    "http://ns.adobe.com/xap/1.0/rights/", "http://ns.adobe.com/photoshop/1.0/",
    "http://ns.adobe.com/tiff/1.0/", "http://ns.adobe.com/exif/1.0/",
    "http://ns.adobe.com/xap/1.0/t/pg/", "http://ns.adobe.com/xap/1.0/bj/",
    "http://ns.adobe.com/xap/1.0/sType/ResourceRef#",
    "http://ns.adobe.com/xap/1.0/sType/ResourceEvent#",
    "http://ns.adobe.com/xap/1.0/sType/Version#", "http://ns.adobe.com/xmp/Identifier/qual/1.0/",
}
FACTURX_PROPERTIES = ("DocumentFileName", "DocumentType", "Version", "ConformanceLevel")
FACTURX_LEVELS = ("MINIMUM", "BASIC WL", "BASIC", "EN 16931", "EXTENDED")
FORBIDDEN_ACTIONS = {
    "JavaScript", "Launch", "Sound", "Movie", "ResetForm", "ImportData", "Hide",
    "SetOCGState", "Rendition", "Trans", "GoTo3DView",
}
FORBIDDEN_ANNOTS = {"3D", "Sound", "Screen", "Movie", "RichMedia"}
# PDF/A-2 and -3 allow transparency, but only the standard blend modes.
BLEND_MODES = {
    "Normal", "Compatible", "Multiply", "Screen", "Overlay", "Darken", "Lighten",
    "ColorDodge", "ColorBurn", "HardLight", "SoftLight", "Difference", "Exclusion",
    "Hue", "Saturation", "Color", "Luminosity",
}
ANNOT_INVISIBLE, ANNOT_HIDDEN, ANNOT_PRINT, ANNOT_NOVIEW, ANNOT_TOGGLENOVIEW = 1, 2, 4, 32, 256


def name(value):
    """A JSON name ("/text#2fxml") as its characters, or None."""
    if isinstance(value, str) and value.startswith("/"):
        return re.sub(r"#([0-9A-Fa-f]{2})", lambda m: chr(int(m.group(1), 16)), value[1:])
    return None


def text(value):
    """A JSON string ("u:…" or "b:hex") as text, or None."""
    if isinstance(value, str):
        if value.startswith("u:"):
            return value[2:]
        if value.startswith("b:"):
            return bytes.fromhex(value[2:]).decode("latin-1")
    return None


class Pdf:
    def __init__(self, path):
        self.path = path
        with open(path, "rb") as f:
            self.raw = f.read()
        # Decoded streams lose /Filter from their dictionaries, so the
        # dictionaries come from a second, undecoded reading.
        self.objects = self.qpdf_objects(path, "--json-stream-data=none", "--decode-level=none")
        self.decoded = self.qpdf_objects(path, "--json-stream-data=inline", "--decode-level=generalized")
        self.trailer = self.objects.get("trailer", {}).get("value", {})

    @staticmethod
    def qpdf_objects(path, *options):
        run = subprocess.run(["qpdf", "--json=2", "--json-key=qpdf", *options, path],
                             capture_output=True)
        if run.returncode not in (0, 3):
            raise ValueError(f"qpdf cannot read {path}: {run.stderr.decode(errors='replace').strip()}")
        return json.loads(run.stdout)["qpdf"][1]

    def entry(self, ref):
        return self.objects.get("obj:" + ref) if isinstance(ref, str) else None

    def resolve(self, value):
        """A reference's value (a stream's dictionary for a stream)."""
        entry = self.entry(value) if isinstance(value, str) and value.endswith(" R") else None
        if entry is None:
            return value
        if "stream" in entry:
            return entry["stream"]["dict"]
        return entry.get("value")

    def data(self, ref):
        """A stream's decoded bytes, or None."""
        entry = self.decoded.get("obj:" + ref) if isinstance(ref, str) else None
        if entry and "stream" in entry and "data" in entry["stream"]:
            return base64.b64decode(entry["stream"]["data"])
        return None

    def catalog(self):
        return self.resolve(self.trailer.get("/Root")) or {}

    def info(self):
        info = self.resolve(self.trailer.get("/Info")) or {}
        return {k[1:]: text(v) for k, v in info.items() if text(v) is not None}

    def dictionaries(self):
        """Every dictionary in the file, direct ones inside others included."""
        def walk(value):
            if isinstance(value, dict):
                yield value
                for v in value.values():
                    yield from walk(v)
            elif isinstance(value, list):
                for v in value:
                    yield from walk(v)
        for key, entry in self.objects.items():
            if key == "trailer":
                continue
            yield from walk(entry["stream"]["dict"] if "stream" in entry else entry.get("value"))


def pdf_date(value):
    """D:YYYYMMDDHHmmSS+HH'mm' as a datetime (aware when it names a zone)."""
    m = re.fullmatch(r"D:(\d{4})(\d{2})?(\d{2})?(\d{2})?(\d{2})?(\d{2})?"
                     r"(?:(Z)|([+-])(\d{2})'?(\d{2})?'?)?", value or "")
    if not m:
        return None
    y, mo, d, h, mi, s, z, sign, th, tm = m.groups()
    tz = None
    if z:
        tz = datetime.timezone.utc
    elif sign:
        off = datetime.timedelta(hours=int(th), minutes=int(tm or 0))
        tz = datetime.timezone(off if sign == "+" else -off)
    return datetime.datetime(int(y), int(mo or 1), int(d or 1), int(h or 0), int(mi or 0),
                             int(s or 0), tzinfo=tz)


def xmp_date(value):
    try:
        return datetime.datetime.fromisoformat((value or "").replace("Z", "+00:00"))
    except ValueError:
        return None


class Report:
    def __init__(self):
        self.failures = []

    def fail(self, check, message):
        self.failures.append((check, message))


def check_header(pdf, r):
    lines = pdf.raw.split(b"\n", 2)
    if not re.fullmatch(rb"%PDF-1\.[0-7]\r?", lines[0]):
        r.fail("HEADER", f"the file starts {lines[0][:12]!r}, not %PDF-1.0 to %PDF-1.7")
    second = lines[1] if len(lines) > 1 else b""
    if not (second.startswith(b"%") and sum(b >= 128 for b in second[1:5]) == 4):
        r.fail("BINARY-COMMENT", "the second line is not a comment of at least four bytes above 127")


def check_trailer(pdf, r):
    ids = pdf.trailer.get("/ID")
    if not (isinstance(ids, list) and len(ids) == 2 and all(text(i) for i in ids)):
        r.fail("TRAILER-ID", "the trailer has no /ID of two strings")
    if "/Encrypt" in pdf.trailer:
        r.fail("ENCRYPT", "the file is encrypted")


def font_embedded(pdf, font):
    subtype = name(font.get("/Subtype"))
    if subtype == "Type3":
        return True
    if subtype == "Type0":
        kids = [pdf.resolve(k) for k in pdf.resolve(font.get("/DescendantFonts")) or []]
        return bool(kids) and all(font_embedded(pdf, k) for k in kids)
    desc = pdf.resolve(font.get("/FontDescriptor")) or {}
    return any(k in desc for k in ("/FontFile", "/FontFile2", "/FontFile3"))


def check_fonts(pdf, r):
    for d in pdf.dictionaries():
        if name(d.get("/Type")) == "Font" and name(d.get("/Subtype")) != "CIDFontType0" \
                and name(d.get("/Subtype")) != "CIDFontType2" and not font_embedded(pdf, d):
            r.fail("FONT-EMBEDDED", f"font {name(d.get('/BaseFont'))} is not embedded")
    run = subprocess.run(["pdffonts", pdf.path], capture_output=True, text=True)
    for line in run.stdout.splitlines()[2:]:
        # name, type (may hold spaces), encoding, emb, sub, uni, object id
        fields = line.split()
        if len(fields) >= 7 and fields[-5] == "no":
            r.fail("PDFFONTS", f"pdffonts lists {fields[0]} as not embedded")


UNICODE_CMAPS = ((3, 1), (3, 10), (0, 3), (0, 4))


def check_font_programs(pdf, r):
    """Embedded TrueType programs against the dictionaries that use them: a
    non-symbolic simple font needs a Unicode cmap (a reader finds its glyphs
    through it), and every width the dictionary gives for a glyph the
    program holds must be the program's advance, to a unit."""
    try:
        from fontTools.ttLib import TTFont
    except ImportError:
        r.fail("FONT-PROGRAM", "python3-fonttools is not installed; font programs go unread")
        return
    for d in pdf.dictionaries():
        if name(d.get("/Type")) != "Font":
            continue
        subtype = name(d.get("/Subtype"))
        if subtype not in ("TrueType", "CIDFontType2"):
            continue
        desc = pdf.resolve(d.get("/FontDescriptor")) or {}
        data = pdf.data(desc.get("/FontFile2"))
        if data is None:
            continue  # not embedded: check_fonts says so
        label = name(d.get("/BaseFont"))
        try:
            program = TTFont(io.BytesIO(data), lazy=True)
            advances = {g: program["hmtx"][g][0] * 1000 / program["head"].unitsPerEm
                        for g in program.getGlyphOrder()}
        except Exception as e:  # noqa: BLE001 - any damage is the finding
            r.fail("FONT-PROGRAM", f"the program of {label} cannot be read: {e}")
            continue
        if subtype == "TrueType":
            check_simple_font(d, desc, program, advances, label, r)
        else:
            check_cid_font(pdf, d, program, advances, label, r)


def check_simple_font(font, desc, program, advances, label, r):
    symbolic = int(desc.get("/Flags", 0)) & 4
    tables = {(t.platformID, t.platEncID): t for t in program["cmap"].tables}
    unicode = next((tables[k] for k in UNICODE_CMAPS if k in tables), None)
    if not symbolic and unicode is None:
        r.fail("FONT-CMAP", f"{label} is non-symbolic but its program has no Unicode cmap")
        return
    if unicode is None or name(font.get("/Encoding")) != "WinAnsiEncoding":
        return
    first = int(font.get("/FirstChar", 0))
    for i, width in enumerate(font.get("/Widths") or []):
        char = bytes([first + i]).decode("cp1252", errors="ignore")
        glyph = unicode.cmap.get(ord(char)) if char else None
        if glyph and abs(advances[glyph] - float(width)) > 1:
            r.fail("FONT-WIDTHS", f"{label} gives {char!r} a width of {width}, "
                                  f"its program {advances[glyph]:.0f}")


def check_cid_font(pdf, font, program, advances, label, r):
    order = program.getGlyphOrder()
    gid_map = font.get("/CIDToGIDMap")
    table = pdf.data(gid_map) if isinstance(gid_map, str) and gid_map.endswith(" R") else None

    def glyph(cid):
        gid = cid if table is None else int.from_bytes(table[2 * cid:2 * cid + 2], "big")
        return order[gid] if gid < len(order) else None
    w, i = font.get("/W") or [], 0
    while i + 1 < len(w):
        if isinstance(w[i + 1], list):
            pairs = [(int(w[i]) + k, v) for k, v in enumerate(w[i + 1])]
            i += 2
        else:
            pairs = [(c, w[i + 2]) for c in range(int(w[i]), int(w[i + 1]) + 1)]
            i += 3
        for cid, width in pairs:
            g = glyph(cid)
            if g and abs(advances[g] - float(width)) > 1:
                r.fail("FONT-WIDTHS", f"{label} gives CID {cid} a width of {width}, "
                                      f"its program {advances[g]:.0f}")


def check_icc(data, where, r):
    if data is None or len(data) < 128:
        r.fail("ICC-PROFILE", f"{where} has no ICC profile data")
        return
    if int.from_bytes(data[0:4], "big") != len(data) or data[36:40] != b"acsp":
        r.fail("ICC-PROFILE", f"{where} is not an ICC profile (size or signature wrong)")
    if data[16:20] != b"RGB ":
        r.fail("ICC-PROFILE", f"{where} is for colour space {data[16:20]!r}, not RGB")
    if data[12:16] not in (b"mntr", b"prtr"):
        r.fail("ICC-PROFILE", f"{where} is a {data[12:16]!r} profile, not a monitor or printer one")
    if data[8] > 4:
        r.fail("ICC-PROFILE", f"{where} is ICC version {data[8]}, newer than PDF 1.7 knows")


def check_output_intent(pdf, r):
    intents = [pdf.resolve(i) for i in pdf.resolve(pdf.catalog().get("/OutputIntents")) or []]
    pdfa = [i for i in intents if name(i.get("/S")) == "GTS_PDFA1"]
    if not pdfa:
        r.fail("OUTPUT-INTENT", "the catalog has no /OutputIntents entry with /S /GTS_PDFA1")
        return
    profiles = {i.get("/DestOutputProfile") for i in pdfa}
    if len(profiles) > 1:
        r.fail("OUTPUT-INTENT", "the output intents name different profiles")
    ref = pdfa[0].get("/DestOutputProfile")
    profile = pdf.resolve(ref)
    if not isinstance(profile, dict):
        r.fail("OUTPUT-INTENT", "the PDF/A output intent has no /DestOutputProfile stream")
        return
    if profile.get("/N") != 3:
        r.fail("ICC-PROFILE", f"the output profile's /N is {profile.get('/N')}, not 3")
    check_icc(pdf.data(ref), "the output profile", r)


def element_text(root, path):
    """Text of the first element or attribute at rdf:Description/PATH."""
    prefix, local = path.split(":")
    tag = "{%s}%s" % (NS[prefix], local)
    for desc in root.iter("{%s}Description" % NS["rdf"]):
        if tag in desc.attrib:
            return desc.attrib[tag]
        el = desc.find(tag)
        if el is not None:
            li = el.find(".//{%s}li" % NS["rdf"])
            return (li if li is not None else el).text or ""
    return None


def check_xmp(packet, info, facturx, r):
    """The XMP packet's PDF/A identification, its agreement with the info
    dictionary (`info` maps Title, CreationDate… to text) and, for Factur-X,
    the fx properties and their extension schema."""
    head = re.search(rb"<\?xpacket begin=[^>]*\?>", packet)
    if not head:
        r.fail("XMP-PACKET", "the metadata has no <?xpacket begin…?> header")
    elif re.search(rb"\b(bytes|encoding)=", head.group(0)):
        r.fail("XMP-PACKET", "the xpacket header carries a bytes or encoding attribute")
    if not re.search(rb"<\?xpacket end=['\"][rw]['\"]\?>\s*$", packet):
        r.fail("XMP-PACKET", "the metadata does not end with <?xpacket end…?>")
    try:
        root = ET.fromstring(packet)
    except ET.ParseError as e:
        r.fail("XMP-PARSE", f"the XMP is not well-formed XML: {e}")
        return
    part, conf = element_text(root, "pdfaid:part"), element_text(root, "pdfaid:conformance")
    if part != "3":
        r.fail("XMP-PDFAID", f"pdfaid:part is {part!r}, not 3")
    if conf != "B":
        r.fail("XMP-PDFAID", f"pdfaid:conformance is {conf!r}, not B")
    pairs = [("Title", "dc:title", None), ("Author", "dc:creator", None),
             ("Subject", "dc:description", None), ("Producer", "pdf:Producer", None),
             ("Keywords", "pdf:Keywords", None), ("Creator", "xmp:CreatorTool", None),
             ("CreationDate", "xmp:CreateDate", True), ("ModDate", "xmp:ModifyDate", True)]
    for key, prop, is_date in pairs:
        want, got = info.get(key), element_text(root, prop)
        if want is None:
            continue  # only what the info dictionary says must agree
        if is_date:
            same = want is not None and pdf_date(want) is not None and \
                pdf_date(want) == xmp_date(got)
        else:
            same = want == got
        if not same:
            r.fail("XMP-INFO", f"{prop} is {got!r} but the info dictionary's {key} is {want!r}")
    check_xmp_extensions(root, r)
    if facturx:
        check_facturx_xmp(root, r)


def described_schemas(root):
    """namespace URI → set of property names the extension schemas describe."""
    schemas = {}
    for li in root.iter("{%s}li" % NS["rdf"]):
        uri = li.find(".//{%s}namespaceURI" % NS["pdfaSchema"])
        if uri is None:
            continue
        props = {p.text for p in li.iter("{%s}name" % NS["pdfaProperty"])}
        schemas.setdefault(uri.text, set()).update(props)
    return schemas


def check_xmp_extensions(root, r):
    schemas = described_schemas(root)
    for desc in root.iter("{%s}Description" % NS["rdf"]):
        names = list(desc.attrib) + [child.tag for child in desc]
        for tag in names:
            m = re.match(r"\{(.*)\}(.*)", tag)
            if not m or m.group(1) in (NS["rdf"], "http://www.w3.org/XML/1998/namespace"):
                continue
            uri, prop = m.groups()
            if uri not in PREDEFINED and prop not in schemas.get(uri, set()):
                r.fail("XMP-EXTENSION", f"property {prop} of {uri} has no extension schema description")


def check_facturx_xmp(root, r):
    want = {"DocumentType": ("INVOICE",), "DocumentFileName": ("factur-x.xml",),
            "Version": ("1.0",), "ConformanceLevel": FACTURX_LEVELS}
    for prop, allowed in want.items():
        got = element_text(root, "fx:" + prop)
        if got not in allowed:
            r.fail("FX-XMP", f"fx:{prop} is {got!r}, not one of {', '.join(allowed)}")
    schema = None
    for li in root.iter("{%s}li" % NS["rdf"]):
        uri = li.find("{%s}namespaceURI" % NS["pdfaSchema"])
        if uri is not None and uri.text == NS["fx"]:
            schema = li
    if schema is None:
        r.fail("FX-SCHEMA", "no pdfaExtension schema describes the fx namespace")
        return
    prefix = schema.find("{%s}prefix" % NS["pdfaSchema"])
    if prefix is None or prefix.text != "fx":
        r.fail("FX-SCHEMA", "the fx schema description's prefix is not fx")
    described = {}
    for p in schema.iter("{%s}li" % NS["rdf"]):
        n = p.find("{%s}name" % NS["pdfaProperty"])
        if n is not None:
            described[n.text] = {c.tag.split("}")[1]: c.text for c in p}
    for prop in FACTURX_PROPERTIES:
        d = described.get(prop)
        if d is None:
            r.fail("FX-SCHEMA", f"the fx schema description lacks property {prop}")
        elif d.get("valueType") != "Text" or d.get("category") != "external" \
                or not d.get("description"):
            r.fail("FX-SCHEMA", f"property {prop} is not described as external Text with a description")


def check_metadata(pdf, facturx, r):
    ref = pdf.catalog().get("/Metadata")
    meta = pdf.resolve(ref)
    if not isinstance(meta, dict) or pdf.data(ref) is None:
        r.fail("METADATA", "the catalog has no /Metadata stream")
        return
    if name(meta.get("/Type")) != "Metadata" or name(meta.get("/Subtype")) != "XML":
        r.fail("METADATA", "the metadata stream is not /Type /Metadata /Subtype /XML")
    if "/Filter" in meta:
        r.fail("METADATA", "the metadata stream is compressed")
    check_xmp(pdf.data(ref), pdf.info(), facturx, r)


def check_actions(pdf, r):
    catalog = pdf.catalog()
    names = pdf.resolve(catalog.get("/Names")) or {}
    if "/JavaScript" in names:
        r.fail("ACTION", "the catalog's name dictionary holds JavaScript")
    acro = pdf.resolve(catalog.get("/AcroForm")) or {}
    if "/XFA" in acro or acro.get("/NeedAppearances") is True:
        r.fail("ACTION", "the form carries XFA or asks for appearances to be made")
    for d in pdf.dictionaries():
        kind = name(d.get("/S"))
        if kind in FORBIDDEN_ACTIONS:
            r.fail("ACTION", f"the file holds a {kind} action")
        if "/AA" in d:
            r.fail("ACTION", "the file holds additional actions (/AA)")
        if name(d.get("/Type")) == "Annot" or "/Subtype" in d and "/Rect" in d:
            check_annotation(pdf, d, r)
        if name(d.get("/Type")) == "ExtGState":
            check_graphics_state(d, r)
        if name(d.get("/Subtype")) == "Image":
            check_image(d, r)
        if name(d.get("/Subtype")) == "PS" or "/PS" in d and name(d.get("/Subtype")) == "Form":
            r.fail("XOBJECT", "the file holds a PostScript XObject")
        if any(name(f) in ("LZWDecode", "LZW") for f in
               (d.get("/Filter") if isinstance(d.get("/Filter"), list) else [d.get("/Filter")])):
            r.fail("LZW", "a stream is LZW-compressed")


def check_annotation(pdf, annot, r):
    subtype = name(annot.get("/Subtype"))
    if subtype is None or subtype == "Popup" or name(annot.get("/Type")) not in (None, "Annot"):
        return
    if subtype in FORBIDDEN_ANNOTS:
        r.fail("ANNOT", f"the file holds a {subtype} annotation")
    flags = annot.get("/F", 0) if isinstance(annot.get("/F"), int) else 0
    if not flags & ANNOT_PRINT:
        r.fail("ANNOT-FLAGS", f"a {subtype} annotation lacks the print flag")
    if flags & (ANNOT_INVISIBLE | ANNOT_HIDDEN | ANNOT_NOVIEW | ANNOT_TOGGLENOVIEW):
        r.fail("ANNOT-FLAGS", f"a {subtype} annotation is hidden or invisible")
    ap = pdf.resolve(annot.get("/AP"))
    if isinstance(ap, dict) and set(ap) != {"/N"}:
        r.fail("ANNOT", f"a {subtype} annotation's appearance has more than /N")
    if subtype == "Link":
        action = pdf.resolve(annot.get("/A"))
        if isinstance(action, dict) and name(action.get("/S")) != "URI":
            r.fail("LINK-ACTION", f"a link runs a {name(action.get('/S'))} action, not URI")
    elif ap is None and subtype != "Widget":
        rect = pdf.resolve(annot.get("/Rect")) or [0, 0, 0, 0]
        if len(rect) == 4 and rect[0] != rect[2] and rect[1] != rect[3]:
            r.fail("ANNOT", f"a {subtype} annotation has no appearance stream")


def check_graphics_state(gs, r):
    modes = gs.get("/BM") if isinstance(gs.get("/BM"), list) else [gs.get("/BM")]
    for mode in modes:
        if mode is not None and name(mode) not in BLEND_MODES:
            r.fail("TRANSPARENCY", f"blend mode {name(mode)} is not a standard one")
    if "/TR" in gs or name(gs.get("/TR2")) not in (None, "Default"):
        r.fail("TRANSPARENCY", "a graphics state sets a transfer function")
    if "/HTO" in gs:
        r.fail("TRANSPARENCY", "a graphics state sets a halftone origin")
    smask = gs.get("/SMask")
    if smask is not None and name(smask) not in (None, "None") and not isinstance(smask, (dict, str)):
        r.fail("TRANSPARENCY", "a graphics state's soft mask is neither /None nor a mask dictionary")


def check_image(image, r):
    for key in ("/Alternates", "/OPI"):
        if key in image:
            r.fail("IMAGE", f"an image carries {key}")
    if image.get("/Interpolate") is True:
        r.fail("IMAGE", "an image asks for interpolation")
    space = image.get("/ColorSpace")
    spaces = [space] + (space if isinstance(space, list) else [])
    if "/DeviceCMYK" in spaces:
        r.fail("COLOUR-SPACE", "an image is in DeviceCMYK, which the sRGB output intent does not cover")


def check_content_lzw(pdf, r):
    for key, entry in pdf.objects.items():
        if key != "trailer" and "stream" in entry:
            d = entry["stream"]["dict"]
            data = pdf.data(key[4:])
            if data is not None and "/Type" not in d and "/Subtype" not in d:
                if re.search(rb"\bBI\b.*?/F\s*(/LZW|\[\s*/LZW)", data, re.S):
                    r.fail("LZW", "an inline image is LZW-compressed")


def check_embedded_files(pdf, r):
    """PDF/A-3 allows any embedded file, but only as an associated file."""
    associated = set()
    for d in pdf.dictionaries():
        for ref in pdf.resolve(d.get("/AF")) or []:
            associated.add(ref)
    for key, entry in pdf.objects.items():
        value = entry.get("value")
        if isinstance(value, dict) and "/EF" in value and key[4:] not in associated:
            r.fail("EMBEDDED-FILE", f"embedded file {text(value.get('/UF'))!r} is not an associated file (/AF)")
        if isinstance(value, dict) and "/EF" in value and "/AFRelationship" not in value:
            r.fail("EMBEDDED-FILE", f"embedded file {text(value.get('/UF'))!r} has no /AFRelationship")


def name_tree(pdf, node):
    node = pdf.resolve(node) or {}
    pairs = pdf.resolve(node.get("/Names")) or []
    found = {text(pairs[i]): pairs[i + 1] for i in range(0, len(pairs) - 1, 2)}
    for kid in pdf.resolve(node.get("/Kids")) or []:
        found.update(name_tree(pdf, kid))
    return found


def check_facturx(pdf, r):
    catalog = pdf.catalog()
    af = pdf.resolve(catalog.get("/AF")) or []
    entries = [(ref, pdf.resolve(ref)) for ref in af]
    matches = [(ref, s) for ref, s in entries if isinstance(s, dict) and text(s.get("/UF")) == "factur-x.xml"]
    if not matches:
        r.fail("FX-AF", "the catalog's /AF names no /Filespec entry for factur-x.xml")
        return
    ref, filespec = matches[0]
    names = pdf.resolve(catalog.get("/Names")) or {}
    tree = name_tree(pdf, names.get("/EmbeddedFiles")) if "/EmbeddedFiles" in names else {}
    if tree.get("factur-x.xml") != ref:
        r.fail("FX-NAMES", "the /EmbeddedFiles name tree does not map factur-x.xml to the /AF /Filespec entry")
    if name(filespec.get("/Type")) != "Filespec" or text(filespec.get("/F")) != "factur-x.xml":
        r.fail("FX-FILESPEC", "the /AF entry is not /Type /Filespec with /F and /UF factur-x.xml")
    if name(filespec.get("/AFRelationship")) not in ("Alternative", "Data"):
        r.fail("FX-FILESPEC", f"/AFRelationship is {name(filespec.get('/AFRelationship'))}, not Alternative")
    ef = pdf.resolve(filespec.get("/EF")) or {}
    stream_ref = ef.get("/F")
    stream = pdf.resolve(stream_ref)
    data = pdf.data(stream_ref) if isinstance(stream_ref, str) else None
    if not isinstance(stream, dict) or data is None:
        r.fail("FX-STREAM", "the /Filespec entry has no embedded file stream under /EF /F")
        return
    if name(stream.get("/Subtype")) != "text/xml":
        r.fail("FX-STREAM", f"the embedded file's /Subtype is {name(stream.get('/Subtype'))}, not text/xml")
    params = pdf.resolve(stream.get("/Params")) or {}
    if pdf_date(text(params.get("/ModDate"))) is None:
        r.fail("FX-STREAM", "the embedded file has no /Params /ModDate date")
    try:
        ET.fromstring(data)
    except ET.ParseError as e:
        r.fail("FX-STREAM", f"the embedded factur-x.xml is not well-formed XML: {e}")
    check_detached(pdf.path, data, r)
    meta = pdf.catalog().get("/Metadata")
    relationship = name(filespec.get("/AFRelationship"))
    packet = pdf.data(meta) if isinstance(meta, str) else None
    if packet:
        try:
            level = element_text(ET.fromstring(packet), "fx:ConformanceLevel")
        except ET.ParseError:
            level = None
        want = "Data" if level in ("MINIMUM", "BASIC WL") else "Alternative"
        if level and relationship != want:
            r.fail("FX-FILESPEC", f"conformance level {level} calls for /AFRelationship /{want}, not /{relationship}")


def check_detached(path, data, r):
    import tempfile, os
    with tempfile.TemporaryDirectory() as tmp:
        out = os.path.join(tmp, "out.xml")
        run = subprocess.run(["pdfdetach", "-savefile", "factur-x.xml", "-o", out, path],
                             capture_output=True, text=True)
        if run.returncode != 0 or not os.path.exists(out):
            r.fail("FX-DETACH", f"pdfdetach cannot save factur-x.xml: {run.stderr.strip()}")
            return
        with open(out, "rb") as f:
            if f.read() != data:
                r.fail("FX-DETACH", "pdfdetach saves other bytes than the embedded stream holds")


def check_file(path, facturx=False):
    """Every failed check of the PDF at `path` as (CHECK-ID, message) pairs."""
    r = Report()
    pdf = Pdf(path)
    check_header(pdf, r)
    check_trailer(pdf, r)
    check_fonts(pdf, r)
    check_font_programs(pdf, r)
    check_output_intent(pdf, r)
    check_metadata(pdf, facturx, r)
    check_actions(pdf, r)
    check_content_lzw(pdf, r)
    check_embedded_files(pdf, r)
    if facturx:
        check_facturx(pdf, r)
    return r.failures


def check_packet(packet, info, facturx=False):
    r = Report()
    check_xmp(packet, info, facturx, r)
    return r.failures


def main(argv):
    args = argv[1:]
    facturx = "--facturx" in args
    args = [a for a in args if a != "--facturx"]
    try:
        if args[:1] == ["--xmp"] and len(args) in (2, 4):
            info = {}
            if len(args) == 4 and args[2] == "--info":
                with open(args[3], encoding="utf-8") as f:
                    info = json.load(f)
            with open(args[1], "rb") as f:
                failures = check_packet(f.read(), info, facturx)
        elif len(args) == 1:
            failures = check_file(args[0], facturx)
        else:
            print(__doc__.split("\n\n")[1], file=sys.stderr)
            return 2
    except (OSError, ValueError) as e:
        print(f"pdfa_check: {e}", file=sys.stderr)
        return 2
    for check, message in failures:
        print(f"{check}: {message}")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
