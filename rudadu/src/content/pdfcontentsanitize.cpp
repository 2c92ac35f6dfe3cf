// Balancing a page's saves and restores before new content is appended to it.
#include <rudadu/content/pdfcontent.h>

#include <rudadu/document/pdfdoc.h>
#include <rudadu/syntax/pdferror.h>
#include <rudadu/syntax/pdffile.h>
#include <rudadu/document/pdfpage.h>

#include <duzuru/core/ruvstream.h>

#include <cstring>
#include <string>

namespace PDF {

namespace {

// Counts unmatched restores and saves left open, and notes whether the content changes
// the graphics state outside every save. Forms are not entered and optional content is
// not evaluated.
class CContentqQChecker : protected CContentParser {
public:
    using CContentParser::CContentParser;
    using CContentParser::GetSaveDepth;
    using CContentParser::ParseContent;
    using CContentParser::SetIgnoreOptionalContent;

    // Clears the parent link before parsing. SanitizeContent later reports one error itself, built
    // from the stop code.
    void DetachErrors() noexcept { m_pParent = nullptr; }
    TPDFErrorCode GetStopCode() const noexcept { return m_nStopCode; }

    // Once set it stays set, so a later return to the initial value does not clear it.
    bool m_bChanged = false;
    uint64_t m_nUnmatchedRestores = 0;

protected:
    bool AtTop() const noexcept { return GetSaveDepth() == 0; }
    void Changed() noexcept
    {
        // A change made between q and Q is undone by that Q, so it does not count. For example "q
        // 2 w Q" leaves the flag false, while a bare "2 w" sets it.
        if (AtTop())
            m_bChanged = true;
    }

    void OnSave() override { CContentParser::OnSave(); }
    void OnRestore() override
    {
        // The depth has to be read before the base class handles the restore. In "q Q" it is still
        // 1 here, so the Q is matched; read afterwards it would look like a stray one.
        if (AtTop())
            ++m_nUnmatchedRestores;
        CContentParser::OnRestore();
    }
    // Most of these overrides record the change without passing it to the base class, because the
    // values themselves are not needed here.
    void OnCTM(CTransformMatrix const&) override { Changed(); }
    void OnLineWidth(double) override { Changed(); }
    void OnLineCap(int) override { Changed(); }
    void OnLineJoin(int) override { Changed(); }
    void OnMiterLimit(double) override { Changed(); }
    void OnDashPattern(double*, int, double) override { Changed(); }
    void OnRenderingIntent(char const*) override { Changed(); }
    void OnFlatnessTolerance(double) override { Changed(); }
    void OnGraphicsStateParameters(char const*) override { Changed(); }
    void OnStrokeColorSpace(char const* szName) override
    {
        CContentParser::OnStrokeColorSpace(szName);
        // DeviceGray is the initial colour space, so selecting it is no change. A null name counts
        // as one.
        if (!szName || std::strcmp(szName, "DeviceGray") != 0)
            Changed();
    }
    void OnFillColorSpace(char const* szName) override
    {
        CContentParser::OnFillColorSpace(szName);
        if (!szName || std::strcmp(szName, "DeviceGray") != 0)
            Changed();
    }
    void OnStrokeColor(CColor const& color, char const* szPattern) override { ColorSet(color, szPattern); }
    void OnFillColor(CColor const& color, char const* szPattern) override { ColorSet(color, szPattern); }
    void OnFillWithShading(char const*) override { m_bNothingPainted = false; }
    void OnIntersectClipping() override { Changed(); }
    void OnInvokeXObject(char const*) override { m_bNothingPainted = false; }
    void OnCharacterSpacing(double) override { Changed(); }
    void OnWordSpacing(double) override { Changed(); }
    void OnHorizontalScaling(double) override { Changed(); }
    // The leading is text state as the spacings are: it outlives the content.
    void OnTextLeading(double d) override
    {
        CContentParser::OnTextLeading(d);
        Changed();
    }
    void OnFont(char const*, double) override { Changed(); }
    void OnTextRenderingMode(int) override { Changed(); }
    void OnTextRise(double) override { Changed(); }
    void OnText(CString const&) override { m_bNothingPainted = false; }
    void OnBeginMarkedContent(char const*, CContentOperand*, int) override {}
    void OnEndMarkedContent() override {}

private:
    // Only gray 0, the initial colour, leaves the state as it was.
    void ColorSet(CColor const& color, char const* szPattern)
    {
        // Negating the equality makes a NaN component count as a change. "0 g" passes as
        // unchanged, but "0 0 0 rg" has three components and counts, although it is black too.
        if (szPattern || color.m_nCount != 1 || !(color.m_aComponents[0] == 0))
            Changed();
    }
};

CObjectPtr NewOperatorStream(CFile* pFile, char const* szLine, uint64_t nCount)
{
    // Repeats the operator line nCount times: "q\n" with a count of 3 gives the six bytes
    // "q\nq\nq\n".
    std::string text;
    text.reserve(static_cast<size_t>(nCount) * 2);
    for (uint64_t i = 0; i < nCount; ++i)
        text += szLine;
    RUV::CObjectPtr<RUV::CMemoryStream> pData(
        new RUV::CMemoryStream(text.data(), static_cast<unsigned long>(text.size())));
    CObjectPtr const pStream = pFile->CreateObject(0, 0, eObjStmCategoryNone);
    pStream->Encode(pData.get(), nullptr, CObjectPtr::Null);
    pStream->Store(true);
    return pStream;
}

} // namespace

// Parses the whole content once, then puts one q in front for each unmatched restore and one Q
// behind for each save left open. Content "Q 1 w q" gives n = 1, m = 1 and bChanged true, and
// becomes "q", the old content, "Q". False means that the content did not parse to its end or that
// there is no file to create streams in.
bool CDocument::SanitizeContent(CPage& page, bool& bChanged)
{
    CByteStreamPtr const pContent = page.GetContent();
    CContentqQChecker checker(this, pContent.get(), CRect::Null, 0);
    CParserContext context(this, page.GetAttribute("Resources"));
    checker.DetachErrors();
    checker.SetIgnoreOptionalContent(true);
    // Both tests are needed: a stop code marks the parse as incomplete even if ParseContent
    // returned true.
    bool const bEnded = checker.ParseContent(&context, false) && checker.GetStopCode() == 0;
    if (!bEnded) {
        // Counts from a part of the content would unbalance sound content behind the
        // damage: nothing is added, and the caller is told to protect the old content.
        bChanged = true;
        TPDFErrorCode const code = checker.GetStopCode() ? checker.GetStopCode() : 0x80410502;
        RUV::IErrorContext::ReportError(m_pFile, new CError(code, page->GetObjNumber()));
        return false;
    }
    bChanged = checker.m_bChanged;
    uint64_t const n = checker.m_nUnmatchedRestores;
    // The depth left at the end of the parse is the number of saves without a restore.
    uint64_t const m = static_cast<uint64_t>(checker.GetSaveDepth());
    if (n == 0 && m == 0)
        return true;
    CFile* pFile = page->GetFile();
    if (!pFile)
        pFile = m_pFile;
    if (!pFile)
        return false;
    CObjectPtr pArray = page.GetContents();
    if (!RUV::IsObjectAddress(pArray.get())) {
        pArray = CObjectPtr(new CArrayObject());
        page->AddEntry("Contents", pArray);
    } else if (pArray->IsArray()) {
        // An array without an object number of its own is written as part of the page, so the page
        // must be marked; an indirect array is marked itself.
        if (pArray->GetObjNumber() <= 0)
            page->SetDirty(true);
        else
            pArray->SetDirty(true);
    } else {
        // A single content stream becomes the first element of a new array, which leaves room for
        // streams before and after it.
        CObjectPtr const pOld = pArray;
        pArray = CObjectPtr(new CArrayObject());
        pArray->Add(pOld);
        page->AddEntry("Contents", pArray);
    }
    if (n > 0) {
        pArray->Insert(0);
        pArray->SetAt(0, NewOperatorStream(pFile, "q\n", n));
    }
    if (m > 0)
        pArray->Add(NewOperatorStream(pFile, "Q\n", m));
    CObjectPtr const self = page;
    page = self;
    return true;
}

} // namespace PDF
