// The appearance frame of widgets and the appearances of text and choice fields. Every
// widget appearance is one form over the widget's box (turned by "MK" "R"), clipped to it,
// with the "MK" background and border, in the font, size and colour of "DA"; buttons draw
// into the same frame (pdfannotation_buttonappearance.cpp). Format scripts are never run:
// only an "AFNumber_Format" call on the first line is recognised and carried out.
#include <rudadu/annotation/pdfannotationtypes.h>
#include <rudadu/annotation/pdfapgenerator.h>
#include <rudadu/annotation/pdfwidget.h>
#include <rudadu/document/pdfaction.h>
#include <rudadu/document/pdfdoc.h>
#include <rudadu/font/pdffont.h>
#include <rudadu/syntax/pdffile.h>

#include "annotation/pdfannotation_frame.h"
#include "annotation/pdfannotation_widgetlog.h"

#include <duzuru/core/ruvcrtl.h>
#include <duzuru/core/ruvlog.h>
#include <duzuru/core/ruvstream.h>
#include <duzuru/core/ruvtextstream.h>

#include <algorithm>
#include <cmath>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace PDF {

namespace {

// Bits of the annotation's flags. Either one makes CheckAppearancePreconditions clear the
// appearance instead of having it drawn.
constexpr int c_nFlagHidden = 2;
constexpr int c_nFlagNoView = 32;
// The content is gathered in memory in pages of this size, then compressed in one go.
constexpr int c_nStreamPageSize = 8192;
// A list box's rows: the height per point of font size, the first baseline's distance
// below the top, and the selection colour.
constexpr double c_dListLineHeight = 1.156;
// At 12 points a row is 13.872 high and the first baseline lies 11.388 below the top of the rows,
// which itself is 1 below the top of the box.
constexpr double c_dListFirstBaseline = 0.949;
constexpr double c_aListSelection[3] = {153.0 / 255.0, 193.0 / 255.0, 218.0 / 255.0};
// Stands in when "DA" gives no usable size. A list needs a definite one, because the row height is
// derived from it.
constexpr double c_dDefaultListFontSize = 12;

// A font size of 0 asks for automatic sizing. The name Helv has to be found in the form's
// resources, which ResolveDefaultAppearance sees to.
char const c_szDefaultDA[] = "/Helv 0 Tf 0 g";

CObjectPtr Real(double d)
{
    return CObjectPtr(new CRealObject(d));
}

bool IsNonEmptyString(PDF::CObject* pObject)
{
    return pObject && pObject->IsString() && pObject->GetStringValue().GetLength() > 0;
}

// The entry of a dictionary, null for anything else.
CObjectPtr EntryOf(PDF::CObject* pObject, char const* szKey)
{
    if (!pObject || !pObject->IsDictionary())
        return CObjectPtr();
    return pObject->GetEntry(szKey);
}

// A dictionary under the key, made and written when absent or of another kind.
CObjectPtr EnsureDictionary(PDF::CObject* pParent, char const* szKey)
{
    CObjectPtr pEntry = pParent->GetEntry(szKey);
    if (!RUV::IsObjectAddress(pEntry.get()) || !pEntry->IsDictionary()) {
        pEntry = CObjectPtr(new CDictionaryObject());
        pParent->AddEntry(szKey, pEntry);
    }
    return pEntry;
}

// The first line of the script of a JavaScript action; none when there is no script.
std::optional<RUV::CBasicString<unsigned short>> FirstScriptLine(CObjectPtr const& pAction)
{
    RUV::CObjectPtr<RUV::CTextInputStream> const pReader = CActionJavaScript(pAction).GetJavaScript();
    unsigned short const* const pLine = RUV::IsObjectAddress(pReader.get()) ? pReader->ReadLine() : nullptr;
    if (!pLine)
        return std::nullopt;
    // Returned as a string of its own, so the result does not depend on the reader, which is
    // released on return.
    return RUV::CBasicString<unsigned short>(pLine);
}

// The bytes of a string object, empty for anything else.
CString StringOf(CObjectPtr const& pObject)
{
    if (!RUV::IsObjectAddress(pObject.get()) || !pObject->IsString())
        return CString();
    return pObject->GetStringValue();
}

} // namespace

// --- The frame --------------------------------------------------------------------------

bool CWidgetAnnotation::CreateAppearance(int nKey, char const* szState, bool bForce)
{
    // The context carries everything the steps share. Two results are kept apart in it: the
    // outcome of a step says whether to go on and write the form, while bResult is what the caller
    // is told. A form can thus be written and still be reported as possibly faulty.
    SAppearanceContext ctx;
    ctx.nKey = nKey;
    ctx.szState = szState;
    ctx.bForce = bForce;
    if (CheckAppearancePreconditions(ctx) != eDrawFinish)
        return ctx.bResult;

    RUV::CObjectPtr<RUV::CMemoryStream> const pStream(new RUV::CMemoryStream(0, c_nStreamPageSize));
    ctx.pStream = pStream.get();
    ctx.pResources = CObjectPtr(new CDictionaryObject());
    // The generator writes the operators into the memory stream and works with ctx.pResources,
    // which FinishAppearance puts into the form. Stream and generator are locals, so the pointers
    // to them in the context are good only during this call.
    CAPGenerator generator(m_pDocument, ctx.pResources, pStream.get(), bForce);
    ctx.pGenerator = &generator;

    // The order matters: the clip confines all that follows, background and border must lie
    // beneath the field's content, and ctx.da has to be filled before the content is drawn with
    // it.
    DrawAppearanceClip(ctx);
    DrawAppearanceCharacts(ctx);
    ResolveDefaultAppearance(ctx);

    TDrawOutcome outcome = eDrawFinish;
    // Fields without a type and signature fields do not get this far; the precondition check has
    // ended them.
    switch (ctx.fieldType) {
    case eWidgetFieldButton:
        outcome = DrawButtonAppearance(ctx);
        break;
    case eWidgetFieldText:
        outcome = DrawTextFieldAppearance(ctx);
        break;
    case eWidgetFieldChoice:
        outcome = (ctx.nFieldFlags & eFieldFlagCombo) ? DrawComboBoxAppearance(ctx) : DrawListBoxAppearance(ctx);
        break;
    default:
        break;
    }
    // An abort skips FinishAppearance, so the gathered content is dropped and no form is made from
    // it.
    if (outcome != eDrawFinish)
        return ctx.bResult;
    if (!FinishAppearance(ctx))
        return false;
    return ctx.bResult;
}

// Fills the context with type, flags, value and box, and decides whether to draw at all. On
// eDrawAbort, bResult already holds the final answer.
CWidgetAnnotation::TDrawOutcome CWidgetAnnotation::CheckAppearancePreconditions(SAppearanceContext& ctx)
{
    ctx.fieldType = GetFieldType();
    if (ctx.fieldType == eWidgetFieldNone) {
        ctx.bResult = false;
        return eDrawAbort;
    }
    // Fetched before the value, which may be inherited from it.
    ctx.pForm = GetAcroForm();
    ctx.nFieldFlags = GetFieldFlags();
    ctx.pValue = GetInheritedAttr("V", ctx.pForm);

    // Nothing is to be seen for these, so clearing is the complete job and counts as success.
    if ((m_nFlags & (c_nFlagHidden | c_nFlagNoView)) != 0 || ctx.fieldType == eWidgetFieldSignature) {
        ClearAppearance(ctx.nKey, ctx.szState);
        ctx.bResult = true;
        return eDrawAbort;
    }

    bool const bRich = (ctx.nFieldFlags & eFieldFlagRichText) != 0 && IsNonEmptyString(GetFieldAttr("RV"));
    if (ctx.fieldType == eWidgetFieldText && IsNonEmptyString(ctx.pValue)) {
        // Both bits must be set for a refusal, hence the comparison with the whole mask: comb
        // alone or multiline alone is drawn. An empty value passes in any case, since there is no
        // text to lay out.
        int const nCombMultiline = eFieldFlagComb | eFieldFlagMultiline;
        if ((ctx.nFieldFlags & nCombMultiline) == nCombMultiline || bRich) {
            WIDGET_AP_LOG_ERROR("Failed to create appearance stream for text field Widget annotation, flags={:d}, obj={:d}.",
                          ctx.nFieldFlags, GetObjNumberForLog());
            ctx.bResult = false;
            return eDrawAbort;
        }
    }

    // The box of the whole appearance, turned for a quarter or three-quarter turn.
    ctx.dWidth = m_rect.right - m_rect.left;
    ctx.dHeight = m_rect.top - m_rect.bottom;
    ctx.nRotation = m_pAppearanceCharacts ? m_pAppearanceCharacts->GetRotation() : 0;
    ctx.dBoxWidth = ctx.dWidth;
    ctx.dBoxHeight = ctx.dHeight;
    // A widget of 100 by 20 turned by 90 degrees is drawn in a box of 20 by 100; the matrix set in
    // FinishAppearance turns it back.
    if (ctx.nRotation == 90 || ctx.nRotation == 270)
        std::swap(ctx.dBoxWidth, ctx.dBoxHeight);
    // Numbers no reader takes would be written for a box of no finite size.
    if (!std::isfinite(ctx.dWidth) || !std::isfinite(ctx.dHeight)) {
        WIDGET_AP_LOG_ERROR("Failed to create appearance for Widget annotation: the rectangle is not finite, obj={:d}.",
                      GetObjNumberForLog());
        ctx.bResult = false;
        return eDrawAbort;
    }
    // Checked before any drawing, because later steps use the document without asking again, such
    // as the one that fetches the default font.
    if (!m_pDocument || !m_pDocument->GetFile()) {
        WIDGET_AP_LOG_ERROR("Failed to create appearance for Widget annotation without a document, obj={:d}.",
                      GetObjNumberForLog());
        ctx.bResult = false;
        return eDrawAbort;
    }

    // From here on a false result no longer stops the drawing; it only warns the caller that the
    // appearance may differ from what the field asks for.
    ctx.bResult = true;
    if (ctx.fieldType == eWidgetFieldChoice && (ctx.nFieldFlags & eFieldFlagMultiSelect) != 0) {
        WIDGET_AP_LOG_INFO("Appearance for Widget annotation of type Ch may be faulty because MultiSelect field-flag is set.");
        ctx.bResult = false;
    }
    // Text fields are left out, because DrawTextFieldAppearance tries to carry out their
    // formatting action itself.
    if (ctx.fieldType == eWidgetFieldChoice || ctx.fieldType == eWidgetFieldButton) {
        CObjectPtr const pActions = EntryOf(GetObject(), "AA");
        if (RUV::IsObjectAddress(pActions.get()) && pActions->IsDictionary() && pActions->GetIndex("F") >= 0) {
            WIDGET_AP_LOG_INFO("Appearance for Widget annotation of type {:d} may be faulty because AA contains F "
                         "(JavaScript formatting action).",
                         static_cast<int>(ctx.fieldType));
            ctx.bResult = false;
        }
    }
    return eDrawFinish;
}

void CWidgetAnnotation::DrawAppearanceClip(SAppearanceContext& ctx)
{
    CAPGenerator& g = *ctx.pGenerator;
    // The clip takes effect only with the operator that ends the path, so the rectangle, the clip
    // and the empty painting step must stay together in this order.
    g.Rectangle(0, 0, ctx.dBoxWidth, ctx.dBoxHeight);
    g.SetClipPath();
    g.EndNoPaintPath();
}

void CWidgetAnnotation::DrawAppearanceCharacts(SAppearanceContext& ctx)
{
    if (!m_pAppearanceCharacts)
        return;
    // Radio buttons get no rectangular background or border here, even if "MK" names the colours.
    if (ctx.fieldType == eWidgetFieldButton && (ctx.nFieldFlags & eFieldFlagRadio) != 0)
        return;
    CAPGenerator& g = *ctx.pGenerator;
    CColor const* const pBackground = m_pAppearanceCharacts->GetBackgroundColor();
    CColor const* const pBorder = m_pAppearanceCharacts->GetBorderColor();
    if (pBackground) {
        // The colour space has to come before the colour, because selecting a space resets the
        // current colour to that space's initial value.
        if (CColorSpace* const pSpace = AnnotDeviceColorSpace(m_pDocument, pBackground->m_nCount))
            g.SetFillColorSpace(pSpace);
        g.SetFillColor(*pBackground);
    }
    if (pBorder) {
        if (CColorSpace* const pSpace = AnnotDeviceColorSpace(m_pDocument, pBorder->m_nCount))
            g.SetStrokeColorSpace(pSpace);
        g.SetStrokeColor(*pBorder);
    }
    if (!pBackground && !pBorder)
        return;
    // The border is drawn with the current line width on the box edge.
    g.Rectangle(0, 0, ctx.dBoxWidth, ctx.dBoxHeight);
    // One path serves both colours. A stroke is centred on its path, so its outer half falls
    // outside the clip and half the line width remains visible.
    if (pBackground && pBorder)
        g.StrokeAndFillPath();
    else if (pBackground)
        g.FillPath();
    else
        g.StrokePath();
}

void CWidgetAnnotation::ResolveDefaultAppearance(SAppearanceContext& ctx)
{
    // Searched on the widget, then its ancestors, then the form.
    PDF::CObject* const pDA = GetInheritedAttr("DA", ctx.pForm);
    if (pDA && pDA->IsString()) {
        ctx.da = pDA->GetStringValue();
        return;
    }
    CObjectPtr const pFallback(new CStringObject(CString(c_szDefaultDA)));
    ctx.da = pFallback->GetStringValue();
    if (!ctx.pForm || !ctx.pForm->IsDictionary())
        return;
    // The fallback is also written into the form, so this changes the document: later lookups find
    // the same string, and the font name in it gets a matching entry in the form's resources.
    // Without a form only ctx.da is set.
    ctx.pForm->AddEntry("DA", pFallback);
    CObjectPtr const pResources = EnsureDictionary(ctx.pForm, "DR");
    CObjectPtr const pFonts = EnsureDictionary(pResources.get(), "Font");
    // A font already registered under this name is kept.
    if (pFonts->GetIndex("Helv") < 0)
        if (CFont* const pFont = m_pDocument->GetDefaultFont())
            pFonts->AddEntry("Helv", static_cast<CObjectPtr const&>(*pFont));
}

bool CWidgetAnnotation::FinishAppearance(SAppearanceContext& ctx)
{
    // Flushes a pending clip or path and closes an open text object.
    bool const bEnded = ctx.pGenerator->EndStream();
    CFile* const pFile = m_pDocument ? m_pDocument->GetFile() : nullptr;
    if (!bEnded || !pFile) {
        WIDGET_AP_LOG_ERROR("Failed to create appearance for Widget annotation, obj={:d}.", GetObjNumberForLog());
        return false;
    }
    CObjectPtr const pForm = pFile->CreateObject(0, 0, eObjStmCategoryNone);
    if (!RUV::IsObjectAddress(pForm.get())) {
        WIDGET_AP_LOG_ERROR("Failed to create PDF object.");
        return false;
    }
    // The form is completed step by step and handed to SetAppearance only at the very end, so a
    // failure on the way leaves the held appearance as it was.
    pForm->AddEntry("Subtype", CObjectPtr(new CNameObject("Form")));
    pForm->AddEntry("FormType", CObjectPtr(new CIntegerObject(1)));
    pForm->AddEntry("Resources", ctx.pResources);
    // The box starts at the origin and has the turned sides. A viewer maps it, after applying
    // "Matrix", onto the annotation's rectangle.
    CObjectPtr const pBox(new CArrayObject());
    for (double const d : {0.0, 0.0, ctx.dBoxWidth, ctx.dBoxHeight})
        pBox->Add(Real(d));
    pForm->AddEntry("BBox", pBox);
    {
        CByteStreamPtr const pWriter = pForm->GetEncodeFilter("FlateDecode", CObjectPtr());
        if (!pWriter.IsValid()) {
            WIDGET_AP_LOG_ERROR("Failed to create 'FlateDecode' encode filter.");
            return false;
        }
        // The generator left the position at the end of what it wrote, so the stream is rewound
        // before copying.
        ctx.pStream->Seek(0);
        unsigned char buffer[c_nStreamPageSize];
        // Copied page by page until a read gives nothing. A short write counts as failure.
        for (uint64_t n; (n = ctx.pStream->Read(buffer, sizeof buffer)) > 0;)
            if (pWriter->Write(buffer, n) != n) {
                WIDGET_AP_LOG_ERROR("Failed to create appearance for Widget annotation, obj={:d}.", GetObjNumberForLog());
                return false;
            }
        // Releasing the encoder completes the compressed data.
    }
    std::optional<CTransformMatrix> matrix;
    // For 90 degrees a point (x, y) goes to (-y, x): a box of 20 by 100 then covers -100 to 0
    // across and 0 to 20 up, which is 100 by 20 again. No shift is needed, since the viewer moves
    // the result onto the rectangle. Angles other than these three get no matrix.
    switch (ctx.nRotation) {
    case 90:
        matrix = CTransformMatrix(0, 1, -1, 0, 0, 0);
        break;
    case 180:
        matrix = CTransformMatrix(-1, 0, 0, -1, 0, 0);
        break;
    case 270:
        matrix = CTransformMatrix(0, -1, 1, 0, 0, 0);
        break;
    default:
        break;
    }
    if (matrix)
        pForm->AddEntry("Matrix", static_cast<CObjectPtr>(*matrix));
    SetAppearance(ctx.nKey, ctx.szState, pForm);
    return true;
}

// --- Text fields ------------------------------------------------------------------------

CWidgetAnnotation::TDrawOutcome CWidgetAnnotation::DrawTextFieldAppearance(SAppearanceContext& ctx)
{
    CTextString text;
    if (ctx.pValue)
        text = ctx.pValue->GetStringValue();
    // An empty field still gets its form, with background and border only.
    if (text.IsEmpty())
        return eDrawFinish;

    // Masking comes before formatting and layout, so neither sees the value itself. A value stored
    // as UTF-16 with a byte order mark shows more asterisks than characters: two letters take 2 +
    // 4 = 6 bytes and give 6.
    if (ctx.nFieldFlags & eFieldFlagPassword) {
        // One asterisk per stored byte, whatever the encoding of the value.
        CString mask;
        int const nLength = text.GetLength();
        mask.Alloc(nLength);
        for (int i = 0; i < nLength; ++i)
            mask[i] = '*';
        text = mask;
    }

    // 0 keeps the colour of "DA", 1 means red and 2 means black. It changes only if the number
    // format was carried out.
    int nColorMode = 0;
    CObjectPtr const pFormat = EntryOf(EntryOf(GetObject(), "AA").get(), "F");
    if (RUV::IsObjectAddress(pFormat.get()) && pFormat->IsDictionary()) {
        CObjectPtr const pType = pFormat->GetEntry("S");
        char const* const szType =
            RUV::IsObjectAddress(pType.get()) && pType->IsName() ? pType->GetName() : nullptr;
        if (szType && std::string_view(szType) == "JavaScript") {
            // A script without a first line leaves the text as it is and does not lower the
            // result.
            std::optional<RUV::CBasicString<unsigned short>> const line = FirstScriptLine(pFormat);
            if (line) {
                RUV::CBasicString<unsigned short> formatted;
                int const nResult = JSNumberFormat(formatted, text.GetUnicode(), line->data());
                // The unformatted text is drawn when the script is not recognised or cannot be
                // applied, and the caller is told through bResult.
                if (nResult < 0) {
                    WIDGET_AP_LOG_INFO("Unable to perform JavaScript formatting action for Widget annotation.");
                    ctx.bResult = false;
                } else {
                    text = formatted.data();
                    nColorMode = nResult;
                }
            }
        }
    }

    CAPGenerator& g = *ctx.pGenerator;
    // The "Tx" mark encloses the part that a viewer replaces when the field's text changes;
    // background and border stay outside it.
    g.BeginMarkedContent("Tx", nullptr, 0);
    if (!g.DefaultAppearance(ctx.da, text.GetUnicode())) {
        ctx.bResult = false;
        return eDrawAbort;
    }
    // Set after "DA" has been applied, whose own colour would otherwise take the place of this
    // one.
    if (nColorMode == 1 || nColorMode == 2) {
        if (CColorSpace* const pSpace = AnnotDeviceColorSpace(m_pDocument, 3))
            g.SetFillColorSpace(pSpace);
        g.SetFillColor(nColorMode == 1 ? CColor::CreateRgbColor(1, 0, 0) : CColor::CreateRgbColor(0, 0, 0));
    }
    CRect box;
    box = RUV::CRect(0, 0, ctx.dBoxWidth, ctx.dBoxHeight);
    PDF::CObject* const pMaxLen = GetInheritedAttr("MaxLen", ctx.pForm);
    // Comb cells can be laid out only when "MaxLen" tells how many there are. Without it the text
    // is set like that of any other field.
    if ((ctx.nFieldFlags & eFieldFlagComb) && pMaxLen) {
        g.LayoutCombText(box, text.GetUnicode(), pMaxLen->GetIntegerValue());
    } else {
        // An absent "Q" counts as 0, which is left-aligned; 1 is centred and 2 is right-aligned.
        PDF::CObject* const pQuadding = GetInheritedAttr("Q", ctx.pForm);
        auto const eQuadding = static_cast<CAnnotation::TQuadding>(pQuadding ? pQuadding->GetIntegerValue() : 0);
        // A failed layout lowers the result but does not abort, so the marked content is still
        // closed and the form still written.
        if (!g.LayoutText(box, text.GetUnicode(), (ctx.nFieldFlags & eFieldFlagMultiline) != 0, eQuadding))
            ctx.bResult = false;
    }
    g.EndMarkedContent();
    return eDrawFinish;
}

// --- Choice fields ----------------------------------------------------------------------

CWidgetAnnotation::TDrawOutcome CWidgetAnnotation::DrawComboBoxAppearance(SAppearanceContext& ctx)
{
    CTextString display;
    CObjectPtr pValue(ctx.pValue);
    // Several values may be stored, but a combo box shows one line: the first element is taken.
    if (RUV::IsObjectAddress(pValue.get()) && pValue->IsArray())
        pValue = pValue->GetAt(0);
    if (RUV::IsObjectAddress(pValue.get()) && IsNonEmptyString(pValue.get())) {
        CString const& value = pValue->GetStringValue();
        // The value itself is shown unless an option translates it, which also covers text typed
        // in by the user. With the value "de" and the option ["de" "German"], "German" is shown.
        // Options that are plain strings need no translation and are passed over; the first
        // matching pair wins.
        display = value;
        CObjectPtr const pOptions = GetFieldAttr("Opt");
        int const nOptions = RUV::IsObjectAddress(pOptions.get()) && pOptions->IsArray() ? pOptions->GetSize() : 0;
        for (int i = 0; i < nOptions; ++i) {
            CObjectPtr const pOption = pOptions->GetAt(i);
            if (!RUV::IsObjectAddress(pOption.get()) || !pOption->IsArray() || pOption->GetSize() != 2)
                continue;
            CObjectPtr const pExport = pOption->GetAt(0);
            if (RUV::IsObjectAddress(pExport.get()) && pExport->IsString() && pExport->GetStringValue() == value) {
                display = StringOf(pOption->GetAt(1));
                break;
            }
        }
    }
    // With nothing to show, the form has background and border only. This includes a matching
    // option whose display text is empty.
    if (display.IsEmpty())
        return eDrawFinish;

    CAPGenerator& g = *ctx.pGenerator;
    g.BeginMarkedContent("Tx", nullptr, 0);
    if (!g.DefaultAppearance(ctx.da, display.GetUnicode())) {
        ctx.bResult = false;
        return eDrawAbort;
    }
    PDF::CObject* const pQuadding = GetInheritedAttr("Q", ctx.pForm);
    auto const eQuadding = static_cast<CAnnotation::TQuadding>(pQuadding ? pQuadding->GetIntegerValue() : 0);
    CRect box;
    box = RUV::CRect(0, 0, ctx.dBoxWidth, ctx.dBoxHeight);
    if (!g.LayoutText(box, display.GetUnicode(), (ctx.nFieldFlags & eFieldFlagMultiline) != 0, eQuadding))
        ctx.bResult = false;
    g.EndMarkedContent();
    return eDrawFinish;
}

CWidgetAnnotation::TDrawOutcome CWidgetAnnotation::DrawListBoxAppearance(SAppearanceContext& ctx)
{
    CObjectPtr const pOptions = GetFieldAttr("Opt");
    // Without a list of options the form is still written, with no rows in it.
    if (!RUV::IsObjectAddress(pOptions.get()) || !pOptions->IsArray()) {
        WIDGET_AP_LOG_ERROR("Failed to create appearance for list box field: missing Opt.");
        return eDrawFinish;
    }
    int const nOptions = pOptions->GetSize();

    double fs = 0;
    {
        // The size is read separately here, because the rows and selection bars are measured and
        // drawn before the generator applies "DA".
        CDAParser parser(m_pDocument, ctx.da);
        parser.Parse();
        fs = parser.GetFontSize();
    }
    // Written as a negation so that a NaN is caught along with zero and negative sizes.
    if (!(fs > 0) || !std::isfinite(fs))
        fs = c_dDefaultListFontSize;
    double const lh = fs * c_dListLineHeight;
    double const h = ctx.dBoxHeight;
    double const w = ctx.dBoxWidth;

    // The top index comes from the file: kept within the options there are.
    PDF::CObject* const pTop = GetFieldAttr("TI");
    int t = pTop && pTop->IsNumber() ? pTop->GetIntegerValue() : 0;
    // The upper bound is the count itself, not the last index: a top index at or past the end
    // leaves no rows.
    t = std::clamp(t, 0, nOptions);
    // The rows that fit, counted in floating point so that a huge box cannot overflow,
    // and never more than the options from the top index on.
    double const dFit = std::trunc((h - 1) / lh) + 1;
    // In a box 60 high at 12 points, 59 / 13.872 is about 4.25, so dFit is 5 and the clip cuts the
    // last row. With 7 options and a top index of 4 only 3 are left, and 3 rows are drawn.
    int const nAfterTop = nOptions - t;
    int n = nAfterTop;
    // The conversion to int below happens only for a number between zero and the count of options,
    // so it cannot overflow.
    if (!(dFit > 0))
        n = 0;
    else if (dFit < static_cast<double>(nAfterTop))
        n = static_cast<int>(dFit);

    // The rows' export values and display texts.
    std::vector<std::pair<CString, CTextString>> rows(static_cast<size_t>(n));
    // Row r shows option r + t. A plain string serves as both export value and display text. An
    // option of any other shape leaves an empty row that still takes up its height, so the rows
    // below keep their places.
    for (int r = 0; r < n; ++r) {
        CObjectPtr const pOption = pOptions->GetAt(r + t);
        if (!RUV::IsObjectAddress(pOption.get()))
            continue;
        if (pOption->IsString()) {
            rows[static_cast<size_t>(r)].first = pOption->GetStringValue();
            rows[static_cast<size_t>(r)].second = pOption->GetStringValue();
        } else if (pOption->IsArray() && pOption->GetSize() == 2) {
            rows[static_cast<size_t>(r)].first = StringOf(pOption->GetAt(0));
            rows[static_cast<size_t>(r)].second = StringOf(pOption->GetAt(1));
        }
    }

    // Selected rows: "I" as rows counted from the top row, or else by the value.
    // Lookups stay linear: "I", "V" and "Opt" may each hold many thousands of entries.
    std::vector<int> selected;
    // Keeps a repeated index from adding a second bar: with "I" as [1 1], row 1 is selected once.
    std::vector<bool> isSelected(static_cast<size_t>(n), false);
    bool bFromIndexes = false;
    CObjectPtr const pIndexes = GetFieldAttr("I");
    if (RUV::IsObjectAddress(pIndexes.get()) && pIndexes->IsArray()) {
        // An array without entries is accepted as well: nothing is selected then, and the value is
        // not consulted.
        bFromIndexes = true;
        int const nIndexes = pIndexes->GetSize();
        for (int i = 0; i < nIndexes; ++i) {
            CObjectPtr const pIndex = pIndexes->GetAt(i);
            int const s = RUV::IsObjectAddress(pIndex.get()) && pIndex->IsInteger() ? pIndex->GetIntegerValue() : -1;
            // One entry that is no integer or lies outside the visible rows discards the whole
            // array, and the value decides instead. With 5 rows, [1 7] drops index 1 too.
            if (s < 0 || s >= n) {
                bFromIndexes = false;
                selected.clear();
                isSelected.assign(static_cast<size_t>(n), false);
                break;
            }
            if (!isSelected[static_cast<size_t>(s)]) {
                isSelected[static_cast<size_t>(s)] = true;
                selected.push_back(s);
            }
        }
    }
    if (!bFromIndexes) {
        // Gathered in a set, so each row costs one lookup. Rows are compared by export value, and
        // rows sharing one are all selected.
        std::set<std::string> values;
        CObjectPtr const pValue(ctx.pValue);
        if (RUV::IsObjectAddress(pValue.get()) && pValue->IsArray()) {
            int const nValues = pValue->GetSize();
            for (int i = 0; i < nValues; ++i) {
                CObjectPtr const pElement = pValue->GetAt(i);
                if (RUV::IsObjectAddress(pElement.get()) && pElement->IsString())
                    values.emplace(pElement->GetStringValue().ToStringView());
            }
        } else if (RUV::IsObjectAddress(pValue.get()) && pValue->IsString()) {
            values.emplace(pValue->GetStringValue().ToStringView());
        }
        if (!values.empty())
            for (int r = 0; r < n; ++r)
                if (values.count(std::string(rows[static_cast<size_t>(r)].first.ToStringView())) > 0)
                    selected.push_back(r);
    }

    CAPGenerator& g = *ctx.pGenerator;
    g.BeginMarkedContent("Tx", nullptr, 0);
    // The bars go in before the text, which would otherwise be covered, and before "DA" sets the
    // colour of the text.
    if (!selected.empty()) {
        if (CColorSpace* const pSpace = AnnotDeviceColorSpace(m_pDocument, 3))
            g.SetFillColorSpace(pSpace);
        g.SetFillColor(CColor::CreateRgbColor(c_aListSelection[0], c_aListSelection[1], c_aListSelection[2]));
        // Row s reaches from h - 1 - (s + 1) * lh up by one row height. With h = 60 and lh =
        // 13.872, row 0 covers 45.128 to 59 and row 1 starts at 31.256. The bars form one path
        // that is filled once.
        for (int const s : selected)
            g.Rectangle(1, h - 1 - (s + 1) * lh, w - 2, lh);
        g.FillPath();
    }
    if (!g.DefaultAppearance(ctx.da, nullptr)) {
        ctx.bResult = false;
        return eDrawAbort;
    }
    // The same test and default as for the row height, so the text keeps to the size the rows were
    // measured for.
    if (!(g.GetState().m_dFontSize > 0) || !std::isfinite(g.GetState().m_dFontSize))
        g.SetFontSize(c_dDefaultListFontSize);
    // Asked only now, because the answer depends on the font that "DA" has just selected.
    bool const bUnicode = g.IsUnicodeFont();
    g.BeginText();
    // For h = 60 at 12 points the first baseline is 59 - 11.388 = 47.612, inside the bar of row 0.
    // Each row moves down by the same height as the bars, so text and selection stay aligned.
    double y = h - 1 - fs * c_dListFirstBaseline;
    for (int r = 0; r < n; ++r) {
        CTextString const& display = rows[static_cast<size_t>(r)].second;
        g.SetTextPosition(2, y);
        if (unsigned short const* const pText = display.GetUnicode(); pText && *pText)
            g.ShowTextEx(pText, nullptr, static_cast<int>(ruv_wcslen(pText)), bUnicode);
        // Done for rows without text too, so the following rows stay on their own bars.
        y -= lh;
    }
    g.EndText();
    g.EndMarkedContent();
    return eDrawFinish;
}

} // namespace PDF
