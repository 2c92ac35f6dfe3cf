// Editable paths: a vertex list tied to no document, walked and filled through the
// format-neutral vertex extractor and generator.
#include <rudadu/edit/pdfedit.h>

namespace PDF {
namespace Edit {

CPath::~CPath() = default;

RUV::CObjectPtr<DOC::IExtractor<RUV::CVertex>> CPath::OnGetVertexExtractor(RUV::IErrorContext*)
{
    return RUV::CObjectPtr<DOC::IExtractor<RUV::CVertex>>(new CVertexExtractor(&m_Path));
}

RUV::CObjectPtr<DOC::IGenerator<RUV::CVertex>> CPath::OnGetVertexGenerator(RUV::IErrorContext*)
{
    return RUV::CObjectPtr<DOC::IGenerator<RUV::CVertex>>(new CVertexGenerator(&m_Path));
}

void CPath::OnFinalize() {}

CVertexExtractor::~CVertexExtractor() = default;

void CVertexExtractor::OnReset()
{
    m_nPosition = 0;
}

RUV::CVertex CVertexExtractor::OnGetNext()
{
    // The position stays at the end, so vertices appended later are still handed out.
    if (m_nPosition >= m_pPath->GetCount())
        return RUV::CVertex(0.0, 0.0, DOC::c_vertexEnd);
    RUV::CVertex vertex;
    m_pPath->GetAt(m_nPosition, vertex);
    ++m_nPosition;
    return vertex;
}

CVertexGenerator::~CVertexGenerator() = default;

void CVertexGenerator::OnAppend(RUV::CVertex vertex)
{
    // Add stores the vertex as given; the drawing operations would merge moves.
    m_pPath->Add(vertex);
}

} // namespace Edit
} // namespace PDF
