// Font encodings and ToUnicode maps of PDF fonts seen through the format-neutral
// interfaces: the named single-byte encodings, Differences over them, predefined CMaps
// (by name, with their character collection) and embedded CMap streams, and ToUnicode
// streams with their UseCMap bases.
//
// The encoding wrappers present a PDF encoding model (PDF::CEncoding, pdfencoding.h).
// A wrapper made for a font borrows the font's model; one made for a new encoding owns it
// and deletes it with itself. The PDF object (a name, an Encoding dictionary or a CMap
// stream) may be absent; it is what Finalize writes and what the CMap bytes come from.
#pragma once

#include <rudadu/syntax/pdfcompliance.h>
#include <rudadu/syntax/pdfobject.h>

#include <duzuru/core/ruvobject.h>
#include <duzuru/core/ruvstream.h>
#include <duzuru/core/ruvstring.h>

#include <libdoc/doctext.h>

namespace PDF {
class CEncoding;
}

namespace PDFDOC {

class CEncodingBase : public RUV::CObject, public virtual DOC::IResource {
public:
    // pObject may be empty (a counted reference is taken); with bOwner the wrapper deletes
    // the model when it goes.
    CEncodingBase(PDF::CEncoding* pModel, PDF::CObjectPtr const& pObject, bool bOwner);
    ~CEncodingBase() override;
    CEncodingBase(CEncodingBase const&) = delete;
    CEncodingBase& operator=(CEncodingBase const&) = delete;

    using RUV::CObject::AddRef;
    using RUV::CObject::IsValid;
    using RUV::CObject::Release;

    PDF::CEncoding* GetModel() const noexcept { return m_pModel; }
    PDF::CObjectPtr const& GetObject() const noexcept { return m_pObject; }
    bool IsOwner() const noexcept { return m_bOwner; }

protected:
    bool OnIsValid() const override;
    // Writes the held object into the output file now; nothing without one, or for a
    // direct object.
    void OnFinalize() override;

    PDF::CEncoding* m_pModel;
    PDF::CObjectPtr m_pObject;
    bool m_bOwner;
};

// WinAnsiEncoding, MacRomanEncoding or MacExpertEncoding.
class CPredefinedSimpleEncoding : public CEncodingBase, public DOC::IPredefinedSimpleEncoding {
public:
    CPredefinedSimpleEncoding(PDF::CEncoding* pModel, PDF::CObjectPtr const& pObject, bool bOwner);
    ~CPredefinedSimpleEncoding() override;

protected:
    // The type of the model; any other model (or none) is logged and answers MacRoman.
    TType OnGetType() const override;
};

// An Encoding dictionary with Differences, over a named base or none.
class CDifferenceEncoding : public CEncodingBase, public DOC::IDifferenceEncoding {
public:
    // pBase may be null (counted when given).
    CDifferenceEncoding(DOC::IPredefinedSimpleEncoding* pBase, PDF::CEncoding* pModel, PDF::CObjectPtr const& pObject,
                        bool bOwner);
    ~CDifferenceEncoding() override;

    // The encoding of a Type 3 font: without a base wrapper (a base that is written as
    // no BaseEncoding) the codes its Differences list are given even where the base model
    // has the same name, since a reader gives a Type 3 font no glyphs but those.
    void SetType3() noexcept { m_bType3 = true; }

protected:
    RUV::CObjectPtr<DOC::IPredefinedSimpleEncoding> OnGetBase() override;
    // Over a base model with names: writes only the names that differ from the base's
    // (and those a Type 3 font's Differences list, see SetType3) and leaves the other
    // entries as they are (the caller clears all 256 first). Without one all 256 names.
    // The names belong to the model.
    void OnGetDifferences(char const** ppNames) override;

    RUV::CObjectPtr<DOC::IPredefinedSimpleEncoding> m_pBase;
    bool m_bType3 = false;
};

// A predefined CMap named in a Type 0 font.
class CStandardCmapEncoding : public CEncodingBase, public DOC::IStandardCmapEncoding {
public:
    // The compliance of the document decides the supplement of some UCS-2 CMaps.
    CStandardCmapEncoding(PDF::CEncoding* pModel, PDF::CObjectPtr const& pObject, TPDFCompliance compliance,
                          bool bOwner);
    ~CStandardCmapEncoding() override;

    TPDFCompliance GetCompliance() const noexcept { return m_Compliance; }

protected:
    // The model's name; empty when it has none.
    void OnGetName(RUV::CBasicString<char>& name) override;
    // Adobe and the ordering and supplement of the CMap's name group; a name of no group
    // is logged and gives Unknown, Unknown, 0.
    void OnGetCidSystemInfo(DOC::CCidSystemInfo& info) override;

    TPDFCompliance m_Compliance;
};

// A CMap embedded as a stream, with the CMap it uses.
class CCustomCmapEncoding : public CEncodingBase, public DOC::ICustomCmapEncoding {
public:
    // pUsed may be null (counted when given).
    CCustomCmapEncoding(DOC::ICmapEncoding* pUsed, PDF::CEncoding* pModel, PDF::CObjectPtr const& pObject,
                        bool bOwner);
    ~CCustomCmapEncoding() override;

protected:
    void OnGetName(RUV::CBasicString<char>& name) override;
    RUV::CObjectPtr<DOC::ICmapEncoding> OnGetBase() override;
    // The decoded program of the held stream; empty without one.
    RUV::CObjectPtr<RUV::IBasicStream<unsigned char>> OnGetCMap() override;
    // The stream dictionary's WMode when it is an integer, else the model's.
    DOC::TWritingMode OnGetWritingMode() override;
    // From an embedded CMap model (ordering Identity when it names none); other models
    // leave the values as they are.
    void OnGetCidSystemInfo(DOC::CCidSystemInfo& info) override;

    RUV::CObjectPtr<DOC::ICmapEncoding> m_pUsed;
};

// A ToUnicode stream.
class CToUnicode : public RUV::CObject, public DOC::IToUnicode {
public:
    explicit CToUnicode(PDF::CObjectPtr const& pStream);
    ~CToUnicode() override;
    CToUnicode(CToUnicode const&) = delete;
    CToUnicode& operator=(CToUnicode const&) = delete;

    using RUV::CObject::AddRef;
    using RUV::CObject::IsValid;
    using RUV::CObject::Release;

    // The map of a font dictionary's ToUnicode entry: a wrapper over a stream; a name (a
    // predefined map) is logged as not supported and gives none, as does anything else.
    static RUV::CObjectPtr<CToUnicode> FromFont(PDF::CObjectPtr const& pFontDictionary);

    PDF::CObjectPtr const& GetObject() const noexcept { return m_pStream; }

protected:
    bool OnIsValid() const override;
    // A new wrapper over the stream's UseCMap value, whatever it is; none without one.
    RUV::CObjectPtr<DOC::IToUnicode> OnGetBase() override;
    RUV::CObjectPtr<RUV::IBasicStream<unsigned char>> OnGetCMap() override;
    void OnFinalize() override;

    PDF::CObjectPtr m_pStream;
};

} // namespace PDFDOC
