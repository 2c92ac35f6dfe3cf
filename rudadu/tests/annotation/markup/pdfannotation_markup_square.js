// Writes a one-page file with a red square annotation whose appearance mupdf makes.
var doc = new PDFDocument();
doc.insertPage(-1, doc.addPage([0, 0, 200, 200], 0, null, ""));
var page = doc.loadPage(0);
var square = page.createAnnotation("Square");
square.setRect([40, 40, 160, 160]);
square.setColor([1, 0, 0]);
square.setBorder(6);
square.update();
doc.save(scriptArgs[0]);
