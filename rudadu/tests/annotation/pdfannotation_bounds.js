// Prints per page the rotation and the bounds mupdf gives each annotation on the turned
// page (device space, y down): "rotate w h | x0 y0 x1 y1 | ...".
var doc = new PDFDocument(scriptArgs[0]);
for (var i = 0; i < doc.countPages(); ++i) {
    var page = doc.loadPage(i);
    var box = page.bound();
    var out = [String(doc.findPage(i).get("Rotate")) + " " + (box[2] - box[0]) + " " + (box[3] - box[1])];
    var annots = page.getAnnotations();
    for (var k = 0; k < annots.length; ++k)
        out.push(annots[k].bound().join(" "));
    print(out.join(" | "));
}
