#!/usr/bin/env bash
# Installs every Debian package the build and the tests need. Idempotent: when all
# packages are present it only asks dpkg and returns.
set -euo pipefail

packages=(
  # toolchain
  cmake g++ ninja-build ccache pkg-config clang libclang-rt-14-dev mold
  # libraries
  libspdlog-dev libfmt-dev zlib1g-dev libssl-dev libxml2-dev liblcms2-dev
  # signature appearance descriptions in JSON
  rapidjson-dev
  # default colour profiles
  icc-profiles-free
  # tests and benchmarks
  libgtest-dev libgmock-dev libbenchmark-dev
  # the Java binding: a JDK for the jar and the JNI headers, JUnit 5 and its console launcher
  default-jdk-headless junit5
  # test oracles
  python3 perl perl-modules-5.36 libc-bin tzdata qpdf libxml2-utils jq openssl curl
  poppler-utils mupdf-tools raptor2-utils python3-rdflib python3-cryptography libimage-exiftool-perl exempi
  ghostscript
  liblcms2-utils libgs-common libtiff-tools python3-numpy
  libopenjp2-tools
  python3-fonttools poppler-data fonts-urw-base35
  # Type 1 fonts: t1utils for bytes, FontForge for printer font metrics (pf2afm comes with ghostscript)
  t1utils fontforge-nox
  jbig2dec libjbig2dec0-dev
  # CFF fonts: cfftot1 and ots-sanitize as peers, CID-keyed collections as input
  lcdf-typetools opentype-sanitizer fonts-noto-cjk
  # pages of the JBIG2 encoder tests: text set in Liberation fonts and thresholded, dithered photographs
  imagemagick fonts-liberation2
  # PDF image objects: img2pdf embeds real JPEG and PNG files as the image fixtures;
  # pikepdf reads the structure trees of imported images
  img2pdf python3-pikepdf
  # renderer text: CID-keyed TrueType fixtures
  fonts-ipafont-gothic
  # annotations and the typed schema: PyMuPDF lists annotations and outlines; real LaTeX manuals
  # (outlines, links, named destinations) as walker input
  python3-fitz texlive-latex-base-doc
  # text extraction peers: BibTeX's manuals (btxdoc.pdf, btxhak.pdf) come with texlive-base
  texlive-base
  # libtiff's fax codec, the peer of the CCITT benchmark (bench/ only)
  libtiff-dev
  # DCT filters: the library and its cjpeg/djpeg as oracles
  libjpeg62-turbo-dev libjpeg-turbo-progs
  # fax, JPEG and TIFF fixtures: Pillow's modified Huffman coder, ImageMagick's CMYK JPEGs
  python3-pil
  # the renderer's palette tests: the desktop themes' images as photographs
  desktop-base
  # ASN.1 and CMS peers of the signature library: dumpasn1, asn1crypto (python3-cryptography above)
  dumpasn1 python3-asn1crypto
  # PKCS#11 provider: p11-kit's Cryptoki header; SoftHSM 2, OpenSC's pkcs11-tool and pkcs11-spy,
  # GnuTLS's p11tool and PyKCS11 as peers
  gnutls-bin libp11-kit-dev opensc opensc-pkcs11 p11-kit python3-pykcs11 softhsm2
  # GIF peers: giflib's gifbuild and giftext, gifsicle, netpbm's giftopnm
  giflib-tools gifsicle netpbm
  # image codecs: libpng and libheif, their peers pngcheck and heif-convert, giflib (bench/ only)
  libpng-dev libheif-dev libheif-examples pngcheck libgif-dev
  # scan conversion: FreeType's smooth rasterizer as the peer, pgfmanual.pdf's paths as input (bench/ only)
  libfreetype-dev texlive-pictures-doc
  # TrueType and OpenType: fontTools' ttx and the OpenType Sanitizer as peers, real fonts as input
  fonttools opentype-sanitizer fonts-dejavu-core fonts-dejavu-extra fonts-noto-core fonts-noto-cjk
  # TrueType subsets: hb-subset as a second peer of pyftsubset
  libharfbuzz-bin
  # installed fonts: fontconfig's fc-scan as the peer of the font records; Lato as a sans
  # face beside the serif faces in the substitution tests
  fontconfig fonts-lato
  # font programs: afdko's tx dumps CFF and Type 1; OpenSymbol as an installed symbol font
  afdko fonts-opensymbol
  # content writing: reportlab's canvas as the peer of the content generator (bench/ only)
  python3-reportlab
  # widget appearances: pdftk fills reportlab's forms as the fixtures of the qpdf comparison
  pdftk-java
  # forms: pypdf reads the stored fields beside qpdf and pdftk
  python3-pypdf
  # text runs: pdfminer's character advances beside mutool's and poppler's boxes
  python3-pdfminer
  # signature fields: pdfsig signs with keys of an NSS database made by certutil and pk12util;
  # pikepdf crafts the field trees
  libnss3-tools python3-pikepdf
  # signing through the C API: hyperfine times the signer against pdfsig (bench/ only)
  hyperfine
  # the renderer's pages: pgfmanual.pdf's vector pages as corpus (tests skip without it); tiffinfo
  # (libtiff-tools above) reads its TIFF outputs
  texlive-pictures-doc
  # PDF/A conversion of the slowest TeX Live manuals: PSTricks' and glossaries-extra's
  # documentation beside pgf's (bench/ only)
  texlive-pstricks-doc texlive-latex-extra-doc
  # TeX math glyph names: Latin Modern's math extension font (lmex10.pfb) embedded in test
  # documents
  lmodern
  # blend modes: pixman's PDF blend operators as the peer (bench/ only)
  libpixman-1-dev
  # recognition plug-ins: a Tesseract engine built in the tests over libtesseract, with
  # tesseract's tsv output and its English data as the peer
  libtesseract-dev tesseract-ocr tesseract-ocr-eng
  # MRC pages: tifffile reads the mask, layers and pictures of the compressor's output;
  # Tesseract (above) reads the text of the pages put together again and of the optimizer's MRC scans
  python3-tifffile
  # scanned pages: zbar's zbarimg reads the barcodes that qrencode and zint draw
  qrencode zbar-tools zint
  # the API reference of the public headers (cmake --build build --target docs)
  doxygen
  # the sample tool's manual page: groff formats it with warnings on
  groff-base
)

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q '^install ok installed'; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi

echo "install-deps: installing ${missing[*]}"
SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update -qq
$SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
