// mutool run pdfannotation_stamp.js make OUT: one page of stamps made by mupdf, one per
// stamp name mupdf knows and a custom one ("Company Logo").
// mutool run pdfannotation_stamp.js list IN: per annotation of the first page its type,
// icon name and Rotate, and for names beginning with SB its colour.
if (scriptArgs[0] == "make") {
  var doc = new PDFDocument();
  doc.insertPage(-1, doc.addPage([0, 0, 612, 792], 0, null, ""));
  var page = doc.loadPage(0);
  var names = ["Approved", "AsIs", "Confidential", "Departmental", "Draft", "Experimental", "Expired",
               "Final", "ForComment", "ForPublicRelease", "NotApproved", "NotForPublicRelease", "Sold",
               "TopSecret", "Company Logo"];
  for (var i = 0; i < names.length; ++i) {
    var a = page.createAnnotation("Stamp");
    a.setRect([20 + 200 * (i % 3), 20 + 50 * Math.floor(i / 3), 200 + 200 * (i % 3), 60 + 50 * Math.floor(i / 3)]);
    a.setIcon(names[i]);
    a.update();
  }
  doc.save(scriptArgs[1]);
} else {
  var doc = new PDFDocument(scriptArgs[1]);
  var annots = doc.loadPage(0).getAnnotations();
  for (var i = 0; i < annots.length; ++i) {
    var a = annots[i];
    var line = a.getType() + " " + a.getIcon() + " " + a.getObject().get("Rotate");
    if (a.getIcon().indexOf("SB") == 0)
      line += " " + a.getColor().map(function (c) { return c.toFixed(5); }).join(",");
    print(line);
  }
}
