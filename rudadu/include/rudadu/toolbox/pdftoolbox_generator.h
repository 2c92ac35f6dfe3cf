// The toolbox content generator: writes one new content stream for a page or a group. On
// top of the format-neutral generator it sets up a page's L system, paints toolbox text
// fragment by fragment, paints finished groups (with the XObjects they carry) and tells
// the content, hands editable elements to the content's element model, and at the end
// attaches the stream to the content.
//
// Order of calls: construct; fill, stroke, painting, text and marked-content calls;
// EndStream once; destroy. A generator destroyed without EndStream adds nothing. One
// thread at a time.
#pragma once

#include <rudadu/toolbox/pdftoolbox.h>
#include <rudadu/toolbox/pdftoolbox_text.h>

#include <rudadu/edit/pdfedit.h>
#include <rudadu/pdfdoc/pdfdoccontentgenerator.h>

#include <duzuru/core/ruvobject.h>
#include <duzuru/core/ruvstream.h>

#include <libdoc/docgraphics.h>

#include <vector>

namespace PDF {
namespace TBX {

class CContentGenerator : public PDFDOC::CContentGenerator {
public:
    // On a page a save and the page's L-to-R matrix are written first; a group gets
    // neither. bPrepend goes to the content's AddContentStream at the end: true puts the
    // new stream before the content already there.
    CContentGenerator(RUV::CObjectPtr<CContent> const& pContent, RUV::IBasicStream<unsigned char>* pStream,
                      bool bPrepend);
    // Releases the content and the stream; does not attach the stream.
    ~CContentGenerator() override;
    CContentGenerator(CContentGenerator const&) = delete;
    CContentGenerator& operator=(CContentGenerator const&) = delete;

    // The format-neutral members stay reachable beside the toolbox ones.
    using PDFDOC::CContentGenerator::PaintGroup;
    using PDFDOC::CContentGenerator::PaintText;

    // False, nothing changed, for a paint with neither colour space nor pattern.
    bool SetFillParams(DOC::CFillParams const& params);
    bool SetStrokeParams(PDF::TBX::CStrokeParams const& params);

    // One text object with every non-empty fragment; the rendering mode of each follows
    // from its fill and stroke, or is 7 (clip only) with bClip. The AND of the fragments'
    // results; true with nothing to write.
    bool PaintText(CText& text, bool bClip);
    // The fragment's text state (word spacing always 0: it goes into the widths of the
    // spaces instead, whatever the encoding) and its text.
    bool PositionAndShowTextFragment(CTextFragment const& fragment);

    // False, nothing done, when the content has no editable content (or it writes
    // through another generator). From the first element until EndStream the element
    // model holds this generator: EndStream must follow.
    bool AppendContentElement(RUV::CObjectPtr<PDF::Edit::CElement> const& pElement);

    // "Do" of the group's form, then each recorded XObject in "q cm Do Q"; the content
    // learns the group was painted with the current transformation. False, nothing
    // written, for a group still open ("ContentGenerator: Adding unfinished group.").
    bool PaintGroup(CGroup& group);

    // Closes open element states, the page's save, finishes the stream and attaches it
    // to the content; the stream is released in every case.
    bool EndStream();

    CContent* GetToolboxContent() const noexcept { return m_pContent.get(); }

protected:
    // The content's element model while it writes through this generator, else null.
    PDF::Edit::CContent* AttachedEditContent() const;

    // Fields in this order. Adjusted advances of the fragment being shown, reused.
    std::vector<double> m_widths;
    RUV::CObjectPtr<RUV::IBasicStream<unsigned char>> m_pOutStream;
    RUV::CObjectPtr<CContent> m_pContent;
    bool m_bPrepend;
};

} // namespace TBX
} // namespace PDF
