// What the appearance generators of many subtypes share: wrapping a finished appearance
// into a form drawn with constant opacity, the ten line endings of lines and polylines and
// their names, and the table of colour-operator texts with which an existing appearance
// is recoloured.
#pragma once

#include <rudadu/document/pdfannotation.h>
#include <rudadu/document/pdfcolorvalue.h>
#include <rudadu/syntax/pdfobject.h>
#include <rudadu/syntax/pdfstring.h>

#include <duzuru/core/ruvgraphics.h>
#include <duzuru/core/ruvmap.h>

namespace PDF {

class CContentGeneratorEx;
class CFile;

// The "LE" names, indexed by CAnnotation::TLineEnding.
extern char const* const g_aLineEndingStrings[10];

// A new form of the file that draws the appearance ("/MWFOForm Do") under a graphics state
// "R0" of the opacity for strokes and fills, over the appearance's box moved to the origin.
// An opacity other than exactly 1 makes the appearance a transparency group. Without a
// file the appearance is returned as it is; empty when the file makes no new object.
CObjectPtr MakeAS(CFile* pFile, CObjectPtr& pAppearance, double dOpacity);

// Draws and paints the line ending at the point, the line running in direction dAngle
// (radians) and of width dWidth; the caller has set the stroke colour, width and dashes.
// An interior colour with components fills the closed endings; bFillOnly paints only
// those that can be filled.
void drawLineEnding(CContentGeneratorEx& generator, RUV::CPoint point, CAnnotation::TLineEnding ending,
                    CColor const& interior, double dWidth, double dAngle, bool bFillOnly);

// The ending of a name, compared case-sensitively; None for any other name.
CAnnotation::TLineEnding LineEndingFromName(CName const& name);

// Adds the text that sets the old colour with the old operator as the key of the text
// that sets the new colour with the new one. Colours of other than 1, 3 or 4 components
// add nothing.
void AddReplacement(RUV::CStringMap<char*>& map, char const* szOldOperator, CColor const& oldColor,
                    char const* szNewOperator, CColor const& newColor);
// Every replacement for the change of colour: the pattern and general operators ("scn",
// "SCN", "sc", "SC") with the same operator, then the device operators of each colour's
// kind (stroke, fill); an RGB colour of three equal components also as its gray.
void AddReplacements(RUV::CStringMap<char*>& map, CColor const& oldColor, CColor const& newColor);

} // namespace PDF
