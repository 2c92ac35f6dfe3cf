// The small pull and push objects of the format-neutral layer: the pages of a document,
// the glyph procedures of a Type 3 font, and the path resource with its vertex extractor
// and generator.
//
// None of them holds a reference on what it walks: the document outlives its page
// extractors, the font its glyph-procedure extractors, a path its vertex objects. An
// extractor at its end keeps answering the end (an empty pointer, vertex kind 4); Reset
// starts it again. An entry that cannot be handed out (a page without a dictionary, a
// slot of the font that holds no glyph procedure) is passed over and logged, so that the
// empty answer always means the end.
#pragma once

#include <duzuru/core/ruvarray.h>
#include <duzuru/core/ruvgraphics.h>
#include <duzuru/core/ruvobject.h>

#include <libdoc/doccontent.h>
#include <libdoc/docpath.h>
#include <libdoc/doctext.h>

#include <cstdint>

namespace PDFDOC {

class CCharProc;
class CDocument;

class CPageExtractor : public RUV::CObject, public DOC::IExtractor<RUV::CObjectPtr<DOC::IPage>> {
public:
    explicit CPageExtractor(CDocument* pDocument) noexcept : m_pDocument(pDocument) {}
    ~CPageExtractor() override;

    using RUV::CObject::AddRef;
    using RUV::CObject::IsValid;
    using RUV::CObject::Release;

    // Pages handed out or passed over so far; it keeps growing past the end.
    int32_t GetCounter() const noexcept { return m_nCounter; }

protected:
    void OnReset() override { m_nCounter = 0; }
    // The next page as a new page object; empty after the last page.
    RUV::CObjectPtr<DOC::IPage> OnGetNext() override;

    CDocument* m_pDocument;
    int32_t m_nCounter = 0;
};

class CCharProcExtractor : public RUV::CObject, public DOC::IExtractor<RUV::CObjectPtr<DOC::ICharProc>> {
public:
    // The font fills the array before it hands the extractor out.
    explicit CCharProcExtractor(RUV::CObjectArray<CCharProc*> const* pCharProcs) noexcept : m_pCharProcs(pCharProcs)
    {
    }
    ~CCharProcExtractor() override;

    using RUV::CObject::AddRef;
    using RUV::CObject::IsValid;
    using RUV::CObject::Release;

protected:
    void OnReset() override { m_nPosition = 0; }
    RUV::CObjectPtr<DOC::ICharProc> OnGetNext() override;

    RUV::CObjectArray<CCharProc*> const* m_pCharProcs;
    int32_t m_nPosition = 0;
};

class CPath : public RUV::CObject, public DOC::IPath {
public:
    CPath() = default;
    explicit CPath(RUV::CPath const& path) : m_Path(path) {}
    ~CPath() override;

    using RUV::CObject::AddRef;
    using RUV::CObject::IsValid;
    using RUV::CObject::Release;

    RUV::CPath& GetPath() noexcept { return m_Path; }
    RUV::CPath const& GetPath() const noexcept { return m_Path; }
    // The box of the vertices iFirst to iLast (-1: the last); zero for an empty range.
    void GetBBox(RUV::CRect& rect, int iFirst = 0, int iLast = -1) const noexcept
    {
        m_Path.GetBBox(rect, iFirst, iLast);
    }
    // The box of all vertices under the matrix; zero for an empty path.
    void GetBBox(RUV::CRect& rect, RUV::CTransformMatrix const& matrix) const noexcept
    {
        m_Path.GetBBox(rect, matrix);
    }

protected:
    RUV::CObjectPtr<DOC::IExtractor<RUV::CVertex>> OnGetVertexExtractor(RUV::IErrorContext* pContext) override;
    RUV::CObjectPtr<DOC::IGenerator<RUV::CVertex>> OnGetVertexGenerator(RUV::IErrorContext* pContext) override;
    // A path is never written as an object of its own.
    void OnFinalize() override {}

    RUV::CPath m_Path;
};

class CVertexExtractor : public RUV::CObject, public DOC::IExtractor<RUV::CVertex> {
public:
    explicit CVertexExtractor(RUV::CPath const* pPath) noexcept : m_pPath(pPath) {}
    ~CVertexExtractor() override;

    using RUV::CObject::AddRef;
    using RUV::CObject::IsValid;
    using RUV::CObject::Release;

protected:
    void OnReset() override { m_nPosition = 0; }
    // After the last vertex: (0, 0) of kind DOC::c_vertexEnd.
    RUV::CVertex OnGetNext() override;

    RUV::CPath const* m_pPath;
    int32_t m_nPosition = 0;
};

class CVertexGenerator : public RUV::CObject, public DOC::IGenerator<RUV::CVertex> {
public:
    explicit CVertexGenerator(RUV::CPath* pPath) noexcept : m_pPath(pPath) {}
    ~CVertexGenerator() override;

    using RUV::CObject::AddRef;
    using RUV::CObject::IsValid;
    using RUV::CObject::Release;

protected:
    // The path grows at once; extractors made earlier see the vertex.
    void OnAppend(RUV::CVertex vertex) override;

    RUV::CPath* m_pPath;
};

} // namespace PDFDOC
