// Operator records: moves, clones, assignment, destruction and defaults; the filtering
// extractor and metadata entries.
#include <libdoc/doccontainer.h>

#include <gtest/gtest.h>

#include <cstring>

namespace {

using namespace DOC;

// A counted resource that tells how many references it has.
class CProbe : public RUV::CObject, public virtual IColorSpace, public IPattern, public ISoftMask,
               public virtual IFont {
public:
    using RUV::CObject::AddRef;
    using RUV::CObject::IsValid;
    using RUV::CObject::Release;
    using RUV::CObject::GetRefCount;

protected:
    bool OnIsValid() const override { return true; }
    void OnFinalize() override {}
    // These answers are fixed and hold no references of their own, so a change in the probe's
    // count comes only from the records that hold it as color space, pattern, soft mask or font.
    int OnGetComponentsPerPixel() const override { return 1; }
    RUV::CTransformMatrix OnGetMatrix() const override { return {}; }
    RUV::CObjectPtr<ITransparencyGroup> OnGetGroup() override { return {}; }
    TSubtype OnGetSubtype() const override { return eAlpha; }
    RUV::CObjectPtr<IFunction> OnGetTransferFunction() override { return {}; }
    bool OnGetBackdropColor(CColor&) const override { return false; }
    void OnSetBackdropColor(CColor const&) override {}
    void OnGetName(RUV::CBasicString<unsigned short>&) const override {}
    void OnGetMetrics(CFontMetrics&) override {}
    void OnGetGlyphWidths(CGlyphMetrics<double>&) override {}
    RUV::CObjectPtr<IToUnicode> OnGetToUnicode() override { return {}; }
    bool OnIsEmbedded() const override { return false; }
};

// A path without geometry: both vertex accessors return null pointers. Tests that use it look only
// at its identity and its reference count, not at vertices.
class CPathProbe : public RUV::CObject, public IPath {
public:
    using RUV::CObject::AddRef;
    using RUV::CObject::IsValid;
    using RUV::CObject::Release;
    using RUV::CObject::GetRefCount;

protected:
    bool OnIsValid() const override { return true; }
    void OnFinalize() override {}
    RUV::CObjectPtr<IExtractor<RUV::CVertex>> OnGetVertexExtractor(RUV::IErrorContext*) override { return {}; }
    RUV::CObjectPtr<IGenerator<RUV::CVertex>> OnGetVertexGenerator(RUV::IErrorContext*) override { return {}; }
};

TEST(Records, Defaults)
{
    CStrokeParams stroke;
    EXPECT_EQ(stroke.m_dLineWidth, 1.0);
    EXPECT_EQ(stroke.m_dMiterLimit, 10.0);
    EXPECT_EQ(stroke.m_DashArray.size(), 0);
    EXPECT_FALSE(stroke.m_bStrokeAdjust);
    CPathParams path;
    EXPECT_EQ(path.m_dFlatness, 1.0);
    EXPECT_EQ(path.m_iRenderingIntent, eIntentRelativeColorimetric);
    EXPECT_FALSE(path.m_bClip);
    EXPECT_EQ(path.m_Fill.m_Transparency.m_dAlpha, 1.0);
    EXPECT_EQ(path.m_Fill.m_Transparency.m_iBlendMode, eBlendNormal);
    // Only the sign is pinned, so the default may be any negative number without breaking this
    // test.
    EXPECT_LT(path.m_Fill.m_dSmoothness, 0.0);
    // With neither a color space nor a pattern set, a fill reports that it paints nothing.
    // NineteenArgumentPathParams shows the opposite for a fill with a color space and a stroke
    // with a pattern.
    EXPECT_FALSE(path.m_Fill.Paints());
    for (auto const& f : path.m_TransferFunction.m_apFunctions)
        EXPECT_FALSE(f);
    CTextFragmentParams fragment(nullptr, 12);
    EXPECT_EQ(fragment.m_dHorizontalScaling, 1.0);
    EXPECT_EQ(fragment.m_dFontSize, 12);
    EXPECT_TRUE(fragment.m_Matrix.IsIdentity());
}

TEST(Records, TransparencyIgnoresNearNullMask)
{
    // Stored as none, so the destructor has nothing to release.
    CTransparency t(0.5, reinterpret_cast<ISoftMask*>(uintptr_t(8)), eBlendMultiply, eAlphaIsShape);
    // The value 8 is not null, yet the record holds null in its place. A smart pointer that kept 8
    // would call through that address when it counts or releases the reference.
    EXPECT_EQ(t.m_pSoftMask.get(), nullptr);
    EXPECT_EQ(t.m_dAlpha, 0.5);
    EXPECT_EQ(t.m_iBlendMode, eBlendMultiply);

    RUV::CObjectPtr<CProbe> pProbe(new CProbe);
    {
        // The inner scope ends the life of u before the last count is read: 1 for pProbe alone, 2
        // while u holds the mask, 1 again after its destructor.
        CTransparency u(1.0, pProbe.get(), eBlendNormal, eAlphaIsOpacity);
        EXPECT_EQ(pProbe->GetRefCount(), 2);
    }
    EXPECT_EQ(pProbe->GetRefCount(), 1);
}

TEST(Records, NineteenArgumentPathParams)
{
    RUV::CObjectPtr<CProbe> pSpace(new CProbe);
    CColor red;
    red.m_nCount = 1;
    red.m_aComponents[0] = 1;
    CStrokeShape shape;
    shape.m_dLineWidth = 3;
    shape.m_DashArray.push_back(2);
    // The fill comes first as color space, color, pattern and alpha, then the stroke in the same
    // order. The probe is thus the fill's color space and the stroke's pattern, with null in the
    // other two places. The single blend mode at the end goes to both sides.
    CPathParams p(pSpace, red, nullptr, 0.5, eAlphaIsShape, eOverprintMode0, ePDFFillEvenOdd, nullptr, red, pSpace,
                  0.25, eAlphaIsOpacity, eOverprintNonzeroMode, shape, true, ePDFFillEvenOdd, 2, eIntentSaturation,
                  eBlendScreen);
    // The probe has several interface bases, each with its own address inside the object. The cast
    // picks the base that the member points to, so both sides are compared as the same pointer
    // type.
    EXPECT_EQ(p.m_Fill.m_pColorSpace.get(), static_cast<IColorSpace*>(pSpace.get()));
    EXPECT_EQ(p.m_Stroke.m_pPattern.get(), static_cast<IPattern*>(pSpace.get()));
    EXPECT_EQ(p.m_Fill.m_Transparency.m_iBlendMode, eBlendScreen);
    EXPECT_EQ(p.m_Stroke.m_Transparency.m_iBlendMode, eBlendScreen);
    EXPECT_EQ(p.m_Stroke.m_Transparency.m_dAlpha, 0.25);
    EXPECT_EQ(p.m_Fill.m_iFillRule, ePDFFillEvenOdd);
    EXPECT_EQ(p.m_Stroke.m_dLineWidth, 3);
    EXPECT_EQ(p.m_Stroke.m_DashArray.size(), 1);
    EXPECT_TRUE(p.m_bClip);
    EXPECT_EQ(p.m_iRenderingIntent, eIntentSaturation);
    EXPECT_TRUE(p.m_Fill.Paints());
    EXPECT_TRUE(p.m_Stroke.Paints());
    // One reference belongs to pSpace, one to the fill's color space and one to the stroke's
    // pattern. Passing the pointer to the constructor leaves no extra count behind.
    EXPECT_EQ(pSpace->GetRefCount(), 3);
}

TEST(Text, AdjustmentsFollowTheTJRule)
{
    unsigned char const a = 'A', b = 'B', c = 'C';
    CText text;
    text.AddString(&a, 1);
    text.AddAdjustment(-120);
    text.AddString(&b, 1);
    // Adjustments between two strings add up: 30 and -30 give 0 for the third string. If the last
    // one replaced the earlier one, m_Adjustments[2] would be -30.
    text.AddAdjustment(30);
    text.AddAdjustment(-30);
    text.AddString(&c, 1);
    ASSERT_EQ(text.GetCount(), 3);
    EXPECT_EQ(text.m_Lengths[0], 1u);
    EXPECT_EQ(text.m_Lengths[2], 1u);
    // An adjustment is stored at the index of the string that follows it, so -120 sits at index 1,
    // before B. Once one nonzero value exists the array has an entry for each string, and the
    // first gets 0.
    ASSERT_EQ(text.m_Adjustments.size(), 3);
    EXPECT_EQ(text.m_Adjustments[0], 0);
    EXPECT_EQ(text.m_Adjustments[1], -120);
    EXPECT_EQ(text.m_Adjustments[2], 0);

    CText zero;
    zero.AddString(&a, 1);
    zero.AddAdjustment(0);
    zero.AddString(&b, 1);
    // A zero adjustment alone does not create the array, so an empty m_Adjustments means that no
    // string is shifted. Code that reads it must check the size before indexing.
    EXPECT_EQ(zero.m_Adjustments.size(), 0);

    CText leading;
    leading.AddAdjustment(50);
    leading.AddString(&a, 1);
    ASSERT_EQ(leading.m_Adjustments.size(), 1);
    // An adjustment made before the first string is kept and lands at index 0 when that string
    // arrives.
    EXPECT_EQ(leading.m_Adjustments[0], 50);

    CText copy(text);
    EXPECT_TRUE(copy == text);
    // Equality compares contents, while this line compares addresses: the copy has its own string
    // buffers, so either text can be destroyed first.
    EXPECT_NE(copy.m_Strings[0], text.m_Strings[0]);
}

TEST(Operators, MoveLeavesTheSourceEmpty)
{
    CTempOperator a = COperator::MakeTransform(RUV::CTransformMatrix(2, 0, 0, 2, 0, 0));
    CTempOperator b(std::move(a));
    // Reading the source after the move is intended here. It must hold type 0, parameter kind 0
    // and a null pointer, because its destructor still runs and must not free the record that b
    // now owns.
    EXPECT_EQ(a.m_iType, 0);
    EXPECT_EQ(a.m_iParamsType, 0);
    EXPECT_EQ(a.m_pParams, nullptr);
    EXPECT_EQ(b.m_iType, COperator::eModifyTransform);
    // The second move goes from the temporary type to COperator and has to empty its source in the
    // same way.
    COperator c(std::move(b));
    EXPECT_EQ(b.m_iType, 0);
    ASSERT_NE(c.GetMatrix(), nullptr);
    EXPECT_EQ(c.GetMatrix()->a, 2);
    c = COperator::MakeSave(); // frees the matrix
    EXPECT_EQ(c.m_iType, COperator::eSave);
}

TEST(Operators, UnusedAndUnknownParameterKindsOwnNothing)
{
    int dummy = 0;
    // None of these kinds marks a record that the operator owns. Clone therefore copies the raw
    // pointer unchanged, and both objects keep pointing at the local variable.
    for (int32_t iParams : {0, 5, 9, 42}) {
        COperator op(COperator::eSave, iParams, &dummy);
        COperator clone = op.Clone();
        EXPECT_EQ(clone.m_pParams, &dummy);
        EXPECT_EQ(clone.m_iParamsType, iParams);
        // Both destroyed without freeing the stack object.
    }
}

TEST(Operators, CloneSharesReferencesAndCopiesArrays)
{
    RUV::CObjectPtr<CProbe> pProbe(new CProbe);
    RUV::CObjectPtr<CPathProbe> pPath(new CPathProbe);
    // The operator made from this record takes ownership, so the test does not delete it. The raw
    // pointer stays usable for comparisons as long as op lives and is not reassigned.
    auto* pParams = new CPaintPathParams(pPath.get());
    pParams->m_Fill.m_pColorSpace = pProbe.get();
    pParams->m_Stroke.m_pPattern = pProbe.get();
    pParams->m_Fill.m_Transparency.m_pSoftMask = pProbe.get();
    pParams->m_Stroke.m_DashArray.push_back(4);
    COperator op = COperator::Make(pParams);
    // The count is 4 here: pProbe itself plus the color space, the pattern and the soft mask of
    // the record.
    int32_t const nBefore = pProbe->GetRefCount();
    {
        COperator clone = op.Clone();
        auto* pClone = clone.GetPathParams();
        ASSERT_NE(pClone, nullptr);
        EXPECT_NE(pClone, pParams);
        EXPECT_EQ(pClone->m_pPath.get(), pParams->m_pPath.get());
        EXPECT_EQ(pClone->m_Fill.m_pColorSpace.get(), pParams->m_Fill.m_pColorSpace.get());
        // The clone takes a reference for each of its three members, which raises the count from 4
        // to 7. The path goes to 3: pPath, the original record and the clone.
        EXPECT_EQ(pProbe->GetRefCount(), nBefore + 3);
        EXPECT_EQ(pPath->GetRefCount(), 3);
        // The dash array is a value, not a shared object, so growing it in the clone must leave
        // the original at one element.
        pClone->m_Stroke.m_DashArray.push_back(5);
        EXPECT_EQ(pParams->m_Stroke.m_DashArray.size(), 1);
    }
    EXPECT_EQ(pProbe->GetRefCount(), nBefore);
}

TEST(Operators, TextCloneAndAssignment)
{
    RUV::CObjectPtr<CProbe> pFont(new CProbe);
    auto* pParams = new CPaintTextParams(true);
    unsigned char const bytes[] = {1, 2, 3};
    for (int i = 0; i < 3; ++i) {
        // The fragments get sizes 10, 11 and 12, so the size tells later which of them sits at
        // which index.
        auto* f = new CTextFragmentParams(pFont.get(), 10 + i);
        f->m_Text.AddString(bytes, 3);
        f->m_Stroke.m_DashArray.push_back(i);
        pParams->AddFragment(f);
    }
    COperator op = COperator::Make(pParams);
    COperator clone = op.Clone();
    auto* pClone = clone.GetTextParams();
    ASSERT_EQ(pClone->m_Fragments.size(), 3);
    EXPECT_TRUE(pClone->m_bKnockout);
    for (int i = 0; i < 3; ++i) {
        EXPECT_NE(pClone->m_Fragments[i], pParams->m_Fragments[i]);
        EXPECT_EQ(pClone->m_Fragments[i]->m_pFont.get(), static_cast<IFont*>(pFont.get()));
        EXPECT_TRUE(pClone->m_Fragments[i]->m_Text == pParams->m_Fragments[i]->m_Text);
        EXPECT_NE(pClone->m_Fragments[i]->m_Text.m_Strings[0], pParams->m_Fragments[i]->m_Text.m_Strings[0]);
    }
    // One reference is held by pFont, three by the original fragments and three by the cloned
    // ones.
    EXPECT_EQ(pFont->GetRefCount(), 7);

    // Self-assignment keeps the fragments.
    CPaintTextParams& self = *pParams;
    // An assignment that deleted the old fragments before copying would destroy its own source
    // here. Going through a reference makes the self-assignment less visible to the compiler.
    self = *pParams;
    ASSERT_EQ(pParams->m_Fragments.size(), 3);
    EXPECT_EQ(pParams->m_Fragments[2]->m_dFontSize, 12);

    CPaintTextParams other(false);
    other = *pParams;
    EXPECT_EQ(other.m_Fragments.size(), 3);
    // Removing index 1 drops the fragment of size 11 and moves the next one down, so size 12 is
    // then found at index 1.
    other.DeleteFragment(1);
    EXPECT_EQ(other.m_Fragments.size(), 2);
    EXPECT_EQ(other.m_Fragments[1]->m_dFontSize, 12);
}

TEST(Operators, EveryRecordKindClonesAndDies)
{
    RUV::CObjectPtr<CProbe> pProbe(new CProbe);
    std::vector<COperator> ops;
    ops.emplace_back(COperator::MakeSave());
    ops.emplace_back(COperator::MakeRestore());
    ops.emplace_back(COperator::MakeTransform(RUV::CTransformMatrix()));
    RUV::CObjectPtr<CPathProbe> pPath(new CPathProbe);
    ops.emplace_back(COperator::Make(new CPaintPathParams(pPath.get())));
    auto* pImage = new CPaintImageParams;
    pImage->m_Transparency.m_pSoftMask = pProbe.get();
    ops.emplace_back(COperator::Make(pImage));
    auto* pMask = new CPaintImageMaskParams;
    pMask->m_Paint.m_pColorSpace = pProbe.get();
    ops.emplace_back(COperator::Make(pMask));
    ops.emplace_back(COperator::Make(new CPaintGroupParams));
    auto* pShading = new CPaintShadingParams;
    // A null transfer function is put in explicitly, so cloning and destroying the record must
    // cope with an empty slot.
    pShading->m_TransferFunction.m_apFunctions[0] = nullptr;
    ops.emplace_back(COperator::Make(pShading));
    ops.emplace_back(COperator::Make(new CPaintTextParams(false)));
    std::vector<COperator> clones;
    for (COperator const& op : ops)
        clones.push_back(op.Clone());
    for (size_t i = 0; i < ops.size(); ++i) {
        EXPECT_EQ(clones[i].m_iType, ops[i].m_iType);
        EXPECT_EQ(clones[i].m_iParamsType, ops[i].m_iParamsType);
        // Save and restore carry no record, so both pointers are null and would compare equal.
        // Only operators with a record must show a different address in the clone.
        if (ops[i].m_pParams) {
            EXPECT_NE(clones[i].m_pParams, ops[i].m_pParams);
        }
    }
    // pProbe holds one reference, and the image's soft mask and the image mask's color space add
    // one each in both lists: 1 + 2 + 2 = 5. The path occurs in one record per list, which gives 1
    // + 1 + 1 = 3.
    EXPECT_EQ(pProbe->GetRefCount(), 5);
    EXPECT_EQ(pPath->GetRefCount(), 3);
    ops.clear();
    clones.clear();
    EXPECT_EQ(pProbe->GetRefCount(), 1);
    EXPECT_EQ(pPath->GetRefCount(), 1);
}

// An extractor over a list of operators.
class CSource : public RUV::CObject, public IExtractor<COperator> {
public:
    explicit CSource(int n) : m_n(n) {}
    using RUV::CObject::AddRef;
    using RUV::CObject::IsValid;
    using RUV::CObject::Release;

protected:
    bool OnIsValid() const override { return true; }
    void OnReset() override { m_i = 0; }
    CTempOperator OnGetNext() override
    {
        // An operator of type 0 marks the end. The position does not move past m_n, so further
        // calls give the end again until a reset.
        if (m_i >= m_n)
            return CTempOperator();
        ++m_i;
        // The position is raised before the test, so odd calls give a save and even calls a
        // transform. Five operators come out as save, transform, save, transform, save.
        return m_i % 2 ? COperator::MakeSave() : COperator::MakeTransform(RUV::CTransformMatrix());
    }

private:
    int m_n;
    int m_i = 0;
};

class CNoTransforms : public Filter::CExtractor<COperator> {
public:
    using Filter::CExtractor<COperator>::CExtractor;
    bool m_bRejectAll = false;

protected:
    // True keeps the operator and false makes the extractor go on to the next one. The flag is
    // read on each call, so a test can switch it between passes.
    bool Filter(COperator& op) override { return !m_bRejectAll && op.m_iType != COperator::eModifyTransform; }
};

TEST(Extractors, FilterPassesAcceptedOperators)
{
    RUV::CObjectPtr<CSource> pSource(new CSource(5));
    RUV::CObjectPtr<CNoTransforms> pFilter(new CNoTransforms(pSource.get()));
    int n = 0;
    for (;;) {
        COperator op = pFilter->GetNext();
        if (!op.m_iType)
            break;
        EXPECT_EQ(op.m_iType, COperator::eSave);
        ++n;
    }
    // Of the five source operators, the first, third and fifth are saves; the two transforms are
    // skipped inside GetNext.
    EXPECT_EQ(n, 3);
    // Exhausted: keeps answering the end; after a reset the first operator comes again.
    EXPECT_EQ(COperator(pFilter->GetNext()).m_iType, 0);
    // Resetting the filter must also reset its source, since the position is kept there.
    pFilter->Reset();
    EXPECT_EQ(COperator(pFilter->GetNext()).m_iType, COperator::eSave);

    pFilter->m_bRejectAll = true;
    pFilter->Reset();
    // With everything rejected, GetNext has to run to the end of the source and return the end
    // mark. If the mark also needed the filter's approval, the call would never return.
    EXPECT_EQ(COperator(pFilter->GetNext()).m_iType, 0);

    RUV::CObjectPtr<Filter::CExtractor<COperator>> pPlain(new Filter::CExtractor<COperator>(pSource.get()));
    // pPlain shares pSource with pFilter, and the previous pass left that source exhausted. The
    // reset brings it back to the first operator. The unmodified Filter accepts both kinds, so the
    // transform now comes through.
    pPlain->Reset();
    EXPECT_EQ(COperator(pPlain->GetNext()).m_iType, COperator::eSave);
    EXPECT_EQ(COperator(pPlain->GetNext()).m_iType, COperator::eModifyTransform);
}

TEST(Metadata, EntriesMoveAndClone)
{
    unsigned short const value[] = {'v', 0};
    CMetadataEntry a("Title", value);
    EXPECT_EQ(a.m_iType, CMetadataEntry::eText);
    CTempMetadataEntry t(std::move(a));
    // The moved-from entry must give up its key and become eNone, or its destructor and that of
    // the new owner would both free the same text.
    EXPECT_EQ(a.m_iType, CMetadataEntry::eNone);
    EXPECT_EQ(a.m_szKey, nullptr);
    CMetadataEntry b(std::move(t));
    EXPECT_STREQ(b.m_szKey, "Title");
    CMetadataEntry c = b.Clone();
    // This compares addresses, not text: the clone has its own copy of the key and does not depend
    // on b.
    EXPECT_NE(c.m_szKey, b.m_szKey);
    EXPECT_EQ(c.m_pValue[0], 'v');
}

} // namespace
