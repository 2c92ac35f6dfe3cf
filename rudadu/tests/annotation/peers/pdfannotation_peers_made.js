// Writes a two-page file (the second turned 90 degrees) of annotations made by mupdf:
// note, free text, square, circle, stamp, caret and redaction on the first page with
// contents, colours and flags, a highlight, an ink and a line on the second.
var doc = new PDFDocument();
for (var r = 0; r < 2; ++r)
  doc.insertPage(-1, doc.addPage([0, 0, 400, 500], r * 90, null, ""));
var page = doc.loadPage(0);
var kinds = ["Text", "FreeText", "Square", "Circle", "Stamp", "Caret", "Redact"];
for (var i = 0; i < kinds.length; ++i) {
  var a = page.createAnnotation(kinds[i]);
  a.setRect([20 + 50 * i, 20, 60 + 50 * i, 60]);
  a.setContents("Made " + kinds[i]);
  if (kinds[i] != "FreeText" && kinds[i] != "Stamp") a.setColor([i / 10, 0.5, 1]);
  // Notes always carry NoZoom and NoRotate (their class forces them on).
  a.setFlags(kinds[i] == "Text" ? 28 : 4 + (i % 2) * 16);
  a.update();
}
var p2 = doc.loadPage(1);
var h = p2.createAnnotation("Highlight");
h.setColor([1, 1, 0]);
h.setQuadPoints([[50, 100, 150, 100, 50, 80, 150, 80]]);
h.update();
var ink = p2.createAnnotation("Ink");
ink.setInkList([[[10, 10], [50, 60], [90, 10]]]);
ink.setColor([0]);
ink.update();
var line = p2.createAnnotation("Line");
line.setLine([100, 200], [300, 250]);
line.setColor([0, 0, 0, 1]);
line.update();
doc.save(scriptArgs[0]);
