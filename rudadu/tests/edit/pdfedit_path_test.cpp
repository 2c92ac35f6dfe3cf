// Editable paths: the vertex extractor's end, Reset and later appends, the generator's
// verbatim appends, and the closed rectangle of a box.
#include <rudadu/edit/pdfedit.h>

#include <gtest/gtest.h>

#include <vector>

namespace {

using PDF::Edit::CPath;
using RUV::CVertex;

// Reads on from the extractor's current position, without a Reset, and keeps the end vertex in the
// result, so a comparison also covers where the path ends. nMax bounds the loop: an extractor that
// never ends yields nMax vertices and a failed comparison instead of a hang.
std::vector<CVertex> Walk(DOC::IExtractor<CVertex>& extractor, int nMax = 64)
{
    std::vector<CVertex> vertices;
    for (int i = 0; i < nMax; ++i) {
        CVertex const vertex = extractor.GetNext();
        vertices.push_back(vertex);
        if (vertex.kind == DOC::c_vertexEnd)
            break;
    }
    return vertices;
}

TEST(EditPath, EmptyPathEndsAtOnceAndStaysAtTheEnd)
{
    RUV::CObjectPtr<CPath> pPath(new CPath);
    RUV::CObjectPtr<DOC::IExtractor<CVertex>> pExtractor = pPath->GetVertexExtractor(nullptr);
    ASSERT_TRUE(pExtractor.IsValid());
    // Repeated calls show that reading the end does not move the extractor past it.
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(pExtractor->GetNext(), CVertex(0.0, 0.0, DOC::c_vertexEnd));
}

TEST(EditPath, RectangleGivesFourVerticesWithClosingLineThenTheEnd)
{
    RUV::CObjectPtr<CPath> pPath(new CPath);
    pPath->GetPath().Rectangle(RUV::CRect(1, 2, 30, 40));
    RUV::CObjectPtr<DOC::IExtractor<CVertex>> pExtractor = pPath->GetVertexExtractor(nullptr);
    // The end follows the corner (1, 40) directly; no fifth vertex returns to (1, 2).
    std::vector<CVertex> const expected = {
        CVertex(1, 2, CVertex::eMoveTo | CVertex::eRectangleFlag),
        CVertex(30, 2, CVertex::eLineTo),
        CVertex(30, 40, CVertex::eLineTo),
        CVertex(1, 40, 0x81),
        CVertex(0, 0, DOC::c_vertexEnd),
    };
    EXPECT_EQ(Walk(*pExtractor), expected);
    // The end again on every further call.
    EXPECT_EQ(pExtractor->GetNext().kind, DOC::c_vertexEnd);
    EXPECT_EQ(pExtractor->GetNext().kind, DOC::c_vertexEnd);

    // Reset starts at the first vertex again.
    pExtractor->Reset();
    EXPECT_EQ(pExtractor->GetNext(), expected[0]);
}

TEST(EditPath, GeneratorKeepsConsecutiveMovesAndExtractorsSeeLaterVertices)
{
    RUV::CObjectPtr<CPath> pPath(new CPath);
    // Taken while the path is still empty, so that the appends below happen behind a live
    // extractor.
    RUV::CObjectPtr<DOC::IExtractor<CVertex>> pFirst = pPath->GetVertexExtractor(nullptr);
    RUV::CObjectPtr<DOC::IGenerator<CVertex>> pGenerator = pPath->GetVertexGenerator(nullptr);
    ASSERT_TRUE(pGenerator.IsValid());
    EXPECT_EQ(pFirst->GetNext().kind, DOC::c_vertexEnd);

    pGenerator->Append(CVertex(1, 1, CVertex::eMoveTo));
    // A generator that merged successive moves would drop (1, 1) and leave a count of 2.
    pGenerator->Append(CVertex(2, 2, CVertex::eMoveTo));
    pGenerator->Append(CVertex(3, 3, 0x83));
    pPath->Finalize();
    ASSERT_EQ(pPath->GetPath().GetCount(), 3);

    // An extractor that reached the end hands out what was appended since.
    std::vector<CVertex> const expected = {
        CVertex(1, 1, CVertex::eMoveTo),
        CVertex(2, 2, CVertex::eMoveTo),
        CVertex(3, 3, 0x83),
        CVertex(0, 0, DOC::c_vertexEnd),
    };
    // There is no Reset before this walk: the end read earlier must have left pFirst at index 0,
    // or (1, 1) would be missing.
    EXPECT_EQ(Walk(*pFirst), expected);

    // Two extractors walk one path with positions of their own.
    RUV::CObjectPtr<DOC::IExtractor<CVertex>> pSecond = pPath->GetVertexExtractor(nullptr);
    pFirst->Reset();
    EXPECT_EQ(pFirst->GetNext(), expected[0]);
    EXPECT_EQ(pSecond->GetNext(), expected[0]);
    EXPECT_EQ(pSecond->GetNext(), expected[1]);
    // pSecond has already read two vertices and pFirst only one since its Reset. With a shared
    // position, these four reads would give indices 0, 1, 2 and then the end.
    EXPECT_EQ(pFirst->GetNext(), expected[1]);
}

TEST(EditPath, IsAFormatNeutralPathResource)
{
    RUV::CObjectPtr<DOC::IPath> pPath(new CPath);
    EXPECT_TRUE(pPath.IsValid());
    EXPECT_FALSE(pPath->IsInline());
    RUV::CObjectPtr<DOC::IGenerator<CVertex>> pGenerator = pPath->GetVertexGenerator(nullptr);
    // A line with no move before it must come back unchanged, here without a Finalize before
    // reading.
    pGenerator->Append(CVertex(5, 6, CVertex::eLineTo));
    RUV::CObjectPtr<DOC::IExtractor<CVertex>> pExtractor = pPath->GetVertexExtractor(nullptr);
    EXPECT_EQ(pExtractor->GetNext(), CVertex(5, 6, CVertex::eLineTo));
}

} // namespace
