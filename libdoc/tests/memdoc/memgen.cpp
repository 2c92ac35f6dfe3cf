// The graph builder of the in-memory documents. Every draw of the random choices is its own
// statement, in the order the graphs were first made in: the order of a call's arguments is
// the compiler's own, and a seed must make the same graph whatever compiled it.
#include "memgen.h"

#include <string>

namespace MemDoc {

namespace {

// Makes no copy: the pointer reaches into s and is good only while s lives. A temporary, as in
// U16(u"memgen"), lasts to the end of the full expression, so the text has to be read or copied by
// then.
unsigned short const* U16(std::u16string const& s)
{
    return reinterpret_cast<unsigned short const*>(s.c_str());
}

} // namespace

// Answers a resource made earlier, or null to tell the caller to make a new one. With an empty
// pool the test stops before the coin, so nothing is drawn; otherwise a coin is drawn, and a
// second draw follows when it falls for sharing. Swapping the two conditions would change the
// graph of every seed.
template <class T>
RUV::CObjectPtr<T> CGraphBuilder::Reuse(std::vector<RUV::CObjectPtr<T>>& pool)
{
    if (pool.empty() || !m_choices.Coin(m_options.m_nSharePercent))
        return {};
    return pool[m_choices.Next(static_cast<uint32_t>(pool.size()))];
}

// Gives eighths from -125 to 124.875; a draw of 1003, for example, becomes 3 / 8 = 0.375. Eighths
// are exact in a double, so a value survives copying and comparing without rounding.
double CGraphBuilder::Number()
{
    // The cast to int comes before the subtraction: a draw of 999 has to give -1, and in unsigned
    // arithmetic it would wrap to 4294967295.
    return static_cast<double>(static_cast<int>(m_choices.Next(2000)) - 1000) / 8.0;
}

// The corners are drawn independently and not sorted, so the first can lie to the right of or
// above the second. The draws run from the last argument to the first.
RUV::CRect CGraphBuilder::Rect()
{
    double const d = Number(), c = Number(), b = Number(), a = Number();
    return RUV::CRect(a, b, c, d);
}

// Half of the matrices are the default one, at the cost of a single draw. The others take six
// more, and nothing keeps them from being degenerate.
RUV::CTransformMatrix CGraphBuilder::Matrix()
{
    if (m_choices.Coin(50))
        return RUV::CTransformMatrix();
    double const f = Number(), e = Number(), d = Number(), c = Number(), b = Number(), a = Number();
    return RUV::CTransformMatrix(a, b, c, d, e, f);
}

// Gives n components in steps of 1/255: a draw of 51 becomes 0.2. With n 0 the colour is empty and
// nothing is drawn.
CColor CGraphBuilder::RandomColor(int n)
{
    CColor c;
    c.m_nCount = n;
    for (int i = 0; i < n && i < CColor::c_nMaxComponents; ++i)
        c.m_aComponents[i] = m_choices.Next(256) / 255.0;
    return c;
}

// Answers null, an empty stream or up to 23 random bytes; null and empty are different cases that
// a copy has to keep apart. When null is not allowed no coin is drawn, so the flag itself changes
// the sequence of draws.
RUV::CObjectPtr<RUV::IBasicStream<unsigned char>> CGraphBuilder::Bytes(bool bMayBeNull)
{
    if (bMayBeNull && m_choices.Coin(30))
        return {};
    std::string bytes(m_choices.Next(24), '\0');
    for (char& c : bytes)
        c = static_cast<char>(m_choices.Next(256));
    return MakeStream(bytes);
}

RUV::CObjectPtr<RUV::IBasicStream<unsigned char>> CGraphBuilder::Program(std::string const& program)
{
    // The random bytes are drawn even when a real program is given and they are thrown away. A
    // seed thus makes the same graph around the font whether or not the option holds a program.
    RUV::CObjectPtr<RUV::IBasicStream<unsigned char>> pRandom = Bytes(false);
    return program.empty() ? pRandom : MakeStream(program);
}

RUV::CObjectPtr<IDeviceColorSpace> CGraphBuilder::DeviceSpace()
{
    static IDeviceColorSpace::TDeviceType const types[] = {IDeviceColorSpace::eDeviceGray, IDeviceColorSpace::eDeviceRGB,
                                                           IDeviceColorSpace::eDeviceCMYK,
                                                           IDeviceColorSpace::eDeviceYCbCr};
    return m_pContainer->CreateDeviceColorSpace(types[m_choices.Next(4)]);
}

// Makes or reuses one colour space. Spaces that need others call back into this method or into
// Function with a greater depth, and the depth limits the choice of kinds. The answer is null when
// the factory answers null.
RUV::CObjectPtr<IColorSpace> CGraphBuilder::ColorSpace(int nDepth)
{
    if (auto p = Reuse(m_ColorSpaces))
        return p;
    RUV::CObjectPtr<IColorSpace> p;
    // Kinds 0 to 3 need no other resource, so at the greatest depth the choice is cut to these and
    // the recursion ends.
    uint32_t const iKind = m_choices.Next(nDepth >= m_options.m_nMaxDepth ? 4 : 8);
    switch (iKind) {
    case 0:
        // The space comes back as a temporary whose reference lasts to the end of the statement,
        // by which time p holds its own. The way over get() turns the derived pointer into one to
        // the base interface.
        p = DeviceSpace().get();
        break;
    case 1:
    {
        // Declarators in one declaration are evaluated from left to right, so gamma is drawn first
        // and white last. Inside the call the order would be open.
        CColor const gamma = RandomColor(1), black = RandomColor(3), white = RandomColor(3);
        p = m_pContainer->CreateCalGrayColorSpace(white, black, gamma).get();
    }
        break;
    case 2: {
        double m[9];
        for (double& v : m)
            v = Number();
        CColor const gamma = RandomColor(3), black = RandomColor(3), white = RandomColor(3);
        p = m_pContainer->CreateCalRGBColorSpace(RUV::CSlice<double>(m, 9), white, black, gamma).get();
        break;
    }
    case 3: {
        // Fixed limits that take no draw; only the two colours of this kind are random.
        double range[4] = {-100, 100, -50, 50};
        CColor const black = RandomColor(3), white = RandomColor(3);
        p = m_pContainer->CreateLabColorSpace(white, black, RUV::CSlice<double const>(range, 4)).get();
        break;
    }
    case 4: {
        RUV::CObjectPtr<IColorSpace> pAlternate;
        if (m_choices.Coin(70))
            pAlternate = ColorSpace(nDepth + 1);
        // Only one argument of this call draws, so the open order of evaluation does no harm. The
        // alternate has to be made in a statement before it.
        p = m_pContainer->CreateICCBasedColorSpace(Bytes(false), pAlternate).get();
        break;
    }
    case 5: {
        RUV::CObjectPtr<IColorSpace> pBase = DeviceSpace().get();
        // A table of 3, 6, 9 or 12 bytes with the same value throughout; only its length is drawn.
        std::string lookup(3 * (1 + m_choices.Next(4)), '\x7f');
        p = m_pContainer
                ->CreateIndexedColorSpace(
                    RUV::CSlice<unsigned char const>(reinterpret_cast<unsigned char const*>(lookup.data()),
                                                     lookup.size()),
                    pBase)
                .get();
        break;
    }
    case 6: {
        // The name stays in a variable because c_str() points into it and has to be good during
        // the call. It ranges from Spot0 to Spot99.
        std::string const name = "Spot" + std::to_string(m_choices.Next(100));
        RUV::CObjectPtr<IFunction> const pTint = Function(nDepth + 1);
        RUV::CObjectPtr<IColorSpace> const pAlternate = ColorSpace(nDepth + 1);
        p = m_pContainer->CreateSeparationColorSpace(name.c_str(), pAlternate, pTint).get();
        break;
    }
    default: {
        // One to three colorants. Their names take no draw, so there is always an Ink0 for the
        // spot colorant below to refer to.
        int const n = 1 + static_cast<int>(m_choices.Next(3));
        std::vector<std::string> names;
        for (int i = 0; i < n; ++i)
            names.push_back("Ink" + std::to_string(i));
        std::vector<char const*> texts;
        // The pointers are collected in a second loop, once names is complete. Taken while it
        // still grew, they could dangle, as a vector moves its strings when it reallocates.
        for (auto const& s : names)
            texts.push_back(s.c_str());
        RUV::CObjectPtr<IColorSpace> pProcess;
        std::vector<char const*> processTexts;
        // The process space and its four names are set together; without them a null space and an
        // empty list are passed.
        if (m_choices.Coin(50)) {
            pProcess = m_pContainer->CreateDeviceColorSpace(IDeviceColorSpace::eDeviceCMYK).get();
            processTexts = {"Cyan", "Magenta", "Yellow", "Black"};
        }
        RUV::CObjectPtr<IFunction> const pTint = Function(nDepth + 1);
        RUV::CObjectPtr<IColorSpace> const pAlternate = ColorSpace(nDepth + 1);
        RUV::CObjectPtr<INChannelColorSpace> pNew = m_pContainer->CreateNChannelColorSpace(
            RUV::CSlice<char const* const>(texts.data(), texts.size()), pAlternate, pTint, pProcess,
            RUV::CSlice<char const* const>(processTexts.data(), processTexts.size()));
        // Adds a spot colorant to about half of the new spaces. pNew is tested first, so a failed
        // factory call draws no coin here.
        if (pNew && m_choices.Coin(50)) {
            RUV::CObjectPtr<IFunction> const pSpotTint = Function(nDepth + 1);
            RUV::CObjectPtr<IColorSpace> const pGray =
                m_pContainer->CreateDeviceColorSpace(IDeviceColorSpace::eDeviceGray).get();
            // Made straight from the container and not put into the pool, so it is not picked
            // elsewhere as a shared space.
            RUV::CObjectPtr<ISeparationColorSpace> pSpot =
                m_pContainer->CreateSeparationColorSpace("Ink0", pGray, pSpotTint);
            if (pSpot)
                pNew->AddSpotColorant(pSpot);
        }
        p = pNew.get();
        break;
    }
    }
    // Entered after the space and the ones it needs are complete. A space therefore cannot pick
    // itself from the pool while it is being built, and colour spaces form no cycles.
    if (p)
        m_ColorSpaces.push_back(p);
    return p;
}

// Makes or reuses a function with one input and one to three outputs. Stitching and array
// functions call back for their parts one level deeper.
RUV::CObjectPtr<IFunction> CGraphBuilder::Function(int nDepth)
{
    if (auto p = Reuse(m_Functions))
        return p;
    // The arrays are as long as the largest case needs, and the slices view the part in use: with
    // n = 2 the range is {0, 0} to {1, 1}. They are locals, so the views are good only during this
    // call.
    double domain0[] = {0, 0}, domain1[] = {1, 1}, range0[] = {0, 0, 0}, range1[] = {1, 1, 1};
    int const m = 1;
    int const n = 1 + static_cast<int>(m_choices.Next(3));
    RUV::CSlice<double> dl(domain0, m), du(domain1, m), rl(range0, n), ru(range1, n);
    RUV::CObjectPtr<IFunction> p;
    // Kinds 0 and 1 have no functions inside, which ends the recursion at the greatest depth.
    switch (m_choices.Next(nDepth >= m_options.m_nMaxDepth ? 2 : 5)) {
    case 0: {
        int size[] = {2};
        double e0[] = {0}, e1[] = {1};
        // Drawn before the interpolation order, as a statement of its own, because both feed the
        // same call. The range slices are passed twice below, the second time as decode limits, so
        // the samples spread over the whole range.
        RUV::CObjectPtr<RUV::IBasicStream<unsigned char>> const pSamples = Bytes(false);
        auto const iOrder = m_choices.Coin(50) ? ISampledFunction::eLinear : ISampledFunction::eCubic;
        p = m_pContainer
                ->CreateSampledFunction(dl, du, rl, ru, RUV::CSlice<int>(size, 1), 8, iOrder, RUV::CSlice<double>(e0, 1),
                                        RUV::CSlice<double>(e1, 1), rl, ru, pSamples)
                .get();
        break;
    }
    case 1: {
        // The first n entries are used. With three outputs the first rises from 0 to 1, the second
        // stays at 0.5 and the third falls from 1 to 0; the exponent is 1, 2 or 3.
        double c0[] = {0, 0.5, 1}, c1[] = {1, 0.5, 0};
        p = m_pContainer
                ->CreateExponentialFunction(dl, du, rl, ru, RUV::CSlice<double>(c0, n), RUV::CSlice<double>(c1, n),
                                            1 + m_choices.Next(3))
                .get();
        break;
    }
    case 2: {
        // k may be 0, which gives a stitching function without parts and with empty bounds and
        // encode lists: an edge case that a copy has to survive.
        int const k = static_cast<int>(m_choices.Next(4));
        RUV::CObjectArray<IFunction*> functions;
        std::vector<double> bounds, e0, e1;
        for (int i = 0; i < k; ++i) {
            RUV::CObjectPtr<IFunction> pSub = Function(nDepth + 1);
            functions.Add(static_cast<IResource*>(pSub.get()));
            e0.push_back(0);
            e1.push_back(1);
            // The first round adds no bound, because bounds lie between the parts: k = 3 gives 1/3
            // and 2/3, and k = 1 gives none.
            if (i)
                bounds.push_back(i / double(k));
        }
        p = m_pContainer
                ->CreateStitchingFunction(dl, du, RUV::CSlice<double>(), RUV::CSlice<double>(), functions,
                                          RUV::CSlice<double>(bounds.data(), bounds.size()),
                                          RUV::CSlice<double>(e0.data(), e0.size()),
                                          RUV::CSlice<double>(e1.data(), e1.size()))
                .get();
        break;
    }
    case 3:
        p = m_pContainer->CreatePostScriptFunction(dl, du, rl, ru, MakeStream("{ dup dup }")).get();
        break;
    default: {
        RUV::CObjectArray<IFunction*> functions;
        // One sub-function for each output, so n is used here as the length of the list.
        for (int i = 0; i < n; ++i) {
            RUV::CObjectPtr<IFunction> pSub = Function(nDepth + 1);
            functions.Add(static_cast<IResource*>(pSub.get()));
        }
        p = m_pContainer->CreateArrayFunction(functions).get();
        break;
    }
    }
    // As with colour spaces, a function becomes available for sharing only when it is complete, so
    // it cannot contain itself.
    if (p)
        m_Functions.push_back(p);
    return p;
}

// Answers null in about 40 of 100 calls. Maps are not pooled, and a chain made here has at most
// two links: the base gets fixed bytes and no base of its own. Loops need SetToUnicodeBase.
RUV::CObjectPtr<IToUnicode> CGraphBuilder::ToUnicode()
{
    if (m_choices.Coin(40))
        return {};
    RUV::CObjectPtr<IToUnicode> pBase;
    if (m_choices.Coin(30))
        pBase = m_pContainer->CreateToUnicode(MakeStream("base"), nullptr);
    return m_pContainer->CreateToUnicode(Bytes(false), pBase);
}

// Makes a simple, CID or Type 3 font, or answers one that exists. Type 3 glyphs hold content of
// their own, so this method and FillContent call each other; m_OpenFonts lists the fonts now being
// built on that way.
RUV::CObjectPtr<IFont> CGraphBuilder::Font(int nDepth)
{
    // Inside the glyph of an unfinished Type 3 font, this can answer that same font and so close a
    // cycle. The option is tested first: with cycles off no coin is drawn and the list is not
    // read.
    if (m_options.m_bCycles && !m_OpenFonts.empty() && m_choices.Coin(30))
        return m_OpenFonts[m_choices.Next(static_cast<uint32_t>(m_OpenFonts.size()))];
    if (auto p = Reuse(m_Fonts))
        return p;
    std::u16string const name = u"Font" + std::u16string(1, static_cast<char16_t>(u'A' + m_choices.Next(26)));
    RUV::CRect const box = Rect();
    auto const flags = m_choices.Coin(50) ? c_fontSymbolic : c_fontNonsymbolic;
    CFontMetrics metrics(U16(u"Family"), nullptr, 400, flags, box, 0, 800, -200, 0, 700, 500, 88, 0, 500, 1000);
    // The codes 32 to 35 get widths of 0, 250 or 500 of their own.
    CGlyphMetrics<double> widths(m_choices.Next(1000));
    for (int i = 0; i < 4; ++i)
        widths.Add(32 + i, m_choices.Next(3) * 250.0);
    // Drawn before the kind is chosen, so the three branches share these draws. Moving it into
    // them would change the graphs.
    RUV::CObjectPtr<IToUnicode> pToUnicode = ToUnicode();
    RUV::CObjectPtr<IFont> p;
    // A Type 3 font is left out at the greatest depth, because its glyphs would open another level
    // of content.
    uint32_t const iKind = m_choices.Next(nDepth >= m_options.m_nMaxDepth ? 2 : 3);
    // A lambda and not a value, because its draws have to fall at the point of the call: after the
    // program in the simple font and after the glyph box in the Type 3 font. A CID font does not
    // call it and draws nothing for it.
    auto simpleEncoding = [&]() -> RUV::CObjectPtr<ISimpleEncoding> {
        switch (m_choices.Next(3)) {
        case 0:
            return {};
        case 1:
            return m_pContainer->CreatePredefinedSimpleEncoding(IPredefinedSimpleEncoding::eWinAnsiEncoding).get();
        default: {
            // The empty braces set the whole table to null, so only the codes 65 and 66 carry a
            // name.
            char const* names[256] = {};
            names[65] = "Alpha";
            names[66] = "Beta";
            RUV::CObjectPtr<IPredefinedSimpleEncoding> pBase;
            if (m_choices.Coin(50))
                pBase = m_pContainer->CreatePredefinedSimpleEncoding(IPredefinedSimpleEncoding::eMacRomanEncoding);
            return m_pContainer->CreateDifferenceEncoding(names, pBase).get();
        }
        }
    };
    if (iKind == 0) {
        // One coin decides the program, the format and the flag, so the three agree. Without
        // embedding, Program is not called and draws nothing.
        bool const bEmbedded = m_choices.Coin(50);
        RUV::CObjectPtr<RUV::IBasicStream<unsigned char>> const pProgram =
            bEmbedded ? Program(m_options.m_Type1Program) : RUV::CObjectPtr<RUV::IBasicStream<unsigned char>>();
        RUV::CObjectPtr<ISimpleEncoding> const pEncoding = simpleEncoding();
        p = m_pContainer
                ->CreateSimpleFont(U16(name), metrics, pEncoding, pToUnicode,
                                   bEmbedded ? IStreamFont::eFormatType1 : IStreamFont::eFormatNone, pProgram, widths,
                                   bEmbedded)
                .get();
    } else if (iKind == 1) {
        CCidSystemInfo info;
        // The same system info goes to the encodings and to the font, so the character collections
        // match.
        info.m_Registry = "Adobe";
        info.m_Ordering = "Identity";
        RUV::CObjectPtr<ICmapEncoding> pEncoding;
        if (m_choices.Coin(50)) {
            pEncoding = m_pContainer->CreateStandardCmapEncoding("Identity-H", info).get();
        } else {
            // An embedded CMap may build on a predefined one; the base is made before the writing
            // mode and the bytes are drawn.
            RUV::CObjectPtr<ICmapEncoding> pBase;
            if (m_choices.Coin(50))
                pBase = m_pContainer->CreateStandardCmapEncoding("Identity-V", info).get();
            auto const iWriting = m_choices.Coin(50) ? eWritingVertical : eWritingHorizontal;
            RUV::CObjectPtr<RUV::IBasicStream<unsigned char>> const pMap = Bytes(false);
            pEncoding = m_pContainer->CreateEmbeddedCMapEncoding("Custom", pMap, pBase, iWriting, info).get();
        }
        bool const bTrueType = m_choices.Coin(50);
        // Only a TrueType font may get a map from CID to glyph. {0, 3, 2, 1} swaps 1 and 3: CID 1
        // shows glyph 3 and CID 3 shows glyph 1. In the other cases the slice is empty.
        std::vector<unsigned short> map;
        if (bTrueType && m_choices.Coin(60))
            map = {0, 3, 2, 1};
        CGlyphMetrics<CVerticalGlyphMetric> vertical(CVerticalGlyphMetric{-1000, 0, 880});
        vertical.AddConstantRange(10, 5, CVerticalGlyphMetric{-500, 250, 880});
        // Program is the one argument that draws; the rest was settled above, so the order of
        // evaluation stays without effect.
        p = m_pContainer
                ->CreateCidFont(U16(name), metrics, pEncoding, pToUnicode,
                                bTrueType ? IStreamFont::eFormatTrueType : IStreamFont::eFormatCFF,
                                Program(bTrueType ? m_options.m_TrueTypeProgram : m_options.m_CffProgram), widths,
                                vertical, info, RUV::CSlice<unsigned short const>(map.data(), map.size()), true)
                .get();
    } else {
        RUV::CRect const glyphBox = Rect();
        RUV::CObjectPtr<ISimpleEncoding> const pEncoding = simpleEncoding();
        RUV::CObjectPtr<IType3Font> pFont = m_pContainer->CreateType3Font(
            U16(name), metrics, pEncoding, pToUnicode, widths, glyphBox, RUV::CTransformMatrix(0.001, 0, 0, 0.001, 0, 0));
        if (pFont) {
            // Listed as open before the glyphs are filled, so their content can find the font.
            // With cycles off the entry is made all the same but not read.
            m_OpenFonts.push_back(RUV::CObjectPtr<IFont>(pFont.get()));
            int const nProcs = 1 + static_cast<int>(m_choices.Next(2));
            for (int i = 0; i < nProcs; ++i) {
                bool const bColored = m_choices.Coin(50);
                // The two possible glyphs are named "a" and "b" and are 500 and 501 wide. A glyph
                // the factory does not answer is skipped, along with the draws for its content.
                RUV::CObjectPtr<ICharProc> pProc =
                    m_pContainer->CreateCharProc(i ? "b" : "a", bColored, 500 + i, Rect());
                if (!pProc)
                    continue;
                // Filled before it is added, so the font receives a glyph whose operators are
                // already there.
                FillContent(pProc, nDepth + 1);
                pFont->AddCharProc(pProc);
            }
            // Taken off before the font enters the pool. Fonts opened inside the glyphs have
            // removed themselves by then, so the last entry is this one.
            m_OpenFonts.pop_back();
            // Shared only once complete: a cycle is made on purpose or not at all.
            m_Fonts.push_back(RUV::CObjectPtr<IFont>(pFont.get()));
            // p is not set in this branch, so running on to the common end would answer null. That
            // is what happens when the Type 3 font could not be made.
            return RUV::CObjectPtr<IFont>(pFont.get());
        }
    }
    if (p)
        m_Fonts.push_back(p);
    return p;
}

// Null, in about one case of six, stands for data without compression. The parameters are fixed
// and do not follow the size of the image; only the globals of JBIG2 draw bytes, and they may be
// null.
RUV::CObjectPtr<IImageCompression> CGraphBuilder::Compression()
{
    switch (m_choices.Next(6)) {
    case 0:
        return {};
    case 1:
        return m_pContainer->CreateJpegCompression(IJpegCompression::eTransformYCC).get();
    case 2:
        return m_pContainer
            ->CreateGenericDataCompression(IGenericDataCompression::eFlate, IGenericDataCompression::ePredictorPNGUp, 3,
                                           8, 16, true)
            .get();
    case 3:
        return m_pContainer->CreateCcittFaxCompression(-1, ICcittFaxCompression::eBlackIs1, 1728).get();
    case 4:
        return m_pContainer->CreateJbig2Compression(Bytes(true)).get();
    default:
        return m_pContainer->CreateJpeg2000Compression().get();
    }
}

// Makes a new mask for each call, as masks are not pooled. Here a mask is either one with an id or
// an inline one.
RUV::CObjectPtr<IImageMask> CGraphBuilder::ImageMask()
{
    bool const bHasId = m_choices.Coin(70);
    bool const bDecodeInverted = m_choices.Coin(50);
    // pB is drawn before pA, although pA, the encoded data, comes first in the call. Each is null
    // about 3 times in 10, so about 9 masks in 100 have neither encoded data nor samples.
    RUV::CObjectPtr<RUV::IBasicStream<unsigned char>> const pB = Bytes(true), pA = Bytes(true);
    RUV::CObjectPtr<IImageCompression> const pCompression = Compression();
    uint32_t const nHeight = 1 + m_choices.Next(64), nWidth = 1 + m_choices.Next(64);
    return m_pContainer->CreateImageMask(nWidth, nHeight, pCompression, pA, pB, bDecodeInverted, bHasId, !bHasId);
}

// Makes or reuses an image, with or without a mask of one of three kinds. The draws follow one
// another in statements up to the call of the factory; decode and intent are set on the finished
// image.
RUV::CObjectPtr<IImage> CGraphBuilder::Image(int nDepth)
{
    if (auto p = Reuse(m_Images))
        return p;
    RUV::CObjectPtr<IColorSpace> pColorSpace;
    // About 15 images in 100 have no colour space, a case of its own for whoever reads the image.
    if (m_choices.Coin(85))
        pColorSpace = ColorSpace(nDepth + 1);
    RUV::CObjectPtr<CMask> pMask;
    // Declared outside the switch because pMatte may point to it, and that pointer is still used
    // by the CreateImage call further down.
    CColor matte;
    CColor const* pMatte = nullptr;
    // Kinds 2 and 3 make another image for the mask and are left out at the greatest depth. Kind 0
    // falls to the default and leaves the image unmasked.
    switch (m_choices.Next(nDepth >= m_options.m_nMaxDepth ? 2 : 4)) {
    case 1:
        pMask = new CMask(CMask::eColorKey);
        // Gives the component ranges 0 to 10, 1 to 11 and 2 to 12.
        for (int i = 0; i < 3; ++i) {
            pMask->m_Lower.push_back(i);
            pMask->m_Upper.push_back(i + 10);
        }
        break;
    case 2:
        pMask = new CMask(CMask::eStencil, ImageMask());
        break;
    case 3: {
        // The soft mask is built directly and not by a call to Image, so it has no mask of its own
        // and does not enter the pool.
        RUV::CObjectPtr<IImage> pSoft = m_pContainer->CreateImage(
            8, 8, 8, m_pContainer->CreateDeviceColorSpace(IDeviceColorSpace::eDeviceGray), nullptr, Bytes(false),
            nullptr, nullptr, nullptr, true);
        pMask = new CMask(CMask::eSoftMask, pSoft);
        // A matte is drawn for soft masks alone; for the other kinds pMatte stays null.
        if (m_choices.Coin(50)) {
            matte = RandomColor(3);
            pMatte = &matte;
        }
        break;
    }
    default:
        break;
    }
    bool const bHasId = m_choices.Coin(75);
    RUV::CObjectPtr<RUV::IBasicStream<unsigned char>> const pB = Bytes(true), pA = Bytes(true);
    RUV::CObjectPtr<IImageCompression> const pCompression = Compression();
    uint32_t const nHeight = 1 + m_choices.Next(64), nWidth = 1 + m_choices.Next(64);
    RUV::CObjectPtr<IImage> p =
        m_pContainer->CreateImage(nWidth, nHeight, 8, pColorSpace, pCompression, pA, pB, pMask, pMatte, bHasId);
    // Colours are drawn high first and then passed as low, high. Testing p first means that a
    // failed image draws no coins for decode or intent.
    if (p && m_choices.Coin(30)) {
        CColor const high = RandomColor(3), low = RandomColor(3);
        p->SetDecode(low, high);
    }
    if (p && m_choices.Coin(30))
        p->SetIntent(eIntentPerceptual);
    // An image made without an id stays out of the pool, so it is used in the one place it was
    // made for.
    if (p && bHasId)
        m_Images.push_back(p);
    return p;
}

// Makes or reuses a mesh, function-based or gradient shading. There is no depth test here, because
// ColorSpace and Function limit themselves.
RUV::CObjectPtr<IShading> CGraphBuilder::Shading(int nDepth)
{
    if (auto p = Reuse(m_Shadings))
        return p;
    RUV::CObjectPtr<IShading> p;
    switch (m_choices.Next(3)) {
    case 0:
    {
        RUV::CObjectPtr<RUV::IBasicStream<unsigned char>> const pData = Bytes(false);
        RUV::CObjectPtr<IColorSpace> const pSpace = ColorSpace(nDepth + 1);
        p = m_pContainer->CreateMeshShading(IMeshShading::eCoonsPatches, pSpace, 16, 8, 8, pData).get();
        if (p && m_choices.Coin(50)) {
            CColor const high = RandomColor(3), low = RandomColor(3);
            // SetDecode belongs to the mesh interface and p is held as the general one. The cast
            // cannot answer null, since the object was made as a mesh just above.
            dynamic_cast<IMeshShading*>(p.get())->SetDecode(RUV::CPoint(0, 0), RUV::CPoint(1, 1), low, high);
        }
    }
        break;
    case 1:
    {
        RUV::CObjectPtr<IFunction> const pFunction = Function(nDepth + 1);
        RUV::CTransformMatrix const matrix = Matrix();
        RUV::CRect const domain = Rect();
        RUV::CObjectPtr<IColorSpace> const pSpace = ColorSpace(nDepth + 1);
        p = m_pContainer->CreateFunctionBasedShading(pSpace, domain, matrix, pFunction).get();
    }
        break;
    default:
    {
        // Start and end values are drawn in reverse, the end point before the start point and y
        // before x; the call below puts them in their proper places.
        bool const bExtendEnd = m_choices.Coin(50), bExtendStart = m_choices.Coin(50);
        double const y1 = Number(), x1 = Number();
        double const y0 = Number(), x0 = Number();
        RUV::CObjectPtr<IFunction> const pFunction = Function(nDepth + 1);
        RUV::CObjectPtr<IColorSpace> const pSpace = ColorSpace(nDepth + 1);
        // Both kinds get the radii 0 and 10, so the kind is the only thing this coin changes.
        auto const iKind = m_choices.Coin(50) ? IGradientShading::eAxial : IGradientShading::eRadial;
        p = m_pContainer
                ->CreateGradientShading(iKind, pSpace, pFunction, RUV::CPoint(x0, y0), RUV::CPoint(x1, y1), 0, 10, 0, 1,
                                        bExtendStart, bExtendEnd)
                .get();
    }
        break;
    }
    // Leaves before the optional settings, so a failed factory call takes no draws for them and no
    // null enters the pool.
    if (!p)
        return p;
    if (m_choices.Coin(50))
        p->SetBoundingBox(Rect());
    if (m_choices.Coin(50))
        p->SetBackground(RandomColor(3));
    p->SetAntiAlias(m_choices.Coin(50));
    m_Shadings.push_back(p);
    return p;
}

// Makes or reuses a tiling or shading pattern. A tiling pattern has content, so it goes through
// the same steps as a group: listed as open, filled, taken off the list and then pooled.
RUV::CObjectPtr<IPattern> CGraphBuilder::Pattern(int nDepth)
{
    if (m_options.m_bCycles && !m_OpenPatterns.empty() && m_choices.Coin(30))
        return m_OpenPatterns[m_choices.Next(static_cast<uint32_t>(m_OpenPatterns.size()))];
    if (auto p = Reuse(m_Patterns))
        return p;
    // At the greatest depth the depth test fails first, no coin is drawn and a shading pattern is
    // made, since that holds no content.
    if (nDepth < m_options.m_nMaxDepth && m_choices.Coin(50)) {
        RUV::CTransformMatrix const matrix = Matrix();
        RUV::CRect const box = Rect();
        bool const bColored = m_choices.Coin(50);
        RUV::CObjectPtr<ITilingPattern> pTiling =
            m_pContainer->CreateTilingPattern(bColored, ITilingPattern::eNoDistortion, box, matrix, RUV::CSize(10, 20));
        if (!pTiling)
            return {};
        RUV::CObjectPtr<IPattern> p(pTiling.get());
        // Open while it is filled and pooled only afterwards. With cycles off, its own content
        // thus has no way to reach it; with cycles on, it can be reached through the open list.
        m_OpenPatterns.push_back(p);
        FillContent(pTiling, nDepth + 1);
        m_OpenPatterns.pop_back();
        m_Patterns.push_back(p);
        return p;
    }
    RUV::CTransformMatrix const matrix = Matrix();
    // The shading may be null after a failed factory call and is then passed on as it is.
    RUV::CObjectPtr<IShading> const pShading = Shading(nDepth + 1);
    RUV::CObjectPtr<IPattern> p = m_pContainer->CreateShadingPattern(pShading, matrix).get();
    if (p)
        m_Patterns.push_back(p);
    return p;
}

// Makes or reuses a transparency group. It has no depth test of its own: MakeOperator decides
// whether to ask for a group at all.
RUV::CObjectPtr<ITransparencyGroup> CGraphBuilder::Group(int nDepth)
{
    if (m_options.m_bCycles && !m_OpenGroups.empty() && m_choices.Coin(30))
        return m_OpenGroups[m_choices.Next(static_cast<uint32_t>(m_OpenGroups.size()))];
    if (auto p = Reuse(m_Groups))
        return p;
    RUV::CObjectPtr<IColorSpace> pColorSpace;
    if (m_choices.Coin(50))
        pColorSpace = ColorSpace(nDepth + 1);
    auto const iOption = static_cast<ITransparencyGroup::TOption>(m_choices.Next(4));
    RUV::CTransformMatrix const matrix = Matrix();
    RUV::CRect const box = Rect();
    RUV::CObjectPtr<ITransparencyGroup> p = m_pContainer->CreateTransparencyGroup(box, matrix, pColorSpace, iOption);
    if (!p)
        return p;
    // The content is filled between these two changes of the list, so an operator inside can paint
    // the very group it belongs to when cycles are on.
    m_OpenGroups.push_back(p);
    FillContent(p, nDepth + 1);
    m_OpenGroups.pop_back();
    m_Groups.push_back(p);
    return p;
}

// Makes or reuses a soft mask together with the group it reads. Null is a normal answer and leaves
// the operator without a mask.
RUV::CObjectPtr<ISoftMask> CGraphBuilder::SoftMask(int nDepth)
{
    if (m_options.m_bCycles && !m_OpenSoftMasks.empty() && m_choices.Coin(30))
        return m_OpenSoftMasks[m_choices.Next(static_cast<uint32_t>(m_OpenSoftMasks.size()))];
    if (auto p = Reuse(m_SoftMasks))
        return p;
    // Comes after the two ways of answering an existing mask. At the greatest depth a mask can
    // still be shared or close a cycle, but no new one is made.
    if (nDepth >= m_options.m_nMaxDepth)
        return {};
    RUV::CTransformMatrix const groupMatrix = Matrix();
    RUV::CRect const box = Rect();
    // Made directly and not through Group, because its content may be filled only after the mask
    // exists. It does not enter the pool of groups, so outside its own content it is reached
    // through the mask.
    RUV::CObjectPtr<ITransparencyGroup> pGroup =
        m_pContainer->CreateTransparencyGroup(box, groupMatrix, nullptr, ITransparencyGroup::eIsolated);
    RUV::CObjectPtr<IFunction> pTransfer;
    if (m_choices.Coin(40))
        pTransfer = Function(nDepth + 1);
    ISoftMask::TSubtype const iSubtype = m_choices.Coin(50) ? ISoftMask::eLuminosity : ISoftMask::eAlpha;
    RUV::CObjectPtr<ISoftMask> p = m_pContainer->CreateSoftMask(Matrix(), pGroup, iSubtype, pTransfer);
    if (!p)
        return p;
    if (m_choices.Coin(50))
        p->SetBackdropColor(RandomColor(1));
    if (pGroup) {
        // Mask and group are both open during the fill, so the content can refer to either: to the
        // group by painting it, or to the mask through the transparency of an operator.
        m_OpenGroups.push_back(pGroup);
        m_OpenSoftMasks.push_back(p);
        FillContent(pGroup, nDepth + 1);
        m_OpenSoftMasks.pop_back();
        m_OpenGroups.pop_back();
    }
    m_SoftMasks.push_back(p);
    return p;
}

// Makes a path of up to five vertices, with no sharing. With none drawn it is an empty path,
// finalized like the others.
RUV::CObjectPtr<IPath> CGraphBuilder::Path()
{
    RUV::CObjectPtr<IPath> p = m_pContainer->CreatePath();
    if (!p)
        return p;
    RUV::CObjectPtr<IGenerator<RUV::CVertex>> pGenerator = p->GetVertexGenerator(nullptr);
    int const n = static_cast<int>(m_choices.Next(6));
    for (int i = 0; i < n; ++i) {
        // The first vertex has to be a move, as a line needs a current point to start from. The
        // close flag can go on the last vertex alone, so a path has one subpath.
        unsigned char kind = i == 0 ? RUV::CVertex::eMoveTo : RUV::CVertex::eLineTo;
        if (i == n - 1 && m_choices.Coin(50))
            kind |= RUV::CVertex::eCloseFlag;
        double const y = Number(), x = Number();
        pGenerator->Append(RUV::CVertex(x, y, kind));
    }
    // The generator is let go before the path is finalized, so nothing is still open for writing
    // at that point.
    pGenerator = nullptr;
    p->Finalize();
    return p;
}

// Alpha is 0, 0.25, 0.5, 0.75 or 1, which are exact in a double. The blend mode is cast from a
// number between 0 and 15, so this relies on the enumeration covering those values.
void CGraphBuilder::FillTransparency(CTransparency& t, int nDepth)
{
    t.m_dAlpha = m_choices.Next(5) / 4.0;
    t.m_iBlendMode = static_cast<TBlendMode>(m_choices.Next(16));
    t.m_iAlphaSource = m_choices.Coin(50) ? eAlphaIsShape : eAlphaIsOpacity;
    // About one in five asks for a soft mask, and SoftMask can still answer null, for example at
    // the greatest depth.
    if (m_choices.Coin(20))
        t.m_pSoftMask = SoftMask(nDepth);
}

void CGraphBuilder::FillPaint(CPaint& paint, int nDepth)
{
    switch (m_choices.Next(4)) {
    case 0:
        // Leaves the colour, overprint and transparency at their defaults too, and draws nothing
        // more.
        return; // does not paint
    case 1:
        paint.m_pColorSpace = ColorSpace(nDepth);
        break;
    case 2:
        paint.m_pPattern = Pattern(nDepth);
        break;
    // In PDF an uncoloured tiling pattern takes its colour from a space given beside it. Here the
    // two are drawn independently, so the pair also occurs with other kinds of pattern.
    default:
        paint.m_pColorSpace = ColorSpace(nDepth);
        paint.m_pPattern = Pattern(nDepth);
        break;
    }
    // The number of components follows the space just chosen, so a CMYK space gets four. With a
    // pattern alone the colour is empty and takes no draws.
    paint.m_Color = RandomColor(paint.m_pColorSpace ? paint.m_pColorSpace->GetComponentsPerPixel() : 0);
    paint.m_iOverprint = static_cast<TOverprint>(m_choices.Next(3));
    FillTransparency(paint.m_Transparency, nDepth);
}

// Half of the calls, kinds 0 and 3, leave the transfer functions unset. Kind 1 puts one function
// into all channels, and kind 2 asks for one per channel, which sharing can still make the same.
void CGraphBuilder::FillTransfer(CTransferFunction& transfer, int nDepth)
{
    switch (m_choices.Next(4)) {
    case 1: {
        RUV::CObjectPtr<IFunction> p = Function(nDepth);
        for (auto& f : transfer.m_apFunctions)
            f = p;
        break;
    }
    case 2:
        for (auto& f : transfer.m_apFunctions)
            f = Function(nDepth);
        break;
    default:
        break;
    }
}

// Fill and stroke are drawn in this order, and each may decide not to paint. The fill rule and the
// line settings are drawn regardless, so the draws after them do not depend on that decision.
void CGraphBuilder::FillPathParams(CPathParams& params, int nDepth)
{
    FillPaint(params.m_Fill, nDepth);
    FillPaint(params.m_Stroke, nDepth);
    params.m_Fill.m_iFillRule = m_choices.Coin(50) ? ePDFFillEvenOdd : ePDFFillNonZero;
    params.m_Stroke.m_dLineWidth = m_choices.Next(10);
    params.m_Stroke.m_iLineCap = static_cast<int32_t>(m_choices.Next(3));
    if (m_choices.Coin(30)) {
        // The array means 3 units on and 1 off. Without the coin it stays empty, which is a solid
        // line.
        params.m_Stroke.m_DashArray.push_back(3);
        params.m_Stroke.m_DashArray.push_back(1);
    }
    params.m_bClip = m_choices.Coin(20);
    params.m_dFlatness = 1 + m_choices.Next(3);
    params.m_iRenderingIntent = static_cast<TRenderingIntent>(m_choices.Next(4));
    FillTransfer(params.m_TransferFunction, nDepth);
}

// Makes one operator with the resources it needs. Kinds with parameters share a pattern: create
// them, hand them to the operator, then fill them through the pointer kept beside it.
CTempOperator CGraphBuilder::MakeOperator(CMemContainer* pContainer, int nDepth)
{
    // Set here as well as in BuildDocument, so a caller can ask for single operators without
    // building a document.
    m_pContainer = pContainer;
    // Kinds 0 to 7 of the choice paint no text.
    switch (m_choices.Next(m_options.m_bText ? 10 : 8)) {
    case 0:
        return COperator::MakeSave();
    case 1:
        return COperator::MakeRestore();
    case 2:
        return COperator::MakeTransform(Matrix());
    case 3: {
        auto* p = new CPaintPathParams(Path());
        // The operator is made right after the parameters, before they are filled. From then on it
        // answers for them, so an exception from a factory call during the filling does not leave
        // them behind. p still points to the same object.
        CTempOperator op = COperator::Make(p);
        FillPathParams(*p, nDepth);
        return op;
    }
    case 4: {
        auto* p = new CPaintImageParams(Image(nDepth));
        CTempOperator op = COperator::Make(p);
        p->m_iOverprint = static_cast<TOverprint>(m_choices.Next(3));
        FillTransparency(p->m_Transparency, nDepth);
        FillTransfer(p->m_TransferFunction, nDepth);
        return op;
    }
    case 5: {
        auto* p = new CPaintImageMaskParams(ImageMask());
        CTempOperator op = COperator::Make(p);
        // The paint is filled here and not by FillPaint, so a mask is always given a colour space
        // to paint with; a pattern comes on top in about 30 of 100 cases.
        p->m_Paint.m_pColorSpace = ColorSpace(nDepth);
        p->m_Paint.m_Color = RandomColor(p->m_Paint.m_pColorSpace ? p->m_Paint.m_pColorSpace->GetComponentsPerPixel() : 0);
        if (m_choices.Coin(30))
            p->m_Paint.m_pPattern = Pattern(nDepth);
        FillTransfer(p->m_TransferFunction, nDepth);
        return op;
    }
    case 6: {
        // Stops the recursion for groups: at the greatest depth a save takes the place of the
        // group. With cycles on and a group open, the call goes ahead, as Group can then answer an
        // open one.
        if (nDepth >= m_options.m_nMaxDepth && !(m_options.m_bCycles && !m_OpenGroups.empty()))
            return COperator::MakeSave();
        auto* p = new CPaintGroupParams(Group(nDepth));
        CTempOperator op = COperator::Make(p);
        FillTransparency(p->m_Transparency, nDepth);
        return op;
    }
    case 7: {
        auto* p = new CPaintShadingParams(Shading(nDepth));
        CTempOperator op = COperator::Make(p);
        p->m_dSmoothness = m_choices.Next(3) / 10.0;
        FillTransparency(p->m_Transparency, nDepth);
        FillTransfer(p->m_TransferFunction, nDepth);
        return op;
    }
    // With text enabled the choice has ten values, and 8 and 9 both lead here, so about one
    // operator in five paints text.
    default: {
        auto* p = new CPaintTextParams(m_choices.Coin(50));
        CTempOperator op = COperator::Make(p);
        int const n = 1 + static_cast<int>(m_choices.Next(3));
        for (int i = 0; i < n; ++i) {
            auto const nSize = 6 + m_choices.Next(20);
            auto* f = new CTextFragmentParams(Font(nDepth), nSize);
            // The fragment is added to its text before it is filled, for the same reason as the
            // parameters above: someone owns it if the filling throws.
            p->AddFragment(f);
            FillPathParams(*f, nDepth);
            unsigned char const text[] = {'A', 'B', 'C'};
            // Shows one to three letters, an adjustment and then two letters. A first draw of 0
            // gives "A", -120, "AB".
            f->m_Text.AddString(text, 1 + m_choices.Next(3));
            f->m_Text.AddAdjustment(-120);
            f->m_Text.AddString(text, 2);
            f->m_Matrix = Matrix();
            f->m_dCharSpacing = m_choices.Next(3);
            f->m_dHorizontalScaling = 1 + m_choices.Next(2);
        }
        return op;
    }
    }
}

// Writes random operators into a page, group, pattern or glyph. Through MakeOperator it can come
// back to itself for the content of a nested resource; the generator and the counter are local, so
// each level balances its own saves.
void CGraphBuilder::FillContent(IContentStream* pStream, int nDepth)
{
    RUV::CObjectPtr<IGenerator<COperator>> pGenerator = pStream->GetContentGenerator(nullptr);
    // The + 1 makes the limit itself possible: with m_nMaxOperators 5, n is from 0 to 5.
    int const n = static_cast<int>(m_choices.Next(static_cast<uint32_t>(m_options.m_nMaxOperators) + 1));
    int nOpen = 0;
    for (int i = 0; i < n; ++i) {
        CTempOperator op = MakeOperator(m_pContainer, nDepth);
        // In balanced mode a restore without an open save is dropped. Its round still counts, so
        // the content can end up shorter than n.
        if (m_options.m_bBalanced && op.m_iType == COperator::eRestore && nOpen == 0)
            continue;
        // The type is read before the operator is given away in the next statement. Without
        // balancing the counter can fall below zero, which has no effect, as it is then not used.
        nOpen += op.m_iType == COperator::eSave ? 1 : op.m_iType == COperator::eRestore ? -1 : 0;
        // The cast makes op an rvalue, so the generator can take over its parameters; op is not to
        // be used after this.
        pGenerator->Append(static_cast<CTempOperator&&>(op));
    }
    // Closes the saves still open. Save, save, restore leaves one open and gets one more restore,
    // so the content can be longer than n.
    for (; m_options.m_bBalanced && nOpen > 0; --nOpen)
        pGenerator->Append(COperator::MakeRestore());
}

// Fills an empty document with pages, boxes, content and metadata. The pools are not cleared here,
// so a caller that builds several documents has to do so between them, as BuildBatch does.
void CGraphBuilder::BuildDocument(CMemDocument& document)
{
    m_pContainer = document.m_pContainer;
    int const nPages = 1 + static_cast<int>(m_choices.Next(static_cast<uint32_t>(m_options.m_nMaxPages)));
    for (int i = 0; i < nPages; ++i) {
        RUV::CObjectPtr<IPage> pPage = document.AppendNewPage(RUV::CRect(0, 0, 612, 792));
        // Works because CMemDocument makes its pages as CMemPage. The concrete type is needed to
        // take away the media box, for which the interface has no call.
        auto* pMemPage = static_cast<CMemPage*>(pPage.get());
        if (m_choices.Coin(20))
            pMemPage->m_MediaBox.reset();
        if (m_choices.Coin(50))
            pPage->SetCropBox(RUV::CRect(10, 10, 600, 780));
        if (m_choices.Coin(30))
            pPage->SetTrimBox(RUV::CRect(20, 20, 590, 770));
        if (m_choices.Coin(30))
            pPage->SetBleedBox(RUV::CRect(5, 5, 605, 785));
        if (m_choices.Coin(30))
            pPage->SetArtBox(RUV::CRect(30, 30, 580, 760));
        // Gives 0, 90, 180 or 270 degrees.
        pPage->SetRotate(90 * static_cast<int>(m_choices.Next(4)));
        FillContent(pPage, 0);
        // The coin stands before the option, so it is drawn either way. Turning page metadata off
        // leaves the rest of the graph for a seed unchanged.
        if (m_choices.Coin(50) && m_options.m_bPageMetadata) {
            RUV::CObjectPtr<IGenerator<CMetadataEntry>> pMeta = pPage->GetMetadataGenerator(nullptr);
            // The number is the index of the page, so the comment of the first page reads "page
            // 0".
            pMeta->Append(CTempMetadataEntry("Comment", U16(u"page " + std::u16string(1, u'0' + char16_t(i)))));
        }
    }
    // Comes after the pages, so its two coins are the last draws of the document. With neither
    // entry the document has empty metadata.
    RUV::CObjectPtr<IGenerator<CMetadataEntry>> pMeta = document.GetMetadataGenerator(nullptr);
    if (m_choices.Coin(70))
        pMeta->Append(CTempMetadataEntry("Title", U16(u"A generated document")));
    if (m_choices.Coin(50))
        pMeta->Append(CTempMetadataEntry("Author", U16(u"memgen")));
}

// Builds the documents one after another from the same sequence of choices, so a document depends
// on those before it.
void CGraphBuilder::BuildBatch(CMemBatch& batch, int nDocuments)
{
    for (int i = 0; i < nDocuments; ++i) {
        RUV::CObjectPtr<IDocument> pDocument = batch.AppendNewDocument();
        BuildDocument(*static_cast<CMemDocument*>(pDocument.get()));
        // The pools hold resources of the container of the finished document. The next document
        // has its own container, so sharing must start from nothing. The lists of open resources
        // need no clearing, as they are empty again once the content is filled.
        m_ColorSpaces.clear();
        m_Functions.clear();
        m_Fonts.clear();
        m_Images.clear();
        m_Shadings.clear();
        m_Patterns.clear();
        m_Groups.clear();
        m_SoftMasks.clear();
    }
}

} // namespace MemDoc
