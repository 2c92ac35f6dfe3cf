// Lists every annotation of the file as mutool reads it: page, subtype, F (0 when
// missing), C, Contents, NM, AS and the names of the normal appearance's states.
var doc = new PDFDocument(scriptArgs[0]);
var n = doc.countPages();
function none(o) { return o === null || o === undefined || o.isNull(); }
function text(o) { return none(o) ? "" : o.toString(); }
for (var i = 0; i < n; ++i) {
  var annots = doc.findPage(i).get("Annots");
  for (var j = 0; j < annots.length; ++j) {
    var o = annots.get(j);
    var states = [];
    var ap = o.get("AP");
    if (!none(ap) && ap.isDictionary()) {
      var nn = ap.get("N");
      if (nn.isDictionary() && !nn.isStream())
        nn.forEach(function (k, v) { states.push(k); });
    }
    var f = o.get("F");
    print(i + "|" + o.get("Subtype") + "|" + (none(f) ? 0 : f) + "|" + text(o.get("C")) + "|" + text(o.get("Contents")) +
          "|" + text(o.get("NM")) + "|" + text(o.get("AS")) + "|" + states.sort().join(","));
  }
}
