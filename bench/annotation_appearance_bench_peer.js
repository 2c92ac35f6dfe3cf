// The peer of annotation_appearance_bench under mutool run: mupdf makes the appearance of
// every annotation of the file with update(), page by page, nothing saved; the same call
// PyMuPDF's Annot.update() makes (whose Debian build loses its SWIG types after a few
// annotations). Prints the count. Usage: mutool run annotation_appearance_bench_peer.js FILE
var doc = new PDFDocument(scriptArgs[0]);
var n = 0;
for (var p = 0; p < doc.countPages(); ++p) {
  var page = doc.loadPage(p);
  var annots = page.getAnnotations();
  for (var i = 0; i < annots.length; ++i) {
    annots[i].update();
    ++n;
  }
}
print("appearances " + n);
