/*
 * Runs a PostScript font program far enough to collect its dictionaries, without executing
 * procedures. Parse takes tokens from m_scanner, puts values on a fixed operand stack, and handles
 * operators by moving objects between that stack, the current dictionary and a stack of saved
 * dictionaries; words it has no case for go to OnOperator. ParseObject and its helpers build
 * arrays, procedures and dictionaries recursively. The scanner stands one token ahead: building an
 * object leaves it on the token after that object, while Parse itself advances it after an
 * operator.
 */
#include <rudadu/fontfile/psparser.h>

#include <rudadu/syntax/pdfobject.h>
#include <rudadu/syntax/pdfstring.h>

#include <duzuru/core/ruvbufferedstream.h>
#include <duzuru/core/ruvlog.h>

#include <algorithm>
#include <cstring>
#include <vector>

namespace PS {

using PDF::CObjectPtr;

namespace {

// SkipComposite counts the three kinds of bracket together, so an opening token of one kind is
// balanced by a closing token of another.
bool IsOpening(int token) noexcept
{
    return token == CScanner::eBeginArray || token == CScanner::eBeginProc || token == CScanner::eBeginDict;
}

bool IsClosing(int token) noexcept
{
    return token == CScanner::eEndArray || token == CScanner::eEndProc || token == CScanner::eEndDict;
}

// Tokens that Parse turns into operands.
bool IsValueToken(int token) noexcept
{
    // The range test depends on the order of the enumerators: a token added between eInteger and
    // eError becomes an operand. eError is included, so a damaged token reaches the stack as a
    // name instead of ending the parse.
    return (token >= CScanner::eInteger && token <= CScanner::eError && token != CScanner::eOperator) ||
           token == CScanner::eTrue || token == CScanner::eFalse || token == CScanner::eNull;
}

// Compares identity, not content. Two null pointers count as the same object, which matters while
// the font or Private dictionary is still unknown.
bool SameObject(CObjectPtr const& a, CObjectPtr const& b) noexcept
{
    return a.get() == b.get();
}

// Whether the target can be reached from the value through arrays and dictionaries. A
// walk that grows beyond its budget counts as reaching it. Iterative: containers stored
// into each other can nest deeper than any stack.
bool Reaches(CObjectPtr const& pValue, PDF::CObject const* pTarget)
{
    // Every object that is not null costs one unit, numbers and names included, so the walk gives
    // up on the 100001st. Visited objects are not remembered: one that is shared by several
    // containers is walked again for each reference, and the budget keeps that repetition bounded.
    int nBudget = 100000;
    std::vector<CObjectPtr> pending{pValue};
    while (!pending.empty()) {
        CObjectPtr p = std::move(pending.back());
        pending.pop_back();
        if (!p)
            continue;
        if (p.get() == pTarget || --nBudget < 0)
            return true;
        if (p->IsArray()) {
            for (int i = 0, n = p->GetSize(); i < n; ++i)
                pending.push_back(p->GetAt(i));
        } else if (p->IsDictionary()) {
            for (int i = p->GetBegin(); i != p->GetEnd(); i = p->GetNext(i))
                pending.push_back(p->GetValue(i));
        }
    }
    return false;
}

} // namespace

// Must be asked before the value goes into the container. Example: if dictionary D already holds
// array A, putting D into A walks from D, meets A and is refused; putting a container into itself
// is refused at the first step. Numbers, names and other simple values return early without a
// walk.
bool CParser::StoreWouldLoop(CObjectPtr const& pContainer, CObjectPtr const& pValue)
{
    if (!pValue || !(pValue->IsArray() || pValue->IsDictionary()))
        return false;
    if (!Reaches(pValue, pContainer.get()))
        return false;
    RUV_LOG_ERROR("A dictionary or array would contain itself: the entry is dropped.");
    return true;
}

CParser::CParser(RUV::IBasicStream<unsigned char>* pStream) : m_scanner(pStream) {}

CParser::~CParser() = default;

namespace {

// A push onto a full stack is dropped silently: the count stays at N and the objects already there
// are kept.
template <int N>
void PushOnto(CObjectPtr (&stack)[N], int32_t& nCount, CObjectPtr const& p)
{
    if (nCount < N)
        stack[nCount++] = p;
}

// An empty stack yields a null pointer instead of an error, so surplus operators in a font program
// do not run the count below zero.
template <int N>
CObjectPtr PopFrom(CObjectPtr (&stack)[N], int32_t& nCount)
{
    if (nCount == 0)
        return CObjectPtr();
    return static_cast<CObjectPtr&&>(stack[--nCount]);
}

} // namespace

void CParser::Push(CObjectPtr const& pObject)
{
    PushOnto(m_operands, m_nOperands, pObject);
}

CObjectPtr CParser::Pop()
{
    return PopFrom(m_operands, m_nOperands);
}

void CParser::PushDictionary(CObjectPtr const& pDictionary)
{
    PushOnto(m_dictionaries, m_nDictionaries, pDictionary);
}

CObjectPtr CParser::PopDictionary()
{
    return PopFrom(m_dictionaries, m_nDictionaries);
}

bool CParser::Seek(int64_t nPosition)
{
    RUV::CBufferedInputStream* pInput = m_scanner.GetInput();
    return pInput->IsSeekable() && pInput->Seek(nPosition);
}

// Drops the working state in both stacks and the current dictionary. m_pFontDictionary and
// m_pPrivateDictionary are left alone, so what Parse found is still there after it returns.
void CParser::Clear()
{
    m_pCurrentDictionary = nullptr;
    while (m_nOperands > 0)
        m_operands[--m_nOperands] = nullptr;
    while (m_nDictionaries > 0)
        m_dictionaries[--m_nDictionaries] = nullptr;
}

// Goes back to the dictionary that was current before the matching begin. With nothing saved, the
// current dictionary becomes null, and later definitions are logged and dropped.
void CParser::EndDictionary()
{
    m_pCurrentDictionary = PopDictionary();
}

// Parse calls this for a name at its own level before pushing it; names inside arrays, procedures
// and dictionaries do not come here. The dictionary current at the first FontName is taken as the
// font dictionary, the one current at the first BlueValues as the Private dictionary. Later
// occurrences change nothing once the pointer is set.
void CParser::RepairFontDictionaries(char const* szName)
{
    if (std::strcmp(szName, "FontName") == 0) {
        if (!m_pFontDictionary)
            m_pFontDictionary = m_pCurrentDictionary;
    } else if (std::strcmp(szName, "BlueValues") == 0) {
        if (!m_pPrivateDictionary)
            m_pPrivateDictionary = m_pCurrentDictionary;
    } else if (std::strcmp(szName, "CharStrings") == 0) {
        // The charstrings belong to the font dictionary; a program that defines them while
        // the Private dictionary is still current left the font dictionary below it.
        if (!SameObject(m_pCurrentDictionary, m_pPrivateDictionary))
            return;
        // Whatever lies above the font dictionary is discarded. If the font dictionary is not on
        // the stack, this empties it, and the push below puts the dictionary back. The caller then
        // pushes the name CharStrings on top, so container and key lie in the order put expects.
        while (m_nOperands > 0 && !SameObject(m_operands[m_nOperands - 1], m_pFontDictionary))
            Pop();
        Push(m_pFontDictionary);
        m_pCurrentDictionary = m_pFontDictionary;
        // The Private dictionary has not been stored in the font dictionary by the program at this
        // point, so the link is made here, unless it would close a loop.
        if (m_pFontDictionary && !StoreWouldLoop(m_pFontDictionary, m_pPrivateDictionary))
            m_pFontDictionary->AddEntry("Private", m_pPrivateDictionary);
    }
}

// Returns false just for an unknown word that OnOperator refuses. A refused keyword of the
// scanner's table also stops the parse, but with true, like the end of the input and closefile.
// Each of these exits clears the stacks first.
bool CParser::Parse()
{
    m_bIndex2Done = false;
    m_nDepth = 0;
    m_scanner.GetInput()->Reset();
    m_scanner.GetToken();
    for (;;) {
        CScanner::TToken const token = m_scanner.GetTokenKind();
        if (token == CScanner::eEOF)
            break;
        if (token == CScanner::eOperator) {
            // The next token is fetched only after the handler returns. The scanner peeks at the
            // byte that ends a word without taking it, so the handler finds the input directly
            // behind the operator.
            if (!OnOperator(token, m_scanner.GetText())) {
                RUV_LOG_ERROR("Unimplemented PS operator {}", m_scanner.GetText());
                Clear();
                return false;
            }
            m_scanner.GetToken();
            continue;
        }
        if (IsValueToken(token)) {
            if (token == CScanner::eName)
                RepairFontDictionaries(m_scanner.GetText());
            CObjectPtr pObject = ParseObject(false);
            if (pObject->NameIs("shareddict")) {
                // The shared-dictionary idiom: skipped up to its currentfile, where the
                // current dictionary is handed over as "end" does.
                while (m_scanner.GetTokenKind() != CScanner::eCurrentFile && m_scanner.GetTokenKind() != CScanner::eEOF)
                    m_scanner.GetToken();
                if (m_scanner.GetTokenKind() == CScanner::eCurrentFile) {
                    Push(m_pCurrentDictionary);
                    EndDictionary();
                }
                continue;
            }
            // No GetToken here: ParseObject has already moved past the object, and another call
            // would lose a token.
            Push(pObject);
            continue;
        }

        switch (token) {
        case CScanner::eArray: {
            int const n = Pop()->GetIntegerValue();
            CObjectPtr pArray = new PDF::CArrayObject();
            // The size comes from the font, so it is capped before memory is set aside for it.
            // Zero or a negative size gives an empty array.
            if (n > kMaxArray)
                RUV_LOG_ERROR("An array of {:d} elements is cut to {:d}.", n, kMaxArray);
            if (n > 0)
                pArray->SetSize(std::min(n, kMaxArray));
            Push(pArray);
            break;
        }
        case CScanner::eDict:
            // The requested capacity is discarded; the dictionary starts empty whatever the number
            // says.
            Pop();
            Push(new PDF::CDictionaryObject());
            break;
        case CScanner::eUserDict:
            Push(new PDF::CDictionaryObject());
            break;
        case CScanner::eBegin:
            // The outer dictionary is saved even when it is null, so that the matching end
            // restores exactly that state.
            if (m_nDictionaries < kMaxDictionaries)
                PushDictionary(m_pCurrentDictionary);
            m_pCurrentDictionary = Pop();
            break;
        case CScanner::eEnd:
            EndDictionary();
            break;
        case CScanner::eCurrentDict:
            Push(m_pCurrentDictionary);
            break;
        case CScanner::eDef: {
            // The value lies on top with the key below it. Both are popped before any test, so a
            // definition that is dropped still leaves the stack balanced.
            CObjectPtr pValue = Pop();
            CObjectPtr pKey = Pop();
            char const* szKey = pKey->GetName();
            if (szKey && m_pCurrentDictionary && !StoreWouldLoop(m_pCurrentDictionary, pValue))
                m_pCurrentDictionary->AddEntry(szKey, pValue);
            if (!szKey)
                RUV_LOG_ERROR("edef: szKey == nullptr");
            if (!m_pCurrentDictionary)
                RUV_LOG_ERROR("edef: m_pCurrentDict == nullptr");
            break;
        }
        case CScanner::eCvn: {
            PDF::CString const bytes = PDF::CTextString(Pop()->GetStringValue()).GetPDFDocEncodedString();
            char szName[CScanner::kMaxName + 1];
            // The length is cut to kMaxName, which leaves the last element of szName for the
            // terminating zero.
            std::size_t const n = std::min<std::size_t>(static_cast<std::size_t>(bytes.GetLength()), CScanner::kMaxName);
            if (n > 0)
                std::memcpy(szName, bytes.GetData(), n);
            szName[n] = 0;
            Push(new PDF::CNameObject(szName));
            break;
        }
        case CScanner::eDup: {
            CObjectPtr p = Pop();
            Push(p);
            Push(p);
            break;
        }
        case CScanner::eExch: {
            CObjectPtr x = Pop();
            CObjectPtr y = Pop();
            // The former top goes back first and so ends up below: with 1 2 on the stack, x is 2
            // and y is 1, and the result is 2 1.
            Push(x);
            Push(y);
            break;
        }
        case CScanner::ePop:
            Pop();
            break;
        case CScanner::eIndex: {
            int const n = Pop()->GetIntegerValue();
            // Just the first "2 index" of a Parse run copies an operand. Later ones remove the 2
            // and push nothing.
            if (n == 2) {
                if (m_bIndex2Done)
                    break;
                m_bIndex2Done = true;
            }
            // The index itself is already popped, so 0 means the top. With three operands left, "1
            // index" copies m_operands[1], the middle one. An index outside the stack pushes null,
            // so one result still appears.
            Push(n >= 0 && n < m_nOperands ? m_operands[m_nOperands - 1 - n] : CObjectPtr());
            break;
        }
        // A mark is represented by a null operand, the same as the PostScript null.
        case CScanner::eMark:
            Push(CObjectPtr());
            break;
        case CScanner::eGet: {
            CObjectPtr pKey = Pop();
            CObjectPtr pContainer = Pop();
            char const* szKey = pKey->GetName();
            Push(szKey && pContainer->IsDictionary() ? pContainer->GetEntry(szKey) : CObjectPtr());
            break;
        }
        case CScanner::ePut: {
            CObjectPtr pValue = Pop();
            CObjectPtr pKey = Pop();
            CObjectPtr pContainer = Pop();
            if (StoreWouldLoop(pContainer, pValue)) {
                // dropped
            } else if (pContainer->IsDictionary()) {
                if (char const* szKey = pKey->GetName())
                    pContainer->AddEntry(szKey, pValue);
            } else if (pContainer->IsArray()) {
                // An index outside the array is ignored: put does not make an array grow.
                int const i = pKey->GetIntegerValue();
                if (i >= 0 && i < pContainer->GetSize())
                    pContainer->SetAt(i, pValue);
            }
            break;
        }
        case CScanner::eKnown: {
            CObjectPtr pKey = Pop();
            CObjectPtr pContainer = Pop();
            char const* szKey = pKey->GetName();
            // An entry whose value is null counts as not known.
            bool const bKnown = szKey && pContainer->IsDictionary() && pContainer->GetEntry(szKey);
            Push(new PDF::CBooleanObject(bKnown));
            break;
        }
        case CScanner::eWhere: {
            CObjectPtr pKey = Pop();
            char const* szKey = pKey->GetName();
            bool bFound = false;
            // Searches the saved dictionaries from the latest to the oldest. On success the
            // dictionary lies below true; otherwise just false is pushed.
            for (int i = m_nDictionaries; szKey && i-- > 0;) {
                CObjectPtr const& pDictionary = m_dictionaries[i];
                if (pDictionary && pDictionary->GetEntry(szKey)) {
                    Push(pDictionary);
                    bFound = true;
                    break;
                }
            }
            Push(new PDF::CBooleanObject(bFound));
            break;
        }
        // Control operators do not run their procedures. They only remove their operands: start,
        // step, limit and body for "for", condition and one procedure for "if", condition and two
        // procedures for "ifelse".
        case CScanner::eFor:
            for (int i = 0; i < 4; ++i)
                Pop();
            break;
        case CScanner::eIf:
            Pop();
            Pop();
            break;
        case CScanner::eIfElse:
            Pop();
            Pop();
            Pop();
            break;
        case CScanner::eSystemDict: {
            // "systemdict /key get def" and its kin: what stands up to the next definition
            // is read past, and the two operands below it are defined.
            while (m_scanner.GetToken() && m_scanner.GetTokenKind() != CScanner::eOperator &&
                   m_scanner.GetTokenKind() != CScanner::eDef) {
            }
            CObjectPtr pValue = Pop();
            CObjectPtr pKey = Pop();
            if (char const* szKey = pKey->GetName();
                szKey && m_pCurrentDictionary && !StoreWouldLoop(m_pCurrentDictionary, pValue))
                m_pCurrentDictionary->AddEntry(szKey, pValue);
            break;
        }
        // Returns without reading another token, so the input stays directly behind closefile for
        // whoever reads on.
        case CScanner::eCloseFile:
            Clear();
            m_bClosed = true;
            return true;
        // These leave the stack as it is. A value followed by readonly or noaccess is therefore
        // still on top when the def after it comes.
        case CScanner::eBind:
        case CScanner::eCurrentFile:
        case CScanner::eCvx:
        case CScanner::eExec:
        case CScanner::eExecuteOnly:
        case CScanner::eNoAccess:
        case CScanner::eReadOnly:
            break;
        default:
            if (!OnOperator(token, m_scanner.GetText())) {
                RUV_LOG_ERROR("Unimplemented PS operator {}", m_scanner.GetText());
                Clear();
                return true;
            }
            break;
        }
        m_scanner.GetToken();
    }
    Clear();
    return true;
}

CObjectPtr CParser::ParseObject(bool bFlag)
{
    CObjectPtr pObject;
    switch (m_scanner.GetTokenKind()) {
    case CScanner::eInteger:
        pObject = new PDF::CIntegerObject(m_scanner.GetIntegerValue());
        break;
    case CScanner::eReal:
        pObject = new PDF::CRealObject(m_scanner.GetRealValue());
        break;
    case CScanner::eString:
        pObject = new PDF::CStringObject(m_scanner.GetString(), m_scanner.GetStringLength());
        break;
    case CScanner::eTrue:
        pObject = new PDF::CBooleanObject(true);
        break;
    case CScanner::eFalse:
        pObject = new PDF::CBooleanObject(false);
        break;
    case CScanner::eNull:
        m_scanner.GetToken();
        return pObject;
    case CScanner::eBeginArray:
        return ParseArray(bFlag);
    case CScanner::eBeginProc:
        return ParseProcedure(bFlag);
    case CScanner::eBeginDict:
        return ParseDictionary(bFlag);
    case CScanner::eEOF:
        return pObject;
    default:
        // Names, and every other token as a name of the scanner's text (a closing token
        // carries the text of the last token that had one).
        pObject = new PDF::CNameObject(m_scanner.GetText());
        break;
    }
    m_scanner.GetToken();
    return pObject;
}

// Steps over one bracketed object by counting instead of recursing: for "[ [ 1 ] 2 ]" the count
// goes 1, 2, 1, 0. The result is an empty container, not null, because null would make the
// enclosing array or dictionary end early.
CObjectPtr CParser::SkipComposite()
{
    bool const bDictionary = m_scanner.GetTokenKind() == CScanner::eBeginDict;
    RUV_LOG_ERROR("PostScript objects nested deeper than {:d} levels are dropped.", kMaxDepth);
    int nOpen = 0;
    do {
        int const token = m_scanner.GetTokenKind();
        if (IsOpening(token))
            ++nOpen;
        else if (IsClosing(token))
            --nOpen;
        m_scanner.GetToken();
    } while (nOpen > 0 && m_scanner.GetTokenKind() != CScanner::eEOF);
    if (bDictionary)
        return new PDF::CDictionaryObject();
    return new PDF::CArrayObject();
}

// Expects the scanner on the opening token. Each round consumes a token or leaves the loop, so a
// closing token of the wrong kind cannot stall it. m_nDepth is shared with ParseDictionary and
// bounds the recursion for any mix of the two.
CObjectPtr CParser::ParseSequence(CScanner::TToken closing, bool bFlag)
{
    if (m_nDepth >= kMaxDepth)
        return SkipComposite();
    ++m_nDepth;
    CObjectPtr pArray = new PDF::CArrayObject();
    m_scanner.GetToken();
    for (;;) {
        if (m_scanner.GetTokenKind() == closing) {
            m_scanner.GetToken();
            break;
        }
        // A null (or the end of the input) ends the array; the caller reads what follows.
        CObjectPtr pObject = ParseObject(bFlag);
        if (!pObject)
            break;
        pArray->Add(pObject);
    }
    --m_nDepth;
    return pArray;
}

CObjectPtr CParser::ParseArray(bool bFlag)
{
    return ParseSequence(CScanner::eEndArray, bFlag);
}

CObjectPtr CParser::ParseProcedure(bool)
{
    return ParseSequence(CScanner::eEndProc, true);
}

// Reads pairs until a token that is not a name stands where a key should be; the closing token is
// taken if present, and its absence is tolerated.
CObjectPtr CParser::ParseDictionary(bool bFlag)
{
    if (m_nDepth >= kMaxDepth)
        return SkipComposite();
    ++m_nDepth;
    CObjectPtr pDictionary = new PDF::CDictionaryObject();
    if (m_scanner.GetTokenKind() == CScanner::eBeginDict)
        m_scanner.GetToken();
    while (m_scanner.GetTokenKind() == CScanner::eName) {
        // The key is copied because reading the value overwrites the scanner's text. The scanner
        // cuts names at kMaxName, so the copy fits.
        char szKey[CScanner::kMaxName + 1];
        std::strcpy(szKey, m_scanner.GetText());
        m_scanner.GetToken();
        CObjectPtr pValue = ParseObject(bFlag);
        // A null value ends the dictionary and its key is dropped. The depth has to be lowered on
        // this path too, or later objects would reach the limit too soon.
        if (!pValue) {
            --m_nDepth;
            return pDictionary;
        }
        pDictionary->AddEntry(szKey, pValue);
    }
    if (m_scanner.GetTokenKind() == CScanner::eEndDict)
        m_scanner.GetToken();
    --m_nDepth;
    return pDictionary;
}

} // namespace PS
