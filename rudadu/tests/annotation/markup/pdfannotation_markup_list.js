// Lists the markup entries of every annotation as mutool reads them: page, subtype,
// author (T), pop-up object number, Contents, IRT object number and RT. A group member
// (RT Group) shares T and Popup (when it has none) with its IRT annotation.
var doc = new PDFDocument(scriptArgs[0]);
var n = doc.countPages();
function none(o) { return o === null || o === undefined || o.isNull(); }
function text(o) { return none(o) ? "" : o.asString(); }
function number(o) { return none(o) ? "" : (o.isIndirect() ? "" + o.asIndirect() : "direct"); }
for (var i = 0; i < n; ++i) {
  var annots = doc.findPage(i).get("Annots");
  if (none(annots)) continue;
  for (var j = 0; j < annots.length; ++j) {
    var o = annots.get(j);
    var irt = o.get("IRT");
    var rt = o.get("RT");
    var group = !none(rt) && rt.isName() && rt.asName() == "Group" && !none(irt) && irt.isDictionary();
    var source = group ? irt : o;
    var popup = o.get("Popup");
    if (none(popup)) popup = source.get("Popup");
    var irtText = none(irt) ? "" : (irt.isString() ? "(" + irt.asString() + ")" : number(irt));
    print(i + "|" + o.get("Subtype").asName() + "|" + text(source.get("T")) + "|" + number(popup) + "|" +
          text(o.get("Contents")) + "|" + irtText + "|" + (group ? "Group" : ""));
  }
}
