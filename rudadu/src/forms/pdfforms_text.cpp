// Text fields: the value ("V", a string or a stream), the maximum length ("MaxLen", -1
// for none) and the quadding ("Q"), read at load, changed by the setters, written on
// commit (long values as a compressed stream where the file's version allows); the
// Multiline watch of general text fields; new general and comb fields.
#include <rudadu/forms/pdfforms.h>

#include <rudadu/document/pdfdoc.h>
#include <rudadu/syntax/pdffile.h>
#include <rudadu/syntax/pdfobject.h>
#include <rudadu/syntax/pdfstring.h>

#include <duzuru/core/ruvlog.h>
#include <duzuru/core/ruvstream.h>

#include <algorithm>
#include <vector>

namespace PDF {

namespace {

// Encoded values longer than this go into a stream in files that can hold one there.
constexpr int c_nMaxStringValue = 32767;
// A stream value is read up to this many decoded bytes: far beyond any text a field
// shows, and a bound on what a compressed stream can make us allocate.
constexpr uint64_t c_nMaxStreamValue = 16u << 20;

// The decoded bytes of a stream value, at most c_nMaxStreamValue of them.
CString StreamBytes(CObjectPtr const& pStream)
{
    CString bytes;
    CByteStreamPtr const pData = pStream->GetDecodedStream();
    if (!pData.IsValid())
        return bytes;
    std::vector<unsigned char> data;
    unsigned char buffer[8192];
    bool bCut = false;
    for (uint64_t n; !bCut && (n = pData->Read(buffer, sizeof buffer)) > 0;) {
        uint64_t const nRoom = c_nMaxStreamValue - data.size();
        bCut = n > nRoom;
        data.insert(data.end(), buffer, buffer + std::min(n, nRoom));
    }
    if (bCut)
        RUV_LOG_WARN("Text field value stream cut at {:d} bytes.", static_cast<long long>(c_nMaxStreamValue));
    bytes.Copy(data.data(), static_cast<unsigned long>(data.size()));
    return bytes;
}

uint64_t Units(unsigned short const* szText) noexcept
{
    uint64_t n = 0;
    if (szText)
        while (szText[n])
            ++n;
    return n;
}

} // namespace

// --- CTextField ----------------------------------------------------------------------------

CTextField::CTextField(CSubForm* pParent, CObjectPtr const& pDict) : CTerminalFormField(pParent, pDict) {}

CTextField::CTextField(CDocument* pOutput, CTextField const& source)
    : CTerminalFormField(pOutput, source),
      m_value(source.m_value),
      m_nMaxLen(source.m_nMaxLen),
      m_eQuadding(source.m_eQuadding)
{
    SetModified();
    CTextField::Commit();
}

CTextField::CTextField(CDocument* pDocument) : CTerminalFormField(pDocument)
{
    SetModified();
    CTextField::Commit();
}

CTextField::~CTextField() = default;

bool CTextField::Load()
{
    if (!CTerminalFormField::Load())
        return false;
    PDF::CObject* const pDict = GetObject();
    // The own value only: "V" is not inherited here.
    CObjectPtr const pValue = pDict->GetEntry("V");
    CTextString text;
    if (pValue->IsStream())
        text = StreamBytes(pValue);
    else if (pValue->IsString())
        text = pValue->GetStringValue();
    m_value = TFieldString(text.GetUnicode());

    CObjectPtr const pMaxLen = GetInheritedAttr("MaxLen");
    m_nMaxLen = pMaxLen->IsNumber() ? pMaxLen->GetIntegerValue() : -1;
    if (m_nMaxLen < -1)
        m_nMaxLen = -1;
    CObjectPtr const pQuadding = GetInheritedAttr("Q");
    m_eQuadding = static_cast<CAnnotation::TQuadding>(pQuadding->IsNumber() ? pQuadding->GetIntegerValue() : 0);

    // Gives the root its default when no field up the tree has a "DA".
    GetDA();
    SetModified(false);
    return true;
}

PDF::CObject* CTextField::Commit()
{
    PDF::CObject* const pDict = GetObject();
    if (!IsModified() || !pDict)
        return CTerminalFormField::Commit();
    pDict->AddEntry("FT", CObjectPtr(new CNameObject("Tx")));

    CTextString const encoded(m_value.data());
    CFile* const pFile = m_pDocument ? m_pDocument->GetFile() : nullptr;
    bool bStream = false;
    if (pFile && encoded.GetLength() > c_nMaxStringValue) {
        RUV::CMajorMinorVersion const& version = pFile->GetVersion();
        bStream = version.GetMajor() > 1 || (version.GetMajor() == 1 && version.GetMinor() >= 5);
    }
    CObjectPtr pStream;
    if (bStream) {
        pStream = pFile->CreateObject(0, 0, eObjStmCategoryNone);
        if (RUV::IsObjectAddress(pStream.get())) {
            RUV::CObjectPtr<RUV::CMemoryStream> const pBytes(
                new RUV::CMemoryStream(encoded.GetData(), static_cast<unsigned long>(encoded.GetLength())));
            pBytes->Reset();
            if (!pStream->Encode(pBytes.get(), "FlateDecode", CObjectPtr::Null))
                pStream = CObjectPtr();
        }
    }
    if (RUV::IsObjectAddress(pStream.get()))
        pDict->AddEntry("V", pStream);
    else
        pDict->AddEntry("V", CObjectPtr(new CStringObject(encoded)));

    if (m_nMaxLen >= 0)
        pDict->AddEntry("MaxLen", CObjectPtr(new CIntegerObject(m_nMaxLen)));
    else if (pDict->GetIndex("MaxLen") >= 0)
        pDict->DeleteEntry("MaxLen");

    if (m_eQuadding != 0 || GetInheritedAttr("Q")->GetIntegerValue() != 0)
        pDict->AddEntry("Q", CObjectPtr(new CIntegerObject(m_eQuadding)));
    else if (pDict->GetIndex("Q") >= 0)
        pDict->DeleteEntry("Q");

    return CTerminalFormField::Commit();
}

bool CTextField::SetText(unsigned short const* szText)
{
    if (!szText) {
        if (!m_value.empty()) {
            m_value = TFieldString();
            SetModified();
            SetNeedsAppearanceCreation();
        }
        return true;
    }
    if (m_value == szText)
        return true;
    uint64_t const nUnits = Units(szText);
    if (m_nMaxLen >= 0 && nUnits > static_cast<uint64_t>(m_nMaxLen))
        return false;
    m_value = TFieldString(szText, nUnits);
    SetModified();
    SetNeedsAppearanceCreation();
    return true;
}

void CTextField::SetQuadding(CAnnotation::TQuadding eQuadding)
{
    if (eQuadding == m_eQuadding)
        return;
    m_eQuadding = eQuadding;
    SetModified();
    SetNeedsAppearanceCreation();
}

void CTextField::SetMaxLen(int nMaxLen)
{
    if (nMaxLen < -1 || nMaxLen == m_nMaxLen)
        return;
    if (nMaxLen != -1 && m_value.size() > static_cast<uint64_t>(nMaxLen)) {
        m_value = TFieldString(m_value.data(), static_cast<uint64_t>(nMaxLen));
        SetNeedsAppearanceCreation();
    }
    m_nMaxLen = nMaxLen;
    SetModified();
}

// --- CGeneralTextField -------------------------------------------------------------------

CGeneralTextField::CGeneralTextField(CSubForm* pParent, CObjectPtr const& pDict) : CTextField(pParent, pDict) {}

CGeneralTextField::CGeneralTextField(CDocument* pOutput, CGeneralTextField const& source)
    : CTextField(pOutput, source)
{
}

CGeneralTextField::CGeneralTextField(CDocument* pDocument) : CTextField(pDocument) {}

CGeneralTextField::~CGeneralTextField() = default;

// A general field lays its text out in lines only with Multiline: a change of that flag
// asks for new appearances.
void CGeneralTextField::SetFlag(int nMask)
{
    int const nOld = m_nFlags;
    CTextField::SetFlag(nMask);
    if (nMask == eFlagMultiline && m_nFlags != nOld)
        SetNeedsAppearanceCreation();
}

void CGeneralTextField::ClearFlag(int nMask)
{
    int const nOld = m_nFlags;
    CTextField::ClearFlag(nMask);
    if (nMask == eFlagMultiline && m_nFlags != nOld)
        SetNeedsAppearanceCreation();
}

void CGeneralTextField::SetFlags(int nFlags)
{
    int const nOld = m_nFlags;
    CTextField::SetFlags(nFlags);
    if (((nOld ^ m_nFlags) & eFlagMultiline) != 0)
        SetNeedsAppearanceCreation();
}

// --- CCombTextField ----------------------------------------------------------------------

CCombTextField::CCombTextField(CSubForm* pParent, CObjectPtr const& pDict) : CTextField(pParent, pDict) {}

CCombTextField::CCombTextField(CDocument* pOutput, CCombTextField const& source) : CTextField(pOutput, source) {}

CCombTextField::CCombTextField(CDocument* pDocument, int nMaxLen) : CTextField(pDocument)
{
    if (nMaxLen >= 0)
        m_nMaxLen = nMaxLen;
    m_nFlags |= eFlagComb;
    SetModified();
    CTextField::Commit();
}

CCombTextField::~CCombTextField() = default;

} // namespace PDF
