"""Signing a deck: make an RSA key and a self-signed certificate with the
`cryptography` package, sign a presentation, print the signature report,
save the deck, open it again and verify its signature.

    python examples/sign_demo.py [output.pptx]

The certificate only names the signer: verification checks that the deck
is unchanged since it was signed and who the certificate says signed it,
not whether anyone vouches for that certificate."""

import datetime
import pprint
import sys

from cryptography import x509
from cryptography.hazmat.primitives import hashes, serialization
from cryptography.hazmat.primitives.asymmetric import rsa
from cryptography.x509.oid import NameOID

from quarn import Presentation


def make_signer():
    key = rsa.generate_private_key(public_exponent=65537, key_size=2048)
    name = x509.Name([x509.NameAttribute(NameOID.COUNTRY_NAME, "US"),
                      x509.NameAttribute(NameOID.ORGANIZATION_NAME, "Example Corp"),
                      x509.NameAttribute(NameOID.COMMON_NAME, "Deck Signer")])
    now = datetime.datetime.now(datetime.timezone.utc)
    certificate = (x509.CertificateBuilder().subject_name(name).issuer_name(name)
                   .public_key(key.public_key()).serial_number(x509.random_serial_number())
                   .not_valid_before(now).not_valid_after(now + datetime.timedelta(days=365))
                   .sign(key, hashes.SHA256()))
    key_pem = key.private_bytes(serialization.Encoding.PEM, serialization.PrivateFormat.PKCS8,
                                serialization.NoEncryption())
    return key_pem, certificate.public_bytes(serialization.Encoding.PEM)


def main():
    target = sys.argv[1] if len(sys.argv) > 1 else "signed.pptx"
    key_pem, cert_pem = make_signer()

    deck = Presentation()
    deck.core_properties.title = "Quarterly figures"
    report = deck.sign(key_pem, cert_pem)
    print("signed:")
    # The covered lists name every part and relationship: show a few.
    shown = dict(report)
    for key in ("covered_parts", "covered_relationships"):
        shown[key] = report[key][:3] + [f"... {len(report[key])} in all"]
    pprint.pprint(shown, sort_dicts=False)

    deck.save(target)
    reopened = Presentation(target)
    (check,) = reopened.verify_signatures()
    print(f"\n{target}: signed by {check['signer']['subject']}, "
          f"valid={check['cryptographically_valid']}, complete={check['coverage_complete']}")

    # Any edit after signing breaks the signature, and verifying says so.
    reopened.core_properties.title = "Edited after signing"
    (after,) = reopened.verify_signatures()
    print("after an edit:", [issue["kind"] for issue in after["issues"]])


if __name__ == "__main__":
    main()
