"""What the fixture generators share."""

import shutil
import subprocess
import tempfile


def soffice(src, fmt, outdir):
    """Converts `src` to format `fmt` in `outdir` with a headless LibreOffice of its own profile."""
    profile = tempfile.mkdtemp(prefix="lo-zip-")
    try:
        subprocess.run(["soffice", f"-env:UserInstallation=file://{profile}", "--headless",
                        "--convert-to", fmt, "--outdir", outdir, src],
                       check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, timeout=180)
    finally:
        shutil.rmtree(profile, ignore_errors=True)
