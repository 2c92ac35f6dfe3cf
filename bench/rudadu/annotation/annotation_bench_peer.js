// The peer of the annotation benchmark under `mutool run`: reads every annotation of the
// file (type, Rect, flags, colour, visibility, the normal appearance chosen by AS) and
// prints the same sums as annotationread, so both can be checked equal.
var types = ["Text", "Link", "FreeText", "Line", "Square", "Circle", "Polygon", "PolyLine", "Highlight",
             "Underline", "Squiggly", "StrikeOut", "Stamp", "Caret", "Ink", "Popup", "FileAttachment", "Sound",
             "Movie", "Widget", "Screen", "PrinterMark", "TrapNet", "Watermark", "3D", "Redact"];
var typeOf = {};
for (var t = 0; t < types.length; ++t)
  typeOf[types[t]] = t + 1;
function none(o) { return o === null || o === undefined || o.isNull(); }
function is(o, kind) { return !none(o) && o[kind](); }
function isForm(o) { return is(o, "isStream") && is(o.get("BBox"), "isArray"); }

var doc = new PDFDocument(scriptArgs[0]);
var pages = doc.countPages();
var count = 0, typeSum = 0, flagSum = 0, rectSum = 0, colourCount = 0, colourSum = 0, screen = 0, printed = 0,
    normal = 0;
for (var i = 0; i < pages; ++i) {
  var annots = doc.findPage(i).get("Annots");
  if (!is(annots, "isArray"))
    continue;
  for (var j = 0; j < annots.length; ++j) {
    var o = annots.get(j);
    if (!is(o, "isDictionary") || !is(o.get("Subtype"), "isName"))
      continue;
    ++count;
    var type = typeOf[o.get("Subtype").valueOf()] || 0;
    typeSum += type;
    var r = o.get("Rect");
    var x1 = r.get(0).valueOf(), y1 = r.get(1).valueOf(), x2 = r.get(2).valueOf(), y2 = r.get(3).valueOf();
    rectSum += Math.min(x1, x2) + Math.min(y1, y2) + Math.max(x1, x2) + Math.max(y1, y2);
    var fo = o.get("F");
    var f = is(fo, "isNumber") ? fo.valueOf() : 0;
    flagSum += f;
    var c = o.get("C");
    if (is(c, "isArray")) {
      colourCount += c.length;
      for (var k = 0; k < c.length; ++k)
        colourSum += c.get(k).valueOf();
    }
    var hidden = ((f & 1) && type == 0) || (f & 2);
    if (!hidden && !((f & 32) && !(f & 256)))
      ++screen;
    if (!hidden && (f & 4))
      ++printed;
    var ap = o.get("AP");
    if (is(ap, "isDictionary")) {
      var n = ap.get("N");
      if (isForm(n)) {
        ++normal;
      } else if (is(n, "isDictionary")) {
        var as = o.get("AS");
        if (is(as, "isName") && isForm(n.get(as.valueOf())))
          ++normal;
      }
    }
  }
}
print(count + " annotations, types " + typeSum + ", flags " + flagSum + ", rect " + Math.round(rectSum) +
      ", colour " + colourCount + "/" + Math.round(colourSum * 1000) + ", screen " + screen + ", printed " + printed +
      ", normal " + normal);
