// Builds document graphs in memory through the factory interfaces, steered by a source
// of choices: a seeded generator for the tests and the benchmark, the input bytes for the
// fuzz target. Graphs hold every operator kind and every resource kind, shared and
// unshared, with and without ids, and (when asked) content that paints itself directly
// or through a cycle.
#pragma once

#include <string>

#include "memdoc.h"

#include <cstdint>
#include <random>

namespace MemDoc {

class CChoices {
public:
    virtual ~CChoices() = default;
    // A number from 0 to n - 1 (0 for n of 0 or 1).
    virtual uint32_t Next(uint32_t n) = 0;
    bool Coin(uint32_t nPercent) { return Next(100) < nPercent; }
};

class CRandomChoices : public CChoices {
public:
    explicit CRandomChoices(uint32_t nSeed) : m_engine(nSeed) {}
    uint32_t Next(uint32_t n) override { return n > 1 ? std::uniform_int_distribution<uint32_t>(0, n - 1)(m_engine) : 0; }

private:
    std::mt19937 m_engine;
};

// Reads one byte per choice; zeros once the bytes are used up.
class CByteChoices : public CChoices {
public:
    CByteChoices(uint8_t const* pData, size_t nSize) : m_pData(pData), m_nSize(nSize) {}
    uint32_t Next(uint32_t n) override
    {
        if (n <= 1 || m_nPos >= m_nSize)
            return 0;
        return m_pData[m_nPos++] % n;
    }

private:
    uint8_t const* m_pData;
    size_t m_nSize;
    size_t m_nPos = 0;
};

struct CGraphOptions {
    int m_nMaxPages = 3;
    int m_nMaxOperators = 8;
    // Nesting of content inside content while building.
    int m_nMaxDepth = 3;
    // Content may paint the group, pattern, soft mask or font it belongs to.
    bool m_bCycles = false;
    // Percent of references that reuse a resource made before.
    uint32_t m_nSharePercent = 40;
    // Text operators (and with them fonts); off for a target that cannot copy fonts yet.
    bool m_bText = true;
    // Every restore closes a save of the same content and every save is closed, as PDF
    // content must be.
    bool m_bBalanced = false;
    // Metadata on pages (a PDF page has none of its own).
    bool m_bPageMetadata = true;
    // Programs that embedded fonts of these formats carry instead of random bytes (for a
    // target that reads the programs it embeds); empty keeps the random bytes. The random
    // bytes are drawn either way, so a seed makes the same graph.
    std::string m_Type1Program;
    std::string m_TrueTypeProgram;
    std::string m_CffProgram;
};

class CGraphBuilder {
public:
    CGraphBuilder(CChoices& choices, CGraphOptions const& options) : m_choices(choices), m_options(options) {}

    // Pages with and without boxes, metadata, content of every operator kind.
    void BuildDocument(CMemDocument& document);
    void BuildBatch(CMemBatch& batch, int nDocuments);

    // One operator of a random kind (kind 0 never) for content of the container.
    CTempOperator MakeOperator(CMemContainer* pContainer, int nDepth);
    // One resource of each family.
    RUV::CObjectPtr<IColorSpace> ColorSpace(int nDepth);
    RUV::CObjectPtr<IFunction> Function(int nDepth);
    RUV::CObjectPtr<IFont> Font(int nDepth);
    RUV::CObjectPtr<IImage> Image(int nDepth);
    RUV::CObjectPtr<IImageMask> ImageMask();
    RUV::CObjectPtr<IShading> Shading(int nDepth);
    RUV::CObjectPtr<IPattern> Pattern(int nDepth);
    RUV::CObjectPtr<ITransparencyGroup> Group(int nDepth);
    RUV::CObjectPtr<ISoftMask> SoftMask(int nDepth);
    RUV::CObjectPtr<IPath> Path();

    void SetContainer(CMemContainer* pContainer) { m_pContainer = pContainer; }

private:
    void FillContent(IContentStream* pStream, int nDepth);
    void FillPaint(CPaint& paint, int nDepth);
    void FillTransparency(CTransparency& transparency, int nDepth);
    void FillTransfer(CTransferFunction& transfer, int nDepth);
    void FillPathParams(CPathParams& params, int nDepth);
    CColor RandomColor(int n);
    double Number();
    RUV::CRect Rect();
    RUV::CTransformMatrix Matrix();
    RUV::CObjectPtr<RUV::IBasicStream<unsigned char>> Bytes(bool bMayBeNull);
    // Bytes(false) drawn, then the program instead when it is given.
    RUV::CObjectPtr<RUV::IBasicStream<unsigned char>> Program(std::string const& program);
    RUV::CObjectPtr<IImageCompression> Compression();
    RUV::CObjectPtr<IToUnicode> ToUnicode();
    RUV::CObjectPtr<IDeviceColorSpace> DeviceSpace();
    template <class T>
    RUV::CObjectPtr<T> Reuse(std::vector<RUV::CObjectPtr<T>>& pool);

    CChoices& m_choices;
    CGraphOptions m_options;
    CMemContainer* m_pContainer = nullptr;
    std::vector<RUV::CObjectPtr<IColorSpace>> m_ColorSpaces;
    std::vector<RUV::CObjectPtr<IFunction>> m_Functions;
    std::vector<RUV::CObjectPtr<IFont>> m_Fonts;
    std::vector<RUV::CObjectPtr<IImage>> m_Images;
    std::vector<RUV::CObjectPtr<IShading>> m_Shadings;
    std::vector<RUV::CObjectPtr<IPattern>> m_Patterns;
    std::vector<RUV::CObjectPtr<ITransparencyGroup>> m_Groups;
    std::vector<RUV::CObjectPtr<ISoftMask>> m_SoftMasks;
    // Resources whose content is being built (what a cycle may point back to).
    std::vector<RUV::CObjectPtr<ITransparencyGroup>> m_OpenGroups;
    std::vector<RUV::CObjectPtr<IPattern>> m_OpenPatterns;
    std::vector<RUV::CObjectPtr<IFont>> m_OpenFonts;
    std::vector<RUV::CObjectPtr<ISoftMask>> m_OpenSoftMasks;
};

} // namespace MemDoc
