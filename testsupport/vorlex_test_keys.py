"""Private keys for the test peers and fixture scripts, made once per build tree.

Every test runs in a process of its own and most peers make their keys when they start: an
RSA key of 2,048 bits takes a third of a second, a dozen of them per test several seconds.
The keys are kept by label in a folder ($VORLEX_TEST_KEYS, else test-keys in the working
folder, which is the build tree when a test starts the script), each written to a temporary
file and linked into place (the first one stays), so that tests running side by side share
them safely. Only keys are kept: certificates, dates and addresses stay the script's own
per run.

    sys.path.insert(0, <the source root>/testsupport); import vorlex_test_keys
    key = vorlex_test_keys.rsa("ocsp-ca")             # a cryptography private key
    pem = vorlex_test_keys.rsa_pem("tsa-root")        # its PKCS#8 PEM bytes
    key = vorlex_test_keys.ec("cert-leaf", "P-256")
"""
import fcntl
import os
import subprocess
import tempfile


def _folder():
    folder = os.environ.get("VORLEX_TEST_KEYS") or os.path.join(os.getcwd(), "test-keys")
    os.makedirs(folder, exist_ok=True)
    return folder


def _cached(name, options):
    """The PEM of the key of the name, made by openssl genpkey with the options when new."""
    path = os.path.join(_folder(), name + ".pem")
    try:
        with open(path, "rb") as f:
            return f.read()
    except OSError:
        pass
    # The first process to need the key makes it while the others wait for it.
    with open(path + ".lock", "a") as lock:
        fcntl.flock(lock, fcntl.LOCK_EX)
        if not os.path.exists(path):
            pem = subprocess.run(["openssl", "genpkey"] + options, check=True, stdout=subprocess.PIPE,
                                 stderr=subprocess.DEVNULL).stdout
            fd, temporary = tempfile.mkstemp(dir=os.path.dirname(path), prefix=".tmp-")
            with os.fdopen(fd, "wb") as f:
                f.write(pem)
            # The first key put in place stays (a folder without locks: another process may
            # still have been quicker).
            try:
                os.link(temporary, path)
            except FileExistsError:
                pass
            finally:
                os.unlink(temporary)
    with open(path, "rb") as f:
        return f.read()


def _load(pem):
    from cryptography.hazmat.primitives import serialization
    return serialization.load_pem_private_key(pem, password=None)


def rsa_pem(label, bits=2048):
    """The PKCS#8 PEM of the RSA key of the label (public exponent 65537)."""
    return _cached("rsa%d-%s" % (bits, label), ["-algorithm", "RSA", "-pkeyopt", "rsa_keygen_bits:%d" % bits])


def rsa(label, bits=2048):
    """The RSA key of the label as a private key of python3-cryptography."""
    return _load(rsa_pem(label, bits))


def ec_pem(label, curve="P-256"):
    """The PKCS#8 PEM of the EC key of the label on the named curve (openssl's name)."""
    return _cached("ec-%s-%s" % (curve, label), ["-algorithm", "EC", "-pkeyopt", "ec_paramgen_curve:" + curve])


def ec(label, curve="P-256"):
    return _load(ec_pem(label, curve))


def write_rsa(path, label, bits=2048):
    """Writes the RSA key of the label to the path (for scripts that hand keys to openssl)."""
    with open(path, "wb") as f:
        f.write(rsa_pem(label, bits))


def rsa_file(path, label, bits=2048):
    """Writes the RSA key of the label to the path and returns the path (for openssl -key)."""
    write_rsa(path, label, bits)
    return path
