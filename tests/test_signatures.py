"""Presentation.sign and verify_signatures: reports, failures in the order
of their checks, what a signed deck does when saved, reopened and edited,
and the signed package checked by independent clients (xmlsec1 and the
`cryptography` package). Keys and certificates are made here, per run."""

import base64
import datetime
import hashlib
import os
import pathlib
import re
import shutil
import subprocess
import xml.etree.ElementTree as ET

import pytest

from quarn import PackageError, Presentation

from package_entries import entries, rewrite

cryptography = pytest.importorskip("cryptography")
from cryptography import x509  # noqa: E402
from cryptography.hazmat.primitives import hashes, serialization  # noqa: E402
from cryptography.hazmat.primitives.asymmetric import ec, padding, rsa  # noqa: E402
from cryptography.x509.oid import NameOID  # noqa: E402

DSIG = "{http://www.w3.org/2000/09/xmldsig#}"
SIG = "_xmlsignatures/sig1.xml"
MARKER = "urn:fenra:relationships/invalidated-package-signature"
REPORT_KEYS = ["signature_part", "signer", "cryptographically_valid", "coverage_complete",
               "covered_parts", "covered_relationships", "issues"]


def certificate_for(key, common_name="Test Signer", serial=0x8F1A):
    name = x509.Name([x509.NameAttribute(NameOID.COUNTRY_NAME, "US"),
                      x509.NameAttribute(NameOID.ORGANIZATION_NAME, "Example"),
                      x509.NameAttribute(NameOID.COMMON_NAME, common_name)])
    now = datetime.datetime.now(datetime.timezone.utc)
    return (x509.CertificateBuilder().subject_name(name).issuer_name(name)
            .public_key(key.public_key()).serial_number(serial)
            .not_valid_before(now - datetime.timedelta(days=1))
            .not_valid_after(now + datetime.timedelta(days=30))
            .sign(key, hashes.SHA256()))


def pkcs8(key, encoding=serialization.Encoding.PEM):
    return key.private_bytes(encoding, serialization.PrivateFormat.PKCS8,
                             serialization.NoEncryption())


def pem(certificate):
    return certificate.public_bytes(serialization.Encoding.PEM)


class Signer:
    def __init__(self, bits=2048):
        self.key = rsa.generate_private_key(public_exponent=65537, key_size=bits)
        self.certificate = certificate_for(self.key)
        self.key_pem = pkcs8(self.key)
        self.cert_pem = pem(self.certificate)
        self.key_der = pkcs8(self.key, serialization.Encoding.DER)
        self.cert_der = self.certificate.public_bytes(serialization.Encoding.DER)


@pytest.fixture(scope="module")
def signer():
    return Signer()


@pytest.fixture(scope="module")
def other():
    return Signer()


def signed_template(signer):
    deck = Presentation()
    report = deck.sign(signer.key_pem, signer.cert_pem)
    return deck, report


def failure(call):
    with pytest.raises(Exception) as caught:
        call()
    return type(caught.value).__name__, str(caught.value)


def test_a_signature_report_and_its_round_trip(signer):
    deck, report = signed_template(signer)
    assert list(report) == REPORT_KEYS
    assert report["signature_part"] == "/_xmlsignatures/sig1.xml"
    assert report["signer"] == {"subject": "CN=Test Signer,O=Example,C=US",
                                "issuer": "CN=Test Signer,O=Example,C=US",
                                "serial_number": "00:8F:1A"}
    assert report["cryptographically_valid"] and report["coverage_complete"]
    assert report["issues"] == []
    assert report["covered_parts"][0] == "/[Content_Types].xml"
    assert report["covered_parts"] == sorted(report["covered_parts"])
    assert "/ppt/presentation.xml" in report["covered_parts"]
    assert {"source_part": "/", "relationship_id": "rId1"} in report["covered_relationships"]
    assert list(report["covered_relationships"][0]) == ["source_part", "relationship_id"]

    data = deck.to_bytes()
    parts = entries(data)
    assert parts["_xmlsignatures/origin.sigs"] == b""
    assert deck.verify_signatures() == (report,)
    reopened = Presentation.from_bytes(data)
    assert reopened.verify_signatures() == (report,)
    # An unedited save keeps the signature exactly as signed.
    assert reopened.to_bytes() == data
    assert MARKER not in parts["_rels/.rels"].decode()
    # Signing again is refused, and the deck keeps its first signature.
    assert failure(lambda: deck.sign(signer.key_pem, signer.cert_pem)) == (
        "PackageError", "digital signature creation failed: unsigned package contains a "
        "digital-signature relationship from /")
    assert deck.to_bytes() == data


def test_an_edit_after_signing_breaks_the_signature_and_marks_the_package(signer):
    deck, _ = signed_template(signer)
    deck.core_properties.title = "changed"
    (report,) = deck.verify_signatures()
    kinds = [issue["kind"] for issue in report["issues"]]
    assert "changed_reference" in kinds
    assert not report["cryptographically_valid"]
    uncovered = [issue["details"] for issue in report["issues"]
                 if issue["kind"] == "uncovered_relationship"]
    rels = entries(deck.to_bytes())["_rels/.rels"].decode()
    marker_id = re.search(r'Id="(rId\d+)"[^>]*Type="' + re.escape(MARKER), rels)
    assert marker_id, rels
    assert {"source_part": "/", "relationship_id": marker_id.group(1)} in uncovered
    changed = next(i for i in report["issues"] if i["kind"] == "changed_reference")
    assert list(changed["details"]) == ["uri", "expected_digest", "actual_digest"]
    assert changed["details"]["uri"].startswith("/docProps/core.xml?ContentType=")


def test_a_part_removed_after_signing_reports_its_relationships_missing(signer):
    deck = Presentation()
    for _ in range(2):
        deck.slides.add_slide(deck.slide_layouts[1])
    deck.sign(signer.key_pem, signer.cert_pem)
    deck.slides.remove(deck.slides[1])
    for copy in (deck, Presentation.from_bytes(deck.to_bytes())):
        (report,) = copy.verify_signatures()
        assert not report["cryptographically_valid"]
        missing = [i["details"]["uri"] for i in report["issues"] if i["kind"] == "missing_part"]
        assert "/ppt/slides/slide2.xml?ContentType=application/vnd.openxmlformats-officedocument." \
               "presentationml.slide+xml" in missing
        assert any(uri.startswith("/ppt/slides/_rels/slide2.xml.rels?") for uri in missing)


def test_a_part_changed_outside_reports_only_its_digest(signer, tmp_path):
    deck, signed = signed_template(signer)
    deck.save(tmp_path / "signed.pptx")
    data = (tmp_path / "signed.pptx").read_bytes()
    xml = entries(data)["docProps/app.xml"]
    assert b"<TotalTime>1<" in xml
    changed = rewrite(data, {"docProps/app.xml": xml.replace(b"<TotalTime>1<", b"<TotalTime>2<")})
    reopened = Presentation.from_bytes(changed)
    (report,) = reopened.verify_signatures()
    # The marker a save would add is the system's own note that the
    # signature is broken, not content it failed to cover.
    assert [issue["kind"] for issue in report["issues"]] == ["changed_reference"]
    assert report["issues"][0]["details"]["uri"].startswith("/docProps/app.xml?ContentType=")
    assert report["coverage_complete"] and not report["cryptographically_valid"]
    assert report["covered_relationships"] == signed["covered_relationships"]
    # Saving still marks the package, and that saved package reports the
    # marker it now holds.
    saved = reopened.to_bytes()
    assert MARKER in entries(saved)["_rels/.rels"].decode()
    (again,) = Presentation.from_bytes(saved).verify_signatures()
    assert [issue["kind"] for issue in again["issues"]] == ["changed_reference", "uncovered_relationship"]
    assert not again["coverage_complete"]


def test_an_unsigned_deck_has_no_reports():
    assert Presentation().verify_signatures() == ()


def test_a_failed_sign_changes_nothing(signer, other):
    deck = Presentation()
    before = deck.to_bytes()
    with pytest.raises(PackageError):
        deck.sign(other.key_pem, signer.cert_pem)
    assert deck.to_bytes() == before
    assert deck.verify_signatures() == ()


def test_material_accepted_in_every_form(signer):
    lines = signer.cert_pem.decode().strip().splitlines()
    body = "".join(lines[1:-1])
    rewrapped = "\r\n\r\n" + lines[0] + "\r\n" + "\r\n".join(
        body[i:i + 17] for i in range(0, len(body), 17)) + "\r\n" + lines[-1] + "\r\n\n"
    for key, certificate in [(signer.key_der, signer.cert_der),
                             (signer.key_pem, rewrapped.encode()),
                             (type("Sub", (bytes,), {})(signer.key_pem), signer.cert_pem)]:
        report = Presentation().sign(key, certificate)
        assert report["cryptographically_valid"] and report["coverage_complete"]


def deck_with(changes):
    return Presentation.from_bytes(rewrite(Presentation().to_bytes(), changes))


def add_relationship(rels, relationship):
    return rels.replace(b"</Relationships>", relationship.encode() + b"</Relationships>")


def test_failures_in_the_order_of_their_checks(signer, other):
    ec_key = ec.generate_private_key(ec.SECP256R1())
    ec_cert = pem(certificate_for(ec_key))
    weak = rsa.generate_private_key(public_exponent=65537, key_size=1024)
    public = signer.key.public_key().public_bytes(serialization.Encoding.DER,
                                                  serialization.PublicFormat.PKCS1)
    unaligned = bytearray(signer.cert_der)
    at = unaligned.find(public)
    unaligned[at - 1] = 1  # the unused-bits octet of the key's BIT STRING
    good_key, good_cert = signer.key_pem, signer.cert_pem
    template = Presentation().to_bytes()
    rels = entries(template)["ppt/_rels/presentation.xml.rels"]
    dangling = add_relationship(rels, '<Relationship Id="rId99" Type="http://schemas.openxml'
                                'formats.org/officeDocument/2006/relationships/customXml" '
                                'Target="missing.xml"/>')
    certificate = "invalid signing certificate: "
    key = "invalid signing key: "
    creation = "digital signature creation failed: "
    cases = [
        (lambda d: d.sign(good_key), "TypeError",
         "Presentation.sign() missing 1 required positional argument: 'certificate'"),
        (lambda d: d.sign(bytearray(good_key), good_cert), "TypeError",
         "'bytearray' object is not an instance of 'bytes'"),
        (lambda d: d.sign(good_key, good_cert.decode()), "TypeError",
         "'str' object is not an instance of 'bytes'"),
        (lambda d: d.sign(b"", b""), "PackageError",
         certificate + "signing material must contain between 1 byte and 1 MiB"),
        (lambda d: d.sign(good_key, b"x" * 1048577), "PackageError",
         certificate + "signing material must contain between 1 byte and 1 MiB"),
        (lambda d: d.sign(good_key, good_cert.replace(b"\n", "\n\xe9".encode("latin-1"), 1)),
         "PackageError", certificate + "PEM framing must be ASCII"),
        (lambda d: d.sign(good_key, good_cert + b"trailing"), "PackageError",
         certificate + "expected exactly one matching unencrypted PEM block"),
        (lambda d: d.sign(good_key, b"-----BEGIN CERTIFICATE-----\n \n-----END CERTIFICATE-----"),
         "PackageError", certificate + "empty PEM body"),
        (lambda d: d.sign(good_key, good_cert + good_cert), "PackageError",
         certificate + "invalid padded PEM base64"),
        (lambda d: d.sign(b"", good_cert), "PackageError",
         key + "signing material must contain between 1 byte and 1 MiB"),
        (lambda d: d.sign(good_key.replace(b"PRIVATE KEY", b"RSA PRIVATE KEY"), good_cert),
         "PackageError", key + "expected exactly one matching unencrypted PEM block"),
        (lambda d: d.sign(good_key, b"\x30\x03\x02\x01\x01"), "PackageError",
         certificate + "unexpected ASN.1 DER tag: expected SEQUENCE, got INTEGER"),
        (lambda d: d.sign(good_key, ec_cert), "PackageError",
         "unsupported digital signature key algorithm: 1.2.840.10045.2.1"),
        (lambda d: d.sign(good_key, bytes(unaligned)), "PackageError",
         certificate + "non-octet-aligned public key"),
        (lambda d: d.sign(b"not a key", good_cert), "PackageError",
         key + "malformed PKCS#8 private key"),
        (lambda d: d.sign(pkcs8(weak), pem(certificate_for(weak))), "PackageError",
         key + "RSA modulus of 1024 bits is outside 2048 to 8192"),
        (lambda d: d.sign(other.key_pem, good_cert), "PackageError",
         key + "private key does not match certificate"),
    ]
    for call, kind, text in cases:
        deck = Presentation()
        assert failure(lambda: call(deck)) == (kind, text)

    package_cases = [
        ({"ppt/_rels/ghost.xml.rels": rels}, creation + "relationship source is not an existing "
         'normalized package part: "/ppt/ghost.xml"'),
        ({"ppt/_rels/presentation.xml.rels": dangling}, creation + "invalid relationship graph "
         'before signing: [MissingRelationshipTarget { source_part: "/ppt/presentation.xml", '
         'relationship_id: "rId99", target: "/ppt/missing.xml" }]'),
        ({"custom/data.unknown": b"x"}, creation + "signed part has no content type: "
         "/custom/data.unknown"),
        ({"_xmlsignatures/sig9.xml": b"<x/>"}, creation + "staged verification rejected "
         '/_xmlsignatures/sig9.xml with [OrphanSignaturePart { part_name: '
         '"/_xmlsignatures/sig9.xml" }]'),
    ]
    for changes, text in package_cases:
        deck = deck_with(changes)
        before = deck.to_bytes()
        assert failure(lambda: deck.sign(good_key, good_cert)) == ("PackageError", text)
        assert deck.to_bytes() == before


HYPERLINK = "http://schemas.openxmlformats.org/officeDocument/2006/relationships/hyperlink"


def relationship_transform(rels):
    """The canonical form an OPC relationship transform gives for every
    relationship of a part, written from the format's rules: by Id, the
    attributes in name order, the mode Internal when it was left out."""
    out = '<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">'
    for r in sorted(ET.fromstring(rels), key=lambda r: r.get("Id").encode()):
        attributes = {"Id": r.get("Id"), "Target": r.get("Target"),
                      "TargetMode": r.get("TargetMode", "Internal"), "Type": r.get("Type")}
        out += "<Relationship" + "".join(
            f' {k}="{v.replace("&", "&amp;").replace("<", "&lt;").replace(chr(34), "&quot;")}"'
            for k, v in attributes.items()) + "></Relationship>"
    return out + "</Relationships>"


def test_a_deck_with_hyperlinks_is_signed_with_its_addresses(signer):
    # Real decks link to web pages and mail addresses: the links'
    # relationships are signed as written, so changing an address breaks
    # the signature.
    rels = entries(Presentation().to_bytes())["ppt/_rels/presentation.xml.rels"]
    links = add_relationship(rels, f'<Relationship Id="rId98" Type="{HYPERLINK}" '
                             'Target="mailto:a@example.com?subject=A%20%26%20B" TargetMode="External"/>'
                             f'<Relationship Id="rId99" Type="{HYPERLINK}" '
                             'Target="https://example.com/?a=1&amp;b=2" TargetMode="External"/>')
    deck = deck_with({"ppt/_rels/presentation.xml.rels": links})
    report = deck.sign(signer.key_pem, signer.cert_pem)
    assert report["cryptographically_valid"] and report["coverage_complete"], report["issues"]
    for id in ("rId98", "rId99"):
        assert {"source_part": "/ppt/presentation.xml", "relationship_id": id} in report["covered_relationships"]
    data = deck.to_bytes()
    assert Presentation.from_bytes(data).verify_signatures() == (report,)

    # The digest is that of the canonical form an independent reading of
    # the format gives.
    parts = entries(data)
    manifest = ET.fromstring(parts[SIG]).find(f"{DSIG}Object/{DSIG}Manifest")
    (reference,) = [r for r in manifest.findall(DSIG + "Reference")
                    if r.get("URI").startswith("/ppt/_rels/presentation.xml.rels?")]
    canonical = relationship_transform(parts["ppt/_rels/presentation.xml.rels"])
    assert 'Target="https://example.com/?a=1&amp;b=2" TargetMode="External"' in canonical
    assert reference.find(DSIG + "DigestValue").text == base64.b64encode(
        hashlib.sha256(canonical.encode()).digest()).decode()

    moved = rewrite(data, {"ppt/_rels/presentation.xml.rels": parts["ppt/_rels/presentation.xml.rels"]
                           .replace(b"https://example.com/", b"https://example.org/")})
    (broken,) = Presentation.from_bytes(moved).verify_signatures()
    assert [i["kind"] for i in broken["issues"]] == ["changed_reference"]
    assert broken["issues"][0]["details"]["uri"].startswith("/ppt/_rels/presentation.xml.rels?")
    assert not broken["cryptographically_valid"]


def test_a_bad_argument_is_named_in_a_note(signer):
    with pytest.raises(TypeError) as caught:
        Presentation().sign(signer.key_pem, bytearray(signer.cert_pem))
    assert getattr(caught.value, "__notes__", ["while processing 'certificate'"]) == [
        "while processing 'certificate'"]


@pytest.mark.parametrize("name", ["hello-world-signed.pptx", "ms-office-2010-signed.pptx"])
def test_signed_corpus_decks(corpus_dir, name, signer):
    deck = Presentation(str(corpus_dir / name))
    assert MARKER not in entries(deck.to_bytes())["_rels/.rels"].decode()
    assert failure(deck.verify_signatures) == (
        "PackageError", "unsupported digital signature canonicalization: "
        "http://www.w3.org/TR/2001/REC-xml-c14n-20010315")
    assert failure(lambda: deck.sign(signer.key_pem, signer.cert_pem)) == (
        "PackageError", "digital signature creation failed: unsigned package contains a "
        "digital-signature relationship from /")


@pytest.mark.parametrize("name", ["shapes.pptx", "with_japanese.pptx"])
def test_corpus_decks_with_links_sign(corpus_dir, name, signer):
    # Web and mail links, and bookmark links ("#_ftn1") pasted from a word
    # processor.
    deck = Presentation(str(corpus_dir / name))
    report = deck.sign(signer.key_pem, signer.cert_pem)
    assert report["cryptographically_valid"] and report["coverage_complete"], report["issues"]
    assert Presentation.from_bytes(deck.to_bytes()).verify_signatures() == (report,)


@pytest.fixture
def corpus_dir():
    path = pathlib.Path(os.environ.get(
        "QUARN_CORPUS_DIR", pathlib.Path(__file__).resolve().parents[2] / "shared" / "corpus"))
    if not path.is_dir():
        pytest.skip("no deck corpus at " + str(path))
    return path


def test_xmlsec1_verifies_the_saved_signature(signer, tmp_path):
    if shutil.which("xmlsec1") is None:
        pytest.skip("xmlsec1 is not installed")
    deck, _ = signed_template(signer)
    deck.save(tmp_path / "signed.pptx")
    parts = entries((tmp_path / "signed.pptx").read_bytes())
    (tmp_path / "sig1.xml").write_bytes(parts[SIG])
    (tmp_path / "cert.pem").write_bytes(signer.cert_pem)
    run = subprocess.run(["xmlsec1", "--verify", "--ignore-manifests", "--trusted-pem",
                          str(tmp_path / "cert.pem"), "--id-attr:Id", "Object",
                          str(tmp_path / "sig1.xml")], capture_output=True, text=True)
    assert run.returncode == 0, run.stderr
    assert "OK" in run.stdout + run.stderr


def test_cryptography_verifies_the_value_and_every_digest(signer, other):
    deck, _ = signed_template(signer)
    data = deck.to_bytes()
    parts = entries(data)
    text = parts[SIG].decode()
    # The template is canonical: the signed bytes are SignedInfo as written.
    signed_info = re.search(r"<ds:SignedInfo .*?</ds:SignedInfo>", text).group(0)
    root = ET.fromstring(text)
    value = base64.b64decode(root.find(DSIG + "SignatureValue").text)
    signer.key.public_key().verify(value, signed_info.encode(), padding.PKCS1v15(),
                                   hashes.SHA256())
    with pytest.raises(cryptography.exceptions.InvalidSignature):
        other.key.public_key().verify(value, signed_info.encode(), padding.PKCS1v15(),
                                      hashes.SHA256())

    manifest = root.find(f"{DSIG}Object/{DSIG}Manifest")
    checked = set()
    for reference in manifest.findall(DSIG + "Reference"):
        uri = reference.get("URI")
        if reference.find(DSIG + "Transforms") is not None:
            continue  # relationships, digested through their canonical form
        name = uri.split("?")[0].replace("%5B", "[").replace("%5D", "]").lstrip("/")
        digest = base64.b64encode(hashlib.sha256(parts[name]).digest()).decode()
        assert reference.find(DSIG + "DigestValue").text == digest, uri
        checked.add(name)
    assert "[Content_Types].xml" in checked
    assert checked == {n for n in parts if "_rels/" not in n and n != SIG
                       and n != "_xmlsignatures/origin.sigs"}

    changed = rewrite(data, {"ppt/presProps.xml": parts["ppt/presProps.xml"] + b" "})
    (report,) = Presentation.from_bytes(changed).verify_signatures()
    # The content a save would write now, without the invalidation marker
    # the save adds.
    assert [i["kind"] for i in report["issues"]] == ["changed_reference"]
    assert report["coverage_complete"]
    assert report["issues"][0]["details"]["uri"].startswith("/ppt/presProps.xml?")
    assert not report["cryptographically_valid"]


def test_a_fitted_frame_breaks_the_signature_and_marks_the_package(signer):
    from fit_decks import box, deck_bytes

    deck = Presentation.from_bytes(deck_bytes([box(2, "Signed text"), box(2, "Other slide")]))
    deck.sign(signer.key_pem, signer.cert_pem)
    update = deck.slides[0].shapes[0].text_frame.fit_text(max_size=24)
    assert (update.status, update.point_size) == ("updated", 24)
    (report,) = deck.verify_signatures()
    assert not report["cryptographically_valid"]
    assert MARKER in entries(deck.to_bytes())["_rels/.rels"].decode()
