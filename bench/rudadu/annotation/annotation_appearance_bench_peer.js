// The peer of annotation_appearance_bench and stamp_appearance_bench under mutool run: mupdf
// makes the appearance of every annotation of the file with update(), page by page, as
// PyMuPDF's Annot.update() does: the annotation is marked changed first (here by setting its
// contents again), since mupdf's update() makes nothing for an unchanged annotation without
// an appearance. Each page is let go when done, as PyMuPDF's reference counting does; left
// to the script's collector, the open pages pile up and every update slows with their count.
// PyMuPDF's Debian build loses its SWIG types after a few annotations, hence mutool run.
// Prints the count made; nothing is saved unless OUT is given (to check the appearances).
// Usage: mutool run annotation_appearance_bench_peer.js FILE [OUT]
var doc = new PDFDocument(scriptArgs[0]);
var n = 0;
for (var p = 0; p < doc.countPages(); ++p) {
  var page = doc.loadPage(p);
  var annots = page.getAnnotations();
  for (var i = 0; i < annots.length; ++i) {
    annots[i].setContents(annots[i].getContents());
    if (annots[i].update())
      ++n;
  }
  annots = page = null;
  gc();
}
print("appearances " + n);
if (scriptArgs.length > 1)
  doc.save(scriptArgs[1]);
