// Type 3 glyph procedures: the wrapper read from a file (colouring, advance and box from
// its d0 or d1), the cache of wrappers per glyph stream, name and calling context, and
// the glyph procedures the document creates.
#include <rudadu/pdfdoc/pdfdoccharproc.h>

#include <rudadu/pdfdocinterp/pdfdoccharproctypeparser.h>
#include <rudadu/pdfdocinterp/pdfdoccontentstreamparser.h>
#include <rudadu/pdfdoc/pdfdocdocument.h>

#include <rudadu/syntax/pdffile.h>

#include <duzuru/core/ruvstream.h>

#include "pdfdoc/pdfdoccreation.h"
#include "pdfdocinterp/pdfdoclog.h"

namespace PDFDOC {

namespace {

// Written so that a NaN coordinate counts as giving the box an extent.
bool IsKnownBox(RUV::CRect const& box) noexcept
{
    return !(box.left == box.right) && !(box.bottom == box.top);
}

} // namespace

CCharProc::CCharProc(char const* szName, PDF::CObjectPtr const& pGlyph, PDF::CResources* pResources,
                     CDocument* pDocument, bool bColored, double dWidth, RUV::CRect const& box)
    : m_sName(szName ? szName : ""),
      m_pGlyph(pGlyph),
      m_pResources(pResources),
      m_pDocument(pDocument),
      m_bColored(bColored),
      m_dWidth(dWidth),
      m_Box(box),
      m_InitialState(pDocument ? CGraphicsState(static_cast<PDF::CDocument*>(pDocument)) : CGraphicsState())
{
}

CCharProc::CCharProc(char const* szName, PDF::CObjectPtr const& pGlyph, PDF::CResources* pResources,
                     CDocument* pDocument, CGraphicsState const& state, bool bKnockout, RUV::CRect const& boxHint)
    : m_sName(szName ? szName : ""),
      m_pGlyph(pGlyph),
      m_pResources(pResources),
      m_pDocument(pDocument),
      m_bColored(false),
      m_dWidth(0),
      m_Box(0, 0, 0, 0),
      m_InitialState(state),
      m_bKnockout(bKnockout)
{
    // Nothing counts as set yet, so that the interpreter records what the glyph reads of
    // its caller's state.
    m_InitialState.m_nSet = 0;
    bool const bHint = IsKnownBox(boxHint);
    if (bHint)
        m_Box = boxHint;
    RUV::CObjectPtr<RUV::IBasicStream<unsigned char>> const pContent = GetStream();
    if (!RUV::IsObjectAddress(pContent.get()))
        return;
    // A parse that fails or finds neither d0 nor d1 leaves the values above.
    CCharProcTypeParser parser(static_cast<PDF::CDocument*>(pDocument), pContent.get());
    bool bColored = false;
    double dWidth = 0;
    RUV::CRect box = m_Box;
    uint32_t const option = bHint ? static_cast<uint32_t>(CContentStreamParser::eGlyphProcedure) : 0u;
    if (!parser.ParseContent(bColored, dWidth, box, option))
        return;
    m_bColored = bColored;
    m_dWidth = dWidth;
    m_Box = box;
}

CCharProc::~CCharProc() = default;

bool CCharProc::OnIsValid() const
{
    return RUV::CObject::OnIsValid();
}

PDF::CResources& CCharProc::GetResources(bool)
{
    return m_pResources ? *m_pResources : m_NoResources;
}

bool CCharProc::SetContent(RUV::IBasicStream<unsigned char>* pStream)
{
    if (!RUV::IsObjectAddress(m_pGlyph.get()))
        return true;
    Creation::EncodeContent(m_pGlyph, pStream);
    // The finished glyph can be written and its data let go.
    if (m_pGlyph->IsLocked())
        m_pGlyph->Unlock();
    m_pGlyph->Store(true);
    return true;
}

RUV::CObjectPtr<RUV::IBasicStream<unsigned char>> CCharProc::GetStream()
{
    if (!RUV::IsObjectAddress(m_pGlyph.get()))
        return RUV::CObjectPtr<RUV::IBasicStream<unsigned char>>();
    return m_pGlyph->GetDecodedStream();
}

TParams CCharProc::GetContextDependency() const
{
    if (!m_bDependencyKnown)
        PDFDOC_LOG_INFO("Context dependency of char proc ({:d} 0 obj) is requested but not yet determined. Using "
                        "conservative approximation.",
                        RUV::IsObjectAddress(m_pGlyph.get()) ? m_pGlyph->GetObjNumber() : 0);
    return m_Dependency;
}

void CCharProc::SetContextDependency(TParams params)
{
    m_Dependency = params;
    m_bDependencyKnown = true;
}

void CCharProc::OnGetName(RUV::CBasicString<char>& name) const
{
    name = m_sName.c_str();
}

RUV::CObjectPtr<DOC::IResourceContainer> CCharProc::OnGetResourceContainer()
{
    if (!m_pDocument)
        return RUV::CObjectPtr<DOC::IResourceContainer>();
    return RUV::CObjectPtr<DOC::IResourceContainer>(static_cast<DOC::IResourceContainer*>(m_pDocument));
}

// ---------------------------------------------------------------------------------------
// The cache

RUV::CObjectPtr<CCharProc> CResources::CreateCharProc(char const* szName, PDF::CObjectPtr const& pGlyph,
                                                      PDF::CResources& resources, CDocument* pDocument,
                                                      CGraphicsState const& state, bool bKnockout,
                                                      RUV::CRect const& boxHint, RUV::IErrorContext*)
{
    // Nothing to key on.
    if (!RUV::IsObjectAddress(pGlyph.get()))
        return RUV::CObjectPtr<CCharProc>();
    PDF::CObject* const pKey = pGlyph.get();
    std::string_view const name(szName ? szName : "");
    return FindOrCreateInContext<CCharProc>(
        m_CharProcs, &pKey, sizeof pKey, state, true, bKnockout,
        [&](CCharProc const& proc) { return proc.GetGlyphName() == name; },
        [&]() {
            return RUV::CObjectPtr<CCharProc>(
                new CCharProc(szName, pGlyph, &resources, pDocument, state, bKnockout, boxHint));
        });
}

// ---------------------------------------------------------------------------------------
// New glyph procedures

RUV::CObjectPtr<DOC::ICharProc> CDocument::OnCreateCharProc(char const* szName, bool bColored, double dWidth,
                                                            RUV::CRect const& bbox)
{
    if (!EnsureCharProcResources())
        return {};
    PDF::CFile* const pFile = GetFile();
    PDF::CObjectPtr const pObject = pFile ? pFile->CreateObject(0, 0, PDF::eObjStmCategoryNone) : PDF::CObjectPtr();
    if (!RUV::IsObjectAddress(pObject.get()))
        return {};
    // A stream with blank content until the generator writes the glyph.
    RUV::CObjectPtr<RUV::CMemoryStream> const pBlank(new RUV::CMemoryStream(0, 8192));
    unsigned char const space = ' ';
    pBlank->Write(&space, 1);
    pBlank->Seek(0);
    if (!pObject->Encode(pBlank.get(), nullptr, PDF::CObjectPtr::Null))
        return {};
    return RUV::CObjectPtr<DOC::ICharProc>(
        new CCharProc(szName, pObject, &GetCharProcResources(), this, bColored, dWidth, bbox));
}

} // namespace PDFDOC
