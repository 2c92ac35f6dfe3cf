// A scripted Cryptoki module for the provider's tests. It reads a script (the file named by
// FAKE_PKCS11_SCRIPT, or the text given to FakePkcs11_SetScript before the first
// C_GetFunctionList), keeps token objects in memory, signs with real OpenSSL keys, logs
// every call with its arguments and counts calls that overlap on one slot.
//
// Script lines (blank lines and lines starting with # are skipped):
//   version MAJOR MINOR              the function list's Cryptoki version (2 40)
//   slot ID ["description"] ["manufacturer"]   a slot with a token (slot 1 by default)
//   emptyslot ID                     a slot without a token
//   rv FUNCTION VALUE [TIMES|*]      the next TIMES calls (1; * for all) answer VALUE
//   slotgrow N                       the slot list grows by one slot N times between the
//                                    length and the list call
//   sessionstate STATE               C_GetSessionInfo's state (else from the login)
//   mechflags MECHANISM FLAGS|none   C_GetMechanismInfo's flags (none: MECHANISM_INVALID);
//                                    CKM_RSA_PKCS_PSS answers SIGN|VERIFY by default
//   signlen N                        C_Sign wants a buffer of N bytes (BUFFER_TOO_SMALL)
//   delay MICROSECONDS               every slot call sleeps that long
//   cert LABEL ID DERFILE [COUNT]    certificate objects (ID in hex, - for empty; COUNT
//                                    copies, ID incremented in its last byte)
//   key LABEL ID KEYFILE [end=YYYYMMDD] [start=YYYYMMDD]   a private key (PEM or DER)
//   attrlen ATTRIBUTE LENGTH         length queries of that attribute answer LENGTH
//   pin PIN                          the user PIN (else any PIN is accepted)
#include <p11-kit/pkcs11.h>

#include <openssl/asn1.h>
#include <openssl/bio.h>
#include <openssl/ec.h>
#include <openssl/ecdsa.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/rsa.h>
#include <openssl/x509.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <fstream>
#include <map>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

// extern "C" keeps the name unmangled so that a caller can look it up by name after loading the
// library, and default visibility keeps it exported when the build hides symbols. The functions in
// the namespace need neither, since callers reach them through the pointers of the function list.
#define FAKE_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

using Bytes = std::vector<unsigned char>;

// Copying an Object copies the pKey pointer without taking a reference, so the copies share one
// key. The key is freed in one place, ResetLocked, after Bury has moved it to the graveyard;
// freeing it anywhere else would free it twice.
struct Object {
    // The same value as the CKA_CLASS attribute, held as a number so that the class checks of
    // searches, signing and verification need not decode attribute bytes. Whoever builds an object
    // has to set both.
    CK_OBJECT_CLASS cls = 0;
    std::map<CK_ATTRIBUTE_TYPE, Bytes> attributes;
    EVP_PKEY* pKey = nullptr;
    bool bSessionObject = false;
};

struct Slot {
    CK_SLOT_ID id = 0;
    std::string description;
    std::string manufacturer;
    // Without a token the slot is left out of a C_GetSlotList that asks for slots with one, and
    // C_GetSlotInfo answers no flags for it.
    bool bToken = true;
};

// A search and a signature have separate flags, so a signature can run between the steps of a
// search on the same session. Verification, encryption and digests are tracked in TokenState
// instead.
struct Session {
    CK_SLOT_ID slot = 0;
    CK_FLAGS flags = 0;
    // The result is fixed when the search starts; C_FindObjects then hands out handles from
    // nFoundPos on. An object destroyed in between keeps its handle in this list, and reading its
    // attributes then gives CKR_OBJECT_HANDLE_INVALID.
    std::vector<CK_OBJECT_HANDLE> found;
    size_t nFoundPos = 0;
    bool bFinding = false;
    bool bSigning = false;
    CK_MECHANISM_TYPE signMechanism = 0;
    Bytes signParameter;
    CK_OBJECT_HANDLE hSignKey = 0;
};

struct RvRule {
    CK_RV rv;
    long nTimes; // -1: always
};

// The mutex guards the other members and is not recursive. Helpers whose caller holds it must not
// lock it again, and SlotOf and SlotCall, which do lock it, have to run before a function takes
// it; the other order would deadlock.
struct State {
    std::mutex mutex;
    bool bScriptRead = false;
    std::string scriptText;
    bool bInitialized = false;
    CK_VERSION version{2, 40};
    std::vector<Slot> slots;
    std::map<std::string, std::deque<RvRule>> rules;
    int nSlotGrow = 0;
    // -1 means that the state follows from the login. Zero cannot serve as the unset mark because
    // it is a real state, CKS_RO_PUBLIC_SESSION.
    long nSessionState = -1;
    std::map<CK_MECHANISM_TYPE, long> mechanismFlags; // -1: invalid
    // Zero switches the scripted size off, and C_Sign then asks for the real length of the
    // signature.
    unsigned long nSignLength = 0;
    unsigned long nDelayUs = 0;
    std::map<CK_ATTRIBUTE_TYPE, unsigned long> attributeLengths;
    // Kept apart from the text so that an empty quoted PIN in the script still counts as a PIN to
    // compare with.
    bool bHasPin = false;
    std::string pin;
    std::map<CK_OBJECT_HANDLE, Object> objects;
    CK_OBJECT_HANDLE nextObject = 1;
    std::map<CK_SESSION_HANDLE, Session> sessions;
    CK_SESSION_HANDLE nextSession = 1;
    std::map<CK_SLOT_ID, bool> loggedIn;
    std::vector<std::string> log;
    // Owns the text that FakePkcs11_Log returns a pointer to. Lines logged later go into log and
    // leave this string, and so the pointer, alone.
    std::string logCopy;
};

// The state hangs on a pointer, so no static destructor ends it while another one may still call
// into the module. FakePkcs11_Unload deletes it.
State& S()
{
    static State* const p = new State();
    return *p;
}

// The keys of destroyed objects: kept reachable (objects are copied with their key pointer)
// and freed by a reset. Caller holds the mutex.
std::vector<EVP_PKEY*>& Graveyard()
{
    static auto* const p = new std::vector<EVP_PKEY*>();
    return *p;
}
// To be called before an object leaves the map, since the map entry holds the last pointer to the
// key. Clearing pKey makes a second call harmless, and an object without a key is passed over.
void Bury(Object& o)
{
    if (o.pKey)
        Graveyard().push_back(o.pKey);
    o.pKey = nullptr;
}

// Map nodes stay where they are when others are inserted, so SlotCall can keep a pointer to its
// counter after it has let go of the lock. A container that moves its elements would leave that
// pointer dangling.
std::map<CK_SLOT_ID, std::atomic<int>>& InFlight()
{
    static auto* const p = new std::map<CK_SLOT_ID, std::atomic<int>>();
    return *p;
}
// Guards lookups and insertions in the map above. The counters themselves are atomic and change
// without it.
std::mutex g_inFlightMutex;
std::atomic<long> g_overlaps{0};
std::atomic<int> g_maxInFlight{0};

// Caller holds the mutex.
void LogLocked(std::string const& line) { S().log.push_back(line); }

// Two lower-case digits per byte, high half first: 0x5a gives 5 from the shift and 10 from the
// mask, so "5a". Zero bytes give an empty string, and p is not read then.
std::string Hex(void const* p, unsigned long n)
{
    static char const digits[] = "0123456789abcdef";
    std::string s;
    auto const* b = static_cast<unsigned char const*>(p);
    for (unsigned long i = 0; i < n; ++i) {
        s += digits[b[i] >> 4];
        s += digits[b[i] & 15];
    }
    return s;
}

// Attribute types and mechanisms appear in the log in this form, without leading zeros: 64 becomes
// "0x40". A 64-bit value needs at most 18 characters and the terminator, which fits the buffer.
std::string Num(unsigned long v)
{
    char sz[32];
    std::snprintf(sz, sizeof sz, "0x%lx", v);
    return sz;
}

// "-" stands for no bytes. Digits are taken in pairs, so "0a1b" gives two bytes, and a single
// digit left at the end is dropped because the loop needs i + 1 inside the string.
Bytes FromHex(std::string const& s)
{
    Bytes b;
    if (s == "-")
        return b;
    for (size_t i = 0; i + 1 < s.size(); i += 2)
        b.push_back(static_cast<unsigned char>(std::stoul(s.substr(i, 2), nullptr, 16)));
    return b;
}

// A file that cannot be opened gives an empty result rather than an error. A cert line then makes
// an object with an empty value, and a key line one without a key.
Bytes ReadFile(std::string const& path)
{
    std::ifstream in(path, std::ios::binary);
    return Bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// Splits at spaces and tabs. A word that starts with a quote runs to the next quote, so it may
// hold spaces or be empty: slot 2 "Card reader" "" gives four tokens, the last one empty. A quote
// inside a word is an ordinary character, and there is no escape for one.
std::vector<std::string> Tokens(std::string const& line)
{
    std::vector<std::string> tokens;
    size_t i = 0;
    while (i < line.size()) {
        while (i < line.size() && (line[i] == ' ' || line[i] == '\t'))
            ++i;
        if (i >= line.size())
            break;
        std::string token;
        if (line[i] == '"') {
            ++i;
            while (i < line.size() && line[i] != '"')
                token += line[i++];
            // Steps over the closing quote. If the line ended without one, i moves past the size,
            // and the loop conditions, which test for less than the size, end the scan.
            ++i;
        } else {
            while (i < line.size() && line[i] != ' ' && line[i] != '\t')
                token += line[i++];
        }
        tokens.push_back(token);
    }
    return tokens;
}

// Base 0 lets the script write 0x1F for hex and plain digits for decimal, but a leading zero means
// octal, so 010 is 8. Text that is not a number gives 0.
unsigned long ParseNumber(std::string const& s) { return std::strtoul(s.c_str(), nullptr, 0); }

// One byte of 1 or 0, the size and values of a CK_BBOOL. Matches compares size and bytes, so a
// wider value here would not be found by a caller's template.
void SetBool(Object& o, CK_ATTRIBUTE_TYPE type, bool b) { o.attributes[type] = Bytes{static_cast<unsigned char>(b ? 1 : 0)}; }

// Stored in the machine's own byte order and at the full width of CK_ULONG, exactly as a caller's
// template holds it, so that a byte comparison is enough to match the two.
void SetUlong(Object& o, CK_ATTRIBUTE_TYPE type, CK_ULONG v)
{
    Bytes b(sizeof v);
    std::memcpy(b.data(), &v, sizeof v);
    o.attributes[type] = b;
}

void SetText(Object& o, CK_ATTRIBUTE_TYPE type, std::string const& s) { o.attributes[type] = Bytes(s.begin(), s.end()); }

// Tries PEM first and DER second, and returns null if neither fits. The caller owns the key. The
// BIO reads straight from data without copying it, so it is freed before data can go away.
EVP_PKEY* ReadKey(Bytes const& data)
{
    BIO* const pBio = BIO_new_mem_buf(data.data(), static_cast<int>(data.size()));
    EVP_PKEY* pKey = PEM_read_bio_PrivateKey(pBio, nullptr, nullptr, nullptr);
    BIO_free(pBio);
    if (!pKey) {
        // A separate pointer, because the d2i functions advance the one they are given past the
        // bytes they read.
        unsigned char const* p = data.data();
        pKey = d2i_AutoPrivateKey(nullptr, &p, static_cast<long>(data.size()));
    }
    return pKey;
}

// Declared ahead because the state it fills is defined further down; ReadScript passes it the text
// that it has just parsed itself.
void ReadTokenScript(std::string const& text);

// Caller holds the mutex.
void ReadScript()
{
    // Turns the script into state, once until a reset clears bScriptRead. Text that was set
    // directly wins; if it is empty, the file from the environment is read, and with neither the
    // defaults stand. A line with an unknown keyword or too few words is passed over.
    State& s = S();
    if (s.bScriptRead)
        return;
    s.bScriptRead = true;
    std::string text = s.scriptText;
    if (text.empty()) {
        char const* const szPath = std::getenv("FAKE_PKCS11_SCRIPT");
        if (szPath) {
            Bytes const b = ReadFile(szPath);
            text.assign(b.begin(), b.end());
        }
    }
    // Set before the lines are read so that a mechflags line for this mechanism can replace it.
    s.mechanismFlags[CKM_RSA_PKCS_PSS] = CKF_SIGN | CKF_VERIFY;
    bool bSlots = false;
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line)) {
        std::vector<std::string> const t = Tokens(line);
        if (t.empty() || t[0][0] == '#')
            continue;
        std::string const& k = t[0];
        if (k == "version" && t.size() >= 3) {
            s.version.major = static_cast<CK_BYTE>(ParseNumber(t[1]));
            s.version.minor = static_cast<CK_BYTE>(ParseNumber(t[2]));
        } else if ((k == "slot" || k == "emptyslot") && t.size() >= 2) {
            Slot slot;
            slot.id = ParseNumber(t[1]);
            slot.description = t.size() >= 3 ? t[2] : "Fake slot";
            slot.manufacturer = t.size() >= 4 ? t[3] : "Fake maker";
            slot.bToken = k == "slot";
            s.slots.push_back(slot);
            bSlots = true;
        } else if (k == "rv" && t.size() >= 3) {
            // An absent count means one call, and "*" becomes -1, which Scripted does not count
            // down. Rules queued behind a "*" rule for the same function are therefore not
            // reached.
            long const nTimes = t.size() >= 4 ? (t[3] == "*" ? -1 : static_cast<long>(ParseNumber(t[3]))) : 1;
            // Rules for one function queue up in script order. A value of 0 is CKR_OK and lets
            // calls through: "rv C_Sign 0 2" followed by "rv C_Sign 0x30" makes the first two
            // signatures run normally and the third answer 0x30.
            s.rules[t[1]].push_back(RvRule{ParseNumber(t[2]), nTimes});
        } else if (k == "slotgrow" && t.size() >= 2) {
            s.nSlotGrow = static_cast<int>(ParseNumber(t[1]));
        } else if (k == "sessionstate" && t.size() >= 2) {
            s.nSessionState = static_cast<long>(ParseNumber(t[1]));
        } else if (k == "mechflags" && t.size() >= 3) {
            // -1 keeps "none" apart from flags of 0, which describe a mechanism that exists but
            // offers nothing.
            s.mechanismFlags[ParseNumber(t[1])] = t[2] == "none" ? -1 : static_cast<long>(ParseNumber(t[2]));
        } else if (k == "signlen" && t.size() >= 2) {
            s.nSignLength = ParseNumber(t[1]);
        } else if (k == "delay" && t.size() >= 2) {
            s.nDelayUs = ParseNumber(t[1]);
        } else if (k == "attrlen" && t.size() >= 3) {
            s.attributeLengths[ParseNumber(t[1])] = ParseNumber(t[2]);
        } else if (k == "pin" && t.size() >= 2) {
            s.bHasPin = true;
            s.pin = t[1];
        } else if (k == "cert" && t.size() >= 4) {
            // Read once for all copies. The copies differ in handle and CKA_ID and share label and
            // value, which gives a search many hits from a single file.
            Bytes const der = ReadFile(t[3]);
            Bytes id = FromHex(t[2]);
            unsigned long const nCount = t.size() >= 5 ? ParseNumber(t[4]) : 1;
            for (unsigned long i = 0; i < nCount; ++i) {
                Object o;
                o.cls = CKO_CERTIFICATE;
                SetUlong(o, CKA_CLASS, CKO_CERTIFICATE);
                SetBool(o, CKA_TOKEN, true);
                SetText(o, CKA_LABEL, t[1] == "-" ? "" : t[1]);
                o.attributes[CKA_ID] = id;
                o.attributes[CKA_VALUE] = der;
                s.objects[s.nextObject++] = o;
                // The ID 01 with a count of 3 gives 01, 02 and 03. The last byte wraps without a
                // carry, so 00ff is followed by 0000. An empty ID stays empty in each copy.
                if (!id.empty())
                    ++id.back();
            }
        } else if (k == "key" && t.size() >= 4) {
            Object o;
            o.cls = CKO_PRIVATE_KEY;
            // Null if the file is missing or unreadable. The object is kept even so: it can be
            // found and named in C_SignInit, and C_Sign then fails with CKR_FUNCTION_FAILED.
            o.pKey = ReadKey(ReadFile(t[3]));
            SetUlong(o, CKA_CLASS, CKO_PRIVATE_KEY);
            SetBool(o, CKA_TOKEN, true);
            SetText(o, CKA_LABEL, t[1] == "-" ? "" : t[1]);
            o.attributes[CKA_ID] = FromHex(t[2]);
            // The condition covers both tests, so an object without a key is reported as RSA, as
            // is a key of a type other than EC.
            SetUlong(o, CKA_KEY_TYPE, o.pKey && EVP_PKEY_get_base_id(o.pKey) == EVP_PKEY_EC ? CKK_EC : CKK_RSA);
            // Present but empty, so a query for the end date succeeds with length 0 unless end=
            // replaces it. The start date has no such default, and a query for it gives
            // CKR_ATTRIBUTE_TYPE_INVALID when the script names none.
            o.attributes[CKA_END_DATE] = Bytes();
            // Options start at the fifth word and may come in either order. The date is stored as
            // its characters, so end=20300101 becomes an eight-byte value.
            for (size_t i = 4; i < t.size(); ++i) {
                if (t[i].rfind("end=", 0) == 0)
                    SetText(o, CKA_END_DATE, t[i].substr(4));
                else if (t[i].rfind("start=", 0) == 0)
                    SetText(o, CKA_START_DATE, t[i].substr(6));
            }
            s.objects[s.nextObject++] = o;
        }
    }
    // A second pass over the same text. Each of the two readers ignores the keywords of the other,
    // so their lines can be mixed freely.
    ReadTokenScript(text);
    // An emptyslot line also counts as a slot, which is how a script describes a machine that has
    // no token at all.
    if (!bSlots) {
        Slot slot;
        slot.id = 1;
        slot.description = "Fake slot";
        slot.manufacturer = "Fake maker";
        s.slots.push_back(slot);
    }
}

// The scripted answer for the function, or CKR_OK to go on. Caller holds the mutex.
CK_RV Scripted(char const* szFunction)
{
    // Looks at the front rule of the function's queue and uses up one of its calls. The name has
    // to match exactly what the calling code passes, which for the slot list includes the suffix
    // "(buffer)" or "(nullptr)".
    auto const it = S().rules.find(szFunction);
    if (it == S().rules.end() || it->second.empty())
        return CKR_OK;
    RvRule& rule = it->second.front();
    // Copied before the rule may be popped, because the pop destroys what the reference points to.
    CK_RV const rv = rule.rv;
    if (rule.nTimes > 0 && --rule.nTimes == 0)
        it->second.pop_front();
    return rv;
}

// Counts a call on a slot for its duration; calls of other threads on the same slot in
// that time are overlaps.
class SlotCall {
public:
    // Construct it before taking the state mutex: the constructor locks that mutex itself.
    // Declared first, it is also destroyed last, after the mutex has been released, so the call is
    // counted until it is really over.
    explicit SlotCall(CK_SLOT_ID slot)
    {
        {
            std::lock_guard<std::mutex> const lock(g_inFlightMutex);
            // The first call on a slot creates its counter at zero.
            m_pCounter = &InFlight()[slot];
        }
        // n is this call's own place in the count. If three threads enter one slot together they
        // see 1, 2 and 3 in some order, which adds two overlaps and can raise the maximum to 3.
        int const n = ++*m_pCounter;
        if (n > 1)
            ++g_overlaps;
        int nMax = g_maxInFlight.load();
        // Raises the maximum without a lock. When another thread changes it first, the exchange
        // fails and loads the new value into nMax, and the loop ends as soon as that is at least
        // n.
        while (n > nMax && !g_maxInFlight.compare_exchange_weak(nMax, n)) {
        }
        // The delay is read under the lock, but the sleep happens with no lock held. Sleeping
        // inside it would make the calls queue up before they are counted, and overlaps would
        // hardly show.
        unsigned long nDelay;
        {
            std::lock_guard<std::mutex> const lock(S().mutex);
            nDelay = S().nDelayUs;
        }
        if (nDelay)
            std::this_thread::sleep_for(std::chrono::microseconds(nDelay));
    }
    ~SlotCall() { --*m_pCounter; }
    SlotCall(SlotCall const&) = delete;
    SlotCall& operator=(SlotCall const&) = delete;

private:
    std::atomic<int>* m_pCounter;
};

// An unknown handle gets a slot number with all bits set, so such calls are counted together on a
// counter of their own. The calling function looks the session up again under its own lock and
// reports the error itself.
CK_SLOT_ID SlotOf(CK_SESSION_HANDLE h)
{
    std::lock_guard<std::mutex> const lock(S().mutex);
    auto const it = S().sessions.find(h);
    return it == S().sessions.end() ? ~CK_SLOT_ID(0) : it->second.slot;
}

// True if the object has each attribute of the template with the same length and bytes. An empty
// template matches any object, which is how a caller lists everything.
bool Matches(Object const& o, CK_ATTRIBUTE const* pTemplate, CK_ULONG nCount)
{
    for (CK_ULONG i = 0; i < nCount; ++i) {
        auto const it = o.attributes.find(pTemplate[i].type);
        if (it == o.attributes.end())
            return false;
        if (it->second.size() != pTemplate[i].ulValueLen)
            return false;
        // The length test comes first so that an empty value with a null pointer does not reach
        // memcmp.
        if (pTemplate[i].ulValueLen && std::memcmp(it->second.data(), pTemplate[i].pValue, pTemplate[i].ulValueLen) != 0)
            return false;
    }
    return true;
}

// Serves both the PSS parameters and, through DigestMdOf, the digest calls. Null for an unlisted
// hash makes PSS fail and C_DigestInit answer CKR_MECHANISM_INVALID.
EVP_MD const* MdOf(CK_MECHANISM_TYPE hashAlg)
{
    switch (hashAlg) {
    case CKM_SHA_1: return EVP_sha1();
    case CKM_SHA256: return EVP_sha256();
    case CKM_SHA384: return EVP_sha384();
    case CKM_SHA512: return EVP_sha512();
    case 0x2B0: return EVP_sha3_256();
    case 0x2C0: return EVP_sha3_384();
    case 0x2D0: return EVP_sha3_512();
    default: return nullptr;
    }
}

// The signature of the data with the key for the mechanism; empty on failure.
Bytes SignWith(EVP_PKEY* pKey, CK_MECHANISM_TYPE mechanism, Bytes const& parameter, Bytes const& data)
{
    // Signs the data as given and does not hash it: the caller passes the digest, the prepared
    // block or, for PKCS #1 padding, the bytes to be padded. The key stays with its object.
    Bytes out;
    if (!pKey)
        return out;
    EVP_PKEY_CTX* const pCtx = EVP_PKEY_CTX_new(pKey, nullptr);
    // The first test also covers a failed allocation; freeing a null context does nothing.
    if (!pCtx || EVP_PKEY_sign_init(pCtx) <= 0) {
        EVP_PKEY_CTX_free(pCtx);
        return out;
    }
    bool bOk = true;
    // With no digest set on the context, OpenSSL pads exactly the bytes it is given. A DigestInfo
    // around the hash therefore has to come from the caller.
    if (mechanism == CKM_RSA_PKCS) {
        bOk = EVP_PKEY_CTX_set_rsa_padding(pCtx, RSA_PKCS1_PADDING) > 0;
    } else if (mechanism == CKM_RSA_X_509) {
        // Without padding the data must be as long as the modulus, 256 bytes for a 2048-bit key;
        // otherwise signing fails and the result is empty.
        bOk = EVP_PKEY_CTX_set_rsa_padding(pCtx, RSA_NO_PADDING) > 0;
    } else if (mechanism == CKM_RSA_PKCS_PSS) {
        CK_RSA_PKCS_PSS_PARAMS params{};
        if (parameter.size() != sizeof params) {
            bOk = false;
        } else {
            // The structure holds only numbers and no pointers, so the bytes saved by C_SignInit
            // are a complete copy. Going through memcpy avoids reading it from a byte buffer that
            // may not be aligned for it.
            std::memcpy(&params, parameter.data(), sizeof params);
            EVP_MD const* const pMd = MdOf(params.hashAlg);
            // One hash serves as signature digest and as MGF1 digest. With the digest set, OpenSSL
            // also insists that the data has that digest's length.
            bOk = pMd && EVP_PKEY_CTX_set_rsa_padding(pCtx, RSA_PKCS1_PSS_PADDING) > 0 &&
                  EVP_PKEY_CTX_set_signature_md(pCtx, pMd) > 0 && EVP_PKEY_CTX_set_rsa_mgf1_md(pCtx, pMd) > 0 &&
                  EVP_PKEY_CTX_set_rsa_pss_saltlen(pCtx, static_cast<int>(params.sLen)) > 0;
        }
    }
    size_t nOut = 0;
    // The first call gives an upper bound and the second the real length. A DER-coded ECDSA
    // signature is often shorter than the bound, hence the second resize.
    if (bOk && EVP_PKEY_sign(pCtx, nullptr, &nOut, data.data(), data.size()) > 0) {
        out.resize(nOut);
        if (EVP_PKEY_sign(pCtx, out.data(), &nOut, data.data(), data.size()) > 0)
            out.resize(nOut);
        else
            out.clear();
    }
    EVP_PKEY_CTX_free(pCtx);
    if (mechanism == CKM_ECDSA && !out.empty()) {
        // DER to r || s, each as long as the order.
        unsigned char const* p = out.data();
        ECDSA_SIG* const pSig = d2i_ECDSA_SIG(nullptr, &p, static_cast<long>(out.size()));
        // The bits are those of the curve order, rounded up to bytes: 256 gives 32 and a signature
        // of 64 bytes, while 521 gives 66 and one of 132.
        int const nBits = EVP_PKEY_get_bits(pKey);
        size_t const nHalf = static_cast<size_t>((nBits + 7) / 8);
        Bytes raw(2 * nHalf);
        if (!pSig)
            return Bytes();
        // The padded form fills up with zeros on the left. An r or s with a leading zero byte
        // would otherwise come out short and shift the other half.
        BN_bn2binpad(ECDSA_SIG_get0_r(pSig), raw.data(), static_cast<int>(nHalf));
        BN_bn2binpad(ECDSA_SIG_get0_s(pSig), raw.data() + nHalf, static_cast<int>(nHalf));
        ECDSA_SIG_free(pSig);
        return raw;
    }
    return out;
}

CK_FUNCTION_LIST g_functions{};

// Returns from the function that uses it, so it needs the state mutex held and belongs after the
// log line; a scripted failure is then logged like any other call. Functions that must clean up or
// log before returning call Scripted themselves.
#define SCRIPTED(name)                                                                                          \
    do {                                                                                                        \
        CK_RV const rvScripted = Scripted(name);                                                                \
        if (rvScripted != CKR_OK)                                                                               \
            return rvScripted;                                                                                  \
    } while (0)

// Reads the script here too, because after a reset a caller may go on with the function list it
// already has and start at this call. The version in that list changes only when C_GetFunctionList
// runs again.
CK_RV Initialize(CK_VOID_PTR pArgs)
{
    std::lock_guard<std::mutex> const lock(S().mutex);
    ReadScript();
    std::string line = "C_Initialize";
    if (auto const* a = static_cast<CK_C_INITIALIZE_ARGS const*>(pArgs)) {
        line += " flags=" + Num(a->flags);
        // One callback is enough to be logged as set. The callbacks are not used: the module locks
        // with its own mutexes.
        line += (a->CreateMutex || a->DestroyMutex || a->LockMutex || a->UnlockMutex) ? " mutex=set" : " mutex=null";
    } else {
        line += " args=null";
    }
    LogLocked(line);
    // Comes before the flag is touched, so a scripted failure leaves the module uninitialized and
    // a later attempt can succeed.
    SCRIPTED("C_Initialize");
    if (S().bInitialized)
        return CKR_CRYPTOKI_ALREADY_INITIALIZED;
    S().bInitialized = true;
    return CKR_OK;
}

CK_RV Finalize(CK_VOID_PTR)
{
    std::lock_guard<std::mutex> const lock(S().mutex);
    // The count is taken before the sessions are cleared and so shows how many the caller left
    // open.
    LogLocked("C_Finalize sessions=" + std::to_string(S().sessions.size()));
    SCRIPTED("C_Finalize");
    if (!S().bInitialized)
        return CKR_CRYPTOKI_NOT_INITIALIZED;
    S().bInitialized = false;
    S().sessions.clear();
    S().loggedIn.clear();
    return CKR_OK;
}

CK_RV GetInfo(CK_INFO_PTR pInfo)
{
    if (!pInfo)
        return CKR_ARGUMENTS_BAD;
    // Cryptoki pads its text fields with blanks and does not terminate them. The fill covers the
    // whole structure, including the numbers, so these have to be assigned after it.
    std::memset(pInfo, ' ', sizeof *pInfo);
    pInfo->cryptokiVersion = S().version;
    pInfo->flags = 0;
    pInfo->libraryVersion = {1, 0};
    return CKR_OK;
}

// Callers ask twice, first with a null list for the length and then with a buffer. The number
// answered counts only the slots that pass the token filter.
CK_RV GetSlotList(CK_BBOOL bTokenPresent, CK_SLOT_ID_PTR pList, CK_ULONG_PTR pnCount)
{
    std::lock_guard<std::mutex> const lock(S().mutex);
    LogLocked(std::string("C_GetSlotList present=") + (bTokenPresent ? "1" : "0") +
              (pList ? " list=" + std::to_string(pnCount ? *pnCount : 0) : " list=null"));
    // The two forms have separate script names, so a rule can fail the list call and leave the
    // length call alone.
    SCRIPTED(pList ? "C_GetSlotList(buffer)" : "C_GetSlotList(nullptr)");
    if (!pnCount)
        return CKR_ARGUMENTS_BAD;
    // Growing before the IDs are collected makes the length from the previous call out of date.
    // With one slot and slotgrow 1, the caller brings room for one, two are found, and it gets
    // CKR_BUFFER_TOO_SMALL with the new length; its next attempt succeeds.
    if (pList && S().nSlotGrow > 0) {
        --S().nSlotGrow;
        Slot slot;
        // Numbered from the slot count at that moment: with one slot present the new one is 101,
        // and the next is 102.
        slot.id = 100 + S().slots.size();
        slot.description = "Grown slot";
        slot.manufacturer = "Fake maker";
        S().slots.push_back(slot);
    }
    std::vector<CK_SLOT_ID> ids;
    for (Slot const& slot : S().slots)
        if (!bTokenPresent || slot.bToken)
            ids.push_back(slot.id);
    if (!pList) {
        *pnCount = ids.size();
        return CKR_OK;
    }
    if (*pnCount < ids.size()) {
        *pnCount = ids.size();
        return CKR_BUFFER_TOO_SMALL;
    }
    for (size_t i = 0; i < ids.size(); ++i)
        pList[i] = ids[i];
    *pnCount = ids.size();
    return CKR_OK;
}

CK_RV GetSlotInfo(CK_SLOT_ID slotId, CK_SLOT_INFO_PTR pInfo)
{
    std::lock_guard<std::mutex> const lock(S().mutex);
    LogLocked("C_GetSlotInfo slot=" + std::to_string(slotId));
    SCRIPTED("C_GetSlotInfo");
    if (!pInfo)
        return CKR_ARGUMENTS_BAD;
    for (Slot const& slot : S().slots) {
        if (slot.id != slotId)
            continue;
        // Filled with blanks first and then overwritten with as much of the text as fits, so a
        // long description is cut at the field size and neither field ends in a zero byte.
        std::memset(pInfo->slotDescription, ' ', sizeof pInfo->slotDescription);
        std::memset(pInfo->manufacturerID, ' ', sizeof pInfo->manufacturerID);
        std::memcpy(pInfo->slotDescription, slot.description.data(),
                    std::min(slot.description.size(), sizeof pInfo->slotDescription));
        std::memcpy(pInfo->manufacturerID, slot.manufacturer.data(),
                    std::min(slot.manufacturer.size(), sizeof pInfo->manufacturerID));
        pInfo->flags = slot.bToken ? CKF_TOKEN_PRESENT : 0;
        return CKR_OK;
    }
    return CKR_SLOT_ID_INVALID;
}

CK_RV GetMechanismInfo(CK_SLOT_ID slotId, CK_MECHANISM_TYPE type, CK_MECHANISM_INFO_PTR pInfo)
{
    std::lock_guard<std::mutex> const lock(S().mutex);
    LogLocked("C_GetMechanismInfo slot=" + std::to_string(slotId) + " mech=" + Num(type));
    SCRIPTED("C_GetMechanismInfo");
    if (!pInfo)
        return CKR_ARGUMENTS_BAD;
    auto const it = S().mechanismFlags.find(type);
    // A mechanism without an entry is reported as able to sign and verify, so a script has to list
    // the ones it wants absent. The slot is logged but does not affect the answer.
    long const nFlags = it == S().mechanismFlags.end() ? static_cast<long>(CKF_SIGN | CKF_VERIFY) : it->second;
    if (nFlags < 0)
        return CKR_MECHANISM_INVALID;
    pInfo->ulMinKeySize = 1024;
    pInfo->ulMaxKeySize = 16384;
    pInfo->flags = static_cast<CK_FLAGS>(nFlags);
    return CKR_OK;
}

CK_RV OpenSession(CK_SLOT_ID slotId, CK_FLAGS flags, CK_VOID_PTR, CK_NOTIFY notify, CK_SESSION_HANDLE_PTR phSession)
{
    // Here the slot comes as an argument; the functions that take a session have to ask SlotOf for
    // it.
    SlotCall const call(slotId);
    std::lock_guard<std::mutex> const lock(S().mutex);
    LogLocked("C_OpenSession slot=" + std::to_string(slotId) + " flags=" + std::to_string(flags) +
              (notify ? " notify=set" : " notify=null"));
    SCRIPTED("C_OpenSession");
    if (!phSession)
        return CKR_ARGUMENTS_BAD;
    if (!S().bInitialized)
        return CKR_CRYPTOKI_NOT_INITIALIZED;
    Session session;
    session.slot = slotId;
    session.flags = flags;
    // Handles start at 1 and go on counting across C_Finalize, so a handle from before it is not
    // given out again until a reset. Zero stays free as the invalid handle.
    CK_SESSION_HANDLE const h = S().nextSession++;
    S().sessions[h] = session;
    *phSession = h;
    return CKR_OK;
}

CK_RV CloseSession(CK_SESSION_HANDLE h)
{
    SlotCall const call(SlotOf(h));
    std::lock_guard<std::mutex> const lock(S().mutex);
    LogLocked("C_CloseSession session=" + std::to_string(h));
    SCRIPTED("C_CloseSession");
    // erase returns the number of entries removed, so zero means that the handle was unknown.
    if (!S().sessions.erase(h))
        return CKR_SESSION_HANDLE_INVALID;
    // Session objects go here and token objects stay. The key is buried while the entry still
    // exists, and the iterator moves on through the result of erase, because the old one is
    // invalid after it.
    for (auto it = S().objects.begin(); it != S().objects.end();) {
        if (it->second.bSessionObject)
            Bury(it->second);
        it = it->second.bSessionObject ? S().objects.erase(it) : std::next(it);
    }
    return CKR_OK;
}

CK_RV GetSessionInfo(CK_SESSION_HANDLE h, CK_SESSION_INFO_PTR pInfo)
{
    SlotCall const call(SlotOf(h));
    std::lock_guard<std::mutex> const lock(S().mutex);
    LogLocked("C_GetSessionInfo session=" + std::to_string(h));
    SCRIPTED("C_GetSessionInfo");
    auto const it = S().sessions.find(h);
    if (it == S().sessions.end())
        return CKR_SESSION_HANDLE_INVALID;
    if (!pInfo)
        return CKR_ARGUMENTS_BAD;
    // The login belongs to the slot and so holds for its other sessions too. With read-write
    // access and a login the state is CKS_RW_USER_FUNCTIONS; with neither it is
    // CKS_RO_PUBLIC_SESSION. A sessionstate line overrides both.
    bool const bRW = (it->second.flags & CKF_RW_SESSION) != 0;
    bool const bUser = S().loggedIn[it->second.slot];
    pInfo->slotID = it->second.slot;
    pInfo->flags = it->second.flags;
    pInfo->ulDeviceError = 0;
    pInfo->state = S().nSessionState >= 0 ? static_cast<CK_STATE>(S().nSessionState)
                   : bUser               ? (bRW ? CKS_RW_USER_FUNCTIONS : CKS_RO_USER_FUNCTIONS)
                                         : (bRW ? CKS_RW_PUBLIC_SESSION : CKS_RO_PUBLIC_SESSION);
    return CKR_OK;
}

CK_RV Login(CK_SESSION_HANDLE h, CK_USER_TYPE userType, CK_UTF8CHAR_PTR pPin, CK_ULONG nPin)
{
    SlotCall const call(SlotOf(h));
    std::lock_guard<std::mutex> const lock(S().mutex);
    // The PIN is logged in hex with its length, so a test can compare the exact bytes: "1234"
    // appears as 31323334. These are test PINs out of a script.
    LogLocked("C_Login user=" + std::to_string(userType) + " pin=" + (pPin ? Hex(pPin, nPin) : std::string("null")) +
              " len=" + std::to_string(nPin));
    SCRIPTED("C_Login");
    auto const it = S().sessions.find(h);
    if (it == S().sessions.end())
        return CKR_SESSION_HANDLE_INVALID;
    if (S().loggedIn[it->second.slot])
        return CKR_USER_ALREADY_LOGGED_IN;
    // A null PIN, which Cryptoki uses when the reader asks for the PIN itself, passes even if the
    // script names one. A wrong PIN leaves the slot logged out.
    if (S().bHasPin && pPin && std::string(reinterpret_cast<char const*>(pPin), nPin) != S().pin)
        return CKR_PIN_INCORRECT;
    S().loggedIn[it->second.slot] = true;
    return CKR_OK;
}

CK_RV Logout(CK_SESSION_HANDLE h)
{
    std::lock_guard<std::mutex> const lock(S().mutex);
    LogLocked("C_Logout");
    auto const it = S().sessions.find(h);
    if (it == S().sessions.end())
        return CKR_SESSION_HANDLE_INVALID;
    S().loggedIn[it->second.slot] = false;
    return CKR_OK;
}

// Does the whole search at once and stores the handles. The operation then stays active until
// C_FindObjectsFinal, even when C_FindObjects has returned everything.
CK_RV FindObjectsInit(CK_SESSION_HANDLE h, CK_ATTRIBUTE_PTR pTemplate, CK_ULONG nCount)
{
    SlotCall const call(SlotOf(h));
    std::lock_guard<std::mutex> const lock(S().mutex);
    std::string line = "C_FindObjectsInit";
    for (CK_ULONG i = 0; i < nCount; ++i)
        line += " " + Num(pTemplate[i].type) + "=" + (pTemplate[i].pValue ? Hex(pTemplate[i].pValue, pTemplate[i].ulValueLen) : "null");
    LogLocked(line);
    SCRIPTED("C_FindObjectsInit");
    auto const it = S().sessions.find(h);
    if (it == S().sessions.end())
        return CKR_SESSION_HANDLE_INVALID;
    if (it->second.bFinding)
        return CKR_OPERATION_ACTIVE;
    it->second.found.clear();
    it->second.nFoundPos = 0;
    // Private keys are left out without a login rather than reported as an error, so a caller that
    // searches too early gets an empty result. Certificates and public keys are found either way.
    bool const bUser = S().loggedIn[it->second.slot];
    for (auto const& [handle, object] : S().objects)
        if ((object.cls != CKO_PRIVATE_KEY || bUser) && Matches(object, pTemplate, nCount))
            it->second.found.push_back(handle);
    it->second.bFinding = true;
    return CKR_OK;
}

CK_RV FindObjects(CK_SESSION_HANDLE h, CK_OBJECT_HANDLE_PTR pHandles, CK_ULONG nMax, CK_ULONG_PTR pnCount)
{
    SlotCall const call(SlotOf(h));
    std::lock_guard<std::mutex> const lock(S().mutex);
    auto const it = S().sessions.find(h);
    // The result is carried in rv instead of returned at once, because the log line at the end
    // includes the number of handles found and is written for failures as well.
    CK_RV rv = Scripted("C_FindObjects");
    if (rv == CKR_OK && it == S().sessions.end())
        rv = CKR_SESSION_HANDLE_INVALID;
    if (rv == CKR_OK && !it->second.bFinding)
        rv = CKR_OPERATION_NOT_INITIALIZED;
    CK_ULONG n = 0;
    if (rv == CKR_OK) {
        Session& session = it->second;
        // Continues where the last call stopped. With five matches and room for two, the calls
        // give 2, 2, 1 and then 0, and 0 tells the caller that the search is exhausted.
        while (n < nMax && session.nFoundPos < session.found.size())
            pHandles[n++] = session.found[session.nFoundPos++];
        *pnCount = n;
    }
    LogLocked("C_FindObjects max=" + std::to_string(nMax) + " found=" + std::to_string(n));
    return rv;
}

CK_RV FindObjectsFinal(CK_SESSION_HANDLE h)
{
    SlotCall const call(SlotOf(h));
    std::lock_guard<std::mutex> const lock(S().mutex);
    LogLocked("C_FindObjectsFinal");
    SCRIPTED("C_FindObjectsFinal");
    auto const it = S().sessions.find(h);
    if (it == S().sessions.end())
        return CKR_SESSION_HANDLE_INVALID;
    if (!it->second.bFinding)
        return CKR_OPERATION_NOT_INITIALIZED;
    it->second.bFinding = false;
    return CKR_OK;
}

// Works in two steps like the slot list: a null pValue asks for the length and a buffer gets the
// value. One template may mix both kinds.
CK_RV GetAttributeValue(CK_SESSION_HANDLE h, CK_OBJECT_HANDLE hObject, CK_ATTRIBUTE_PTR pTemplate, CK_ULONG nCount)
{
    SlotCall const call(SlotOf(h));
    std::lock_guard<std::mutex> const lock(S().mutex);
    std::string line = "C_GetAttributeValue object=" + std::to_string(hObject);
    for (CK_ULONG i = 0; i < nCount; ++i)
        line += " " + Num(pTemplate[i].type) + (pTemplate[i].pValue ? "=buffer" : "=null");
    LogLocked(line);
    SCRIPTED("C_GetAttributeValue");
    if (!S().sessions.count(h))
        return CKR_SESSION_HANDLE_INVALID;
    auto const it = S().objects.find(hObject);
    if (it == S().objects.end())
        return CKR_OBJECT_HANDLE_INVALID;
    CK_RV rv = CKR_OK;
    for (CK_ULONG i = 0; i < nCount; ++i) {
        CK_ATTRIBUTE& a = pTemplate[i];
        auto const found = it->second.attributes.find(a.type);
        // A missing attribute does not stop the loop, so the rest of the template is still
        // answered. With several errors the last one is returned.
        if (found == it->second.attributes.end()) {
            a.ulValueLen = CK_UNAVAILABLE_INFORMATION;
            rv = CKR_ATTRIBUTE_TYPE_INVALID;
            continue;
        }
        // The scripted length answers length queries alone. With attrlen 0x102 5000 and a one-byte
        // ID, the query says 5000, and the read that follows copies one byte and sets the length
        // to 1.
        auto const lie = S().attributeLengths.find(a.type);
        if (!a.pValue) {
            a.ulValueLen = lie != S().attributeLengths.end() ? lie->second : found->second.size();
        } else if (a.ulValueLen < found->second.size()) {
            a.ulValueLen = CK_UNAVAILABLE_INFORMATION;
            rv = CKR_BUFFER_TOO_SMALL;
        } else {
            if (!found->second.empty())
                std::memcpy(a.pValue, found->second.data(), found->second.size());
            a.ulValueLen = found->second.size();
        }
    }
    return rv;
}

CK_RV SignInit(CK_SESSION_HANDLE h, CK_MECHANISM_PTR pMechanism, CK_OBJECT_HANDLE hKey)
{
    SlotCall const call(SlotOf(h));
    std::lock_guard<std::mutex> const lock(S().mutex);
    LogLocked("C_SignInit mech=" + Num(pMechanism ? pMechanism->mechanism : 0) + " param=" +
              (pMechanism && pMechanism->pParameter ? Hex(pMechanism->pParameter, pMechanism->ulParameterLen) : std::string("null")) +
              " key=" + std::to_string(hKey));
    SCRIPTED("C_SignInit");
    auto const it = S().sessions.find(h);
    if (it == S().sessions.end())
        return CKR_SESSION_HANDLE_INVALID;
    if (!pMechanism)
        return CKR_ARGUMENTS_BAD;
    // Checked before the key, so a caller without a login is told so even if its key handle is
    // wrong.
    if (!S().loggedIn[it->second.slot])
        return CKR_USER_NOT_LOGGED_IN;
    auto const key = S().objects.find(hKey);
    if (key == S().objects.end() || key->second.cls != CKO_PRIVATE_KEY)
        return CKR_KEY_HANDLE_INVALID;
    it->second.bSigning = true;
    it->second.signMechanism = pMechanism->mechanism;
    it->second.hSignKey = hKey;
    // Copied because the caller's mechanism need not live until C_Sign. A null parameter gives a
    // range of length zero and so an empty copy.
    it->second.signParameter.assign(static_cast<unsigned char const*>(pMechanism->pParameter),
                                    static_cast<unsigned char const*>(pMechanism->pParameter) +
                                        (pMechanism->pParameter ? pMechanism->ulParameterLen : 0));
    return CKR_OK;
}

CK_RV Sign(CK_SESSION_HANDLE h, CK_BYTE_PTR pData, CK_ULONG nData, CK_BYTE_PTR pSignature, CK_ULONG_PTR pnSignature)
{
    SlotCall const call(SlotOf(h));
    std::lock_guard<std::mutex> const lock(S().mutex);
    LogLocked("C_Sign data=" + Hex(pData, nData) + " len=" + std::to_string(pnSignature ? *pnSignature : 0));
    auto const it = S().sessions.find(h);
    if (it == S().sessions.end())
        return CKR_SESSION_HANDLE_INVALID;
    // The session and operation checks come before the script, so a call that they refuse does not
    // use up a rule.
    if (!it->second.bSigning)
        return CKR_OPERATION_NOT_INITIALIZED;
    CK_RV const rvScripted = Scripted("C_Sign");
    if (rvScripted != CKR_OK) {
        // A scripted CKR_BUFFER_TOO_SMALL keeps the signature active, as Cryptoki does, so that
        // the caller can come back with a larger buffer. Other scripted errors end it, and the
        // caller has to start again with C_SignInit.
        if (rvScripted == CKR_BUFFER_TOO_SMALL && pnSignature)
            *pnSignature = S().nSignLength ? S().nSignLength : 8192;
        else
            it->second.bSigning = false;
        return rvScripted;
    }
    if (!pnSignature)
        return CKR_ARGUMENTS_BAD;
    // With signlen 512 and a buffer of 256, the caller is told 512 and the signature stays active.
    // On the second attempt the buffer passes, and the length is set to the real one, 256 for a
    // 2048-bit RSA key.
    if (S().nSignLength && *pnSignature < S().nSignLength) {
        *pnSignature = S().nSignLength;
        return CKR_BUFFER_TOO_SMALL;
    }
    // The key is looked up again because the object may have been destroyed since C_SignInit. A
    // null key gives an empty signature and ends in the failure below.
    auto const key = S().objects.find(it->second.hSignKey);
    Bytes const signature = SignWith(key == S().objects.end() ? nullptr : key->second.pKey, it->second.signMechanism,
                                     it->second.signParameter, Bytes(pData, pData + nData));
    if (signature.empty()) {
        it->second.bSigning = false;
        return CKR_FUNCTION_FAILED;
    }
    // A length query leaves the signature active. The signature has been computed by then, so a
    // bad key or parameter already shows here.
    if (!pSignature) {
        *pnSignature = signature.size();
        return CKR_OK;
    }
    if (*pnSignature < signature.size()) {
        *pnSignature = signature.size();
        return CKR_BUFFER_TOO_SMALL;
    }
    std::memcpy(pSignature, signature.data(), signature.size());
    *pnSignature = signature.size();
    it->second.bSigning = false;
    return CKR_OK;
}

CK_RV DestroyObject(CK_SESSION_HANDLE h, CK_OBJECT_HANDLE hObject)
{
    SlotCall const call(SlotOf(h));
    std::lock_guard<std::mutex> const lock(S().mutex);
    LogLocked("C_DestroyObject object=" + std::to_string(hObject));
    SCRIPTED("C_DestroyObject");
    if (!S().sessions.count(h))
        return CKR_SESSION_HANDLE_INVALID;
    auto const it = S().objects.find(hObject);
    if (it == S().objects.end())
        return CKR_OBJECT_HANDLE_INVALID;
    // Before the erase, which drops the pointer to the key. Searches and signatures that still
    // hold the handle find no object under it afterwards.
    Bury(it->second);
    S().objects.erase(it);
    return CKR_OK;
}

// Token operations of the verification, hashing and object-management tests: creating
// objects (public keys become OpenSSL keys), digests, verification and raw RSA encryption.
// Script lines read here:
//   encryptlen N                     C_Encrypt wants a buffer of N bytes (BUFFER_TOO_SMALL)
//   digestlen N                      C_DigestFinal reports N bytes, whatever it wrote
struct TokenOperation {
    // Entries appear in the maps on first use of a handle, so this flag and not the presence of an
    // entry says whether an operation is running.
    bool bActive = false;
    CK_MECHANISM_TYPE mechanism = 0;
    Bytes parameter;
    CK_OBJECT_HANDLE hKey = 0;
    // Set for digests and null for verification and encryption. EndDigest frees it, or a reset if
    // the digest was never finished.
    EVP_MD_CTX* pDigest = nullptr;
};

// Separate maps by session handle, so a session can have a verification, an encryption and a
// digest open side by side.
struct TokenState {
    unsigned long nEncryptLength = 0;
    // -1 means that the real length is reported. Zero is a length that a script can ask for.
    long nDigestLength = -1;
    std::map<CK_SESSION_HANDLE, TokenOperation> verify;
    std::map<CK_SESSION_HANDLE, TokenOperation> encrypt;
    std::map<CK_SESSION_HANDLE, TokenOperation> digest;
};

// Caller holds the mutex.
TokenState& T()
{
    static auto* const p = new TokenState();
    return *p;
}

// Caller holds the mutex.
void ReadTokenScript(std::string const& text)
{
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line)) {
        std::vector<std::string> const t = Tokens(line);
        if (t.size() < 2 || t[0][0] == '#')
            continue;
        if (t[0] == "encryptlen")
            T().nEncryptLength = ParseNumber(t[1]);
        else if (t[0] == "digestlen")
            T().nDigestLength = static_cast<long>(ParseNumber(t[1]));
    }
}

// DER of a length and of a TLV.
void DerLength(Bytes& out, size_t n)
{
    // Below 128 the length is a single byte. From there on the first byte is 0x80 plus the number
    // of length bytes that follow: 127 is 7f, 128 is 81 80, and 300 is 82 01 2c.
    if (n < 0x80) {
        out.push_back(static_cast<unsigned char>(n));
        return;
    }
    Bytes digits;
    // Takes the low byte first and inserts it at the front, which leaves the digits in big-endian
    // order without leading zeros.
    for (size_t v = n; v; v >>= 8)
        digits.insert(digits.begin(), static_cast<unsigned char>(v));
    out.push_back(static_cast<unsigned char>(0x80 | digits.size()));
    out.insert(out.end(), digits.begin(), digits.end());
}
// Works for tags of one byte. The content must be complete, since its size is written before it:
// tag 0x02 with the single byte 5 gives 02 01 05.
Bytes Tlv(unsigned char tag, Bytes const& content)
{
    Bytes out{tag};
    DerLength(out, content.size());
    out.insert(out.end(), content.begin(), content.end());
    return out;
}
Bytes Concat(std::initializer_list<Bytes> parts)
{
    Bytes out;
    for (Bytes const& part : parts)
        out.insert(out.end(), part.begin(), part.end());
    return out;
}
// An unsigned big-endian number as a DER INTEGER.
Bytes DerInteger(Bytes v)
{
    // DER wants the shortest form, so leading zeros go, but one byte has to remain. A set top bit
    // would make the number negative, hence the zero in front: 00 00 80 becomes 02 02 00 80. Empty
    // input becomes the number 0.
    while (v.size() > 1 && v[0] == 0)
        v.erase(v.begin());
    if (v.empty() || (v[0] & 0x80))
        v.insert(v.begin(), 0);
    return Tlv(0x02, v);
}

// The pointer leads into the object's map and is good as long as the object lives and the
// attribute is not removed. Null means absent, which is different from an empty value.
Bytes const* Attribute(Object const& o, CK_ATTRIBUTE_TYPE type)
{
    auto const it = o.attributes.find(type);
    return it == o.attributes.end() ? nullptr : &it->second;
}

// The OpenSSL key of a public-key template, through the subjectPublicKeyInfo it describes.
EVP_PKEY* PublicKeyOf(Object const& o)
{
    // Writes the key out as a subjectPublicKeyInfo and lets OpenSSL parse it, so one path serves
    // RSA and EC. Null means an attribute is missing or malformed, the type is another one, or
    // OpenSSL refused the key; otherwise the caller owns the result.
    Bytes const* const pType = Attribute(o, CKA_KEY_TYPE);
    if (!pType || pType->size() != sizeof(CK_KEY_TYPE))
        return nullptr;
    CK_KEY_TYPE keyType = 0;
    std::memcpy(&keyType, pType->data(), sizeof keyType);
    Bytes spki;
    if (keyType == CKK_RSA) {
        Bytes const* const pN = Attribute(o, CKA_MODULUS);
        Bytes const* const pE = Attribute(o, CKA_PUBLIC_EXPONENT);
        if (!pN || !pE)
            return nullptr;
        static Bytes const kRsaAlgorithm = {0x30, 0x0d, 0x06, 0x09, 0x2a, 0x86, 0x48, 0x86, 0xf7,
                                            0x0d, 0x01, 0x01, 0x01, 0x05, 0x00};
        Bytes const key = Tlv(0x30, Concat({DerInteger(*pN), DerInteger(*pE)}));
        // The zero byte at the start of a BIT STRING counts its unused bits, and there are none.
        // The EC branch needs it for the same reason.
        spki = Tlv(0x30, Concat({kRsaAlgorithm, Tlv(0x03, Concat({Bytes{0}, key}))}));
    } else if (keyType == CKK_EC) {
        Bytes const* const pParams = Attribute(o, CKA_EC_PARAMS);
        Bytes const* const pPoint = Attribute(o, CKA_EC_POINT);
        if (!pParams || !pPoint || pPoint->size() < 2 || (*pPoint)[0] != 0x04)
            return nullptr;
        // The point is an OCTET STRING; its content goes into the BIT STRING.
        unsigned char const* p = pPoint->data();
        long nLength = 0;
        int nTag = 0;
        int nClass = 0;
        // Moves p from the tag to the content and sets nLength to the content's size; bit 0x80 of
        // the result reports a bad header or a length beyond the input. An uncompressed P-256
        // point of 67 bytes has a header of two and leaves 65.
        if (ASN1_get_object(&p, &nLength, &nTag, &nClass, static_cast<long>(pPoint->size())) & 0x80)
            return nullptr;
        Bytes const point(p, p + nLength);
        static Bytes const kEcOid = {0x06, 0x07, 0x2a, 0x86, 0x48, 0xce, 0x3d, 0x02, 0x01};
        // The curve parameters arrive already in DER and are inserted unchanged.
        Bytes const algorithm = Tlv(0x30, Concat({kEcOid, *pParams}));
        spki = Tlv(0x30, Concat({algorithm, Tlv(0x03, Concat({Bytes{0}, point}))}));
    } else {
        return nullptr;
    }
    unsigned char const* p = spki.data();
    EVP_PKEY* const pKey = d2i_PUBKEY(nullptr, &p, static_cast<long>(spki.size()));
    // A key that does not parse leaves entries in OpenSSL's error queue for this thread. The
    // caller uses OpenSSL in the same thread and could take them for its own.
    ERR_clear_error();
    return pKey;
}

std::string TemplateText(CK_ATTRIBUTE const* pTemplate, CK_ULONG nCount)
{
    std::string line;
    for (CK_ULONG i = 0; i < nCount; ++i)
        line += " " + Num(pTemplate[i].type) + "=" +
                (pTemplate[i].pValue ? Hex(pTemplate[i].pValue, pTemplate[i].ulValueLen) : std::string("null"));
    return line;
}

// Copies the template's values, so the caller's memory is not needed afterwards. Objects made here
// and those from the script draw on the same handle counter.
CK_RV CreateObject(CK_SESSION_HANDLE h, CK_ATTRIBUTE_PTR pTemplate, CK_ULONG nCount, CK_OBJECT_HANDLE_PTR phObject)
{
    SlotCall const call(SlotOf(h));
    std::lock_guard<std::mutex> const lock(S().mutex);
    LogLocked("C_CreateObject count=" + std::to_string(nCount) + TemplateText(pTemplate, nCount));
    SCRIPTED("C_CreateObject");
    if (!S().sessions.count(h))
        return CKR_SESSION_HANDLE_INVALID;
    if (!phObject || (nCount && !pTemplate))
        return CKR_ARGUMENTS_BAD;
    Object o;
    bool bToken = false;
    for (CK_ULONG i = 0; i < nCount; ++i) {
        CK_ATTRIBUTE const& a = pTemplate[i];
        // A length without a pointer is refused before the copy below, while a null pointer with
        // length 0 gives an empty attribute. If a type occurs twice, the later value stays.
        if (a.ulValueLen && !a.pValue)
            return CKR_ATTRIBUTE_VALUE_INVALID;
        auto const* const p = static_cast<unsigned char const*>(a.pValue);
        o.attributes[a.type] = p ? Bytes(p, p + a.ulValueLen) : Bytes();
    }
    // The class decides how the object is used, so a template without a class of the right size is
    // turned down. Nothing has been stored at this point.
    if (Bytes const* const pClass = Attribute(o, CKA_CLASS); pClass && pClass->size() == sizeof(CK_OBJECT_CLASS))
        std::memcpy(&o.cls, pClass->data(), sizeof o.cls);
    else
        return CKR_TEMPLATE_INCOMPLETE;
    if (Bytes const* const pToken = Attribute(o, CKA_TOKEN))
        bToken = pToken->size() == 1 && (*pToken)[0];
    // Without CKA_TOKEN, or with it false, the object lives only as a session object. The
    // attribute is written back so that a search for CKA_TOKEN false finds it too.
    o.bSessionObject = !bToken;
    if (!bToken)
        SetBool(o, CKA_TOKEN, false);
    // An empty ID lets a query for it answer length 0 instead of failing on an absent attribute.
    if (o.attributes.find(CKA_ID) == o.attributes.end())
        o.attributes[CKA_ID] = Bytes();
    // A public key OpenSSL cannot read is kept too; it verifies nothing.
    if (o.cls == CKO_PUBLIC_KEY)
        o.pKey = PublicKeyOf(o);
    CK_OBJECT_HANDLE const hObject = S().nextObject++;
    S().objects[hObject] = o;
    *phObject = hObject;
    return CKR_OK;
}

// The key of an operation's init, or an error. Caller holds the mutex.
CK_RV StartOperation(std::map<CK_SESSION_HANDLE, TokenOperation>& operations, CK_SESSION_HANDLE h,
                     CK_MECHANISM_PTR pMechanism, CK_OBJECT_HANDLE hKey)
{
    // Checks in the order session, mechanism, key, and creates the entry after they have passed.
    // An operation that is already active is refused and goes on unchanged with its old key.
    if (!S().sessions.count(h))
        return CKR_SESSION_HANDLE_INVALID;
    if (!pMechanism)
        return CKR_ARGUMENTS_BAD;
    auto const key = S().objects.find(hKey);
    if (key == S().objects.end() || key->second.cls != CKO_PUBLIC_KEY)
        return CKR_KEY_HANDLE_INVALID;
    TokenOperation& operation = operations[h];
    if (operation.bActive)
        return CKR_OPERATION_ACTIVE;
    operation.bActive = true;
    operation.mechanism = pMechanism->mechanism;
    // The handle is stored and not the key, because the object may be destroyed before the
    // operation is used; it is looked up again then.
    operation.hKey = hKey;
    auto const* const p = static_cast<unsigned char const*>(pMechanism->pParameter);
    operation.parameter = p ? Bytes(p, p + pMechanism->ulParameterLen) : Bytes();
    return CKR_OK;
}

CK_RV VerifyInit(CK_SESSION_HANDLE h, CK_MECHANISM_PTR pMechanism, CK_OBJECT_HANDLE hKey)
{
    SlotCall const call(SlotOf(h));
    std::lock_guard<std::mutex> const lock(S().mutex);
    LogLocked("C_VerifyInit mech=" + Num(pMechanism ? pMechanism->mechanism : 0) + " param=" +
              (pMechanism && pMechanism->pParameter ? Hex(pMechanism->pParameter, pMechanism->ulParameterLen)
                                                    : std::string("null")) +
              " key=" + std::to_string(hKey));
    SCRIPTED("C_VerifyInit");
    // An unknown mechanism is accepted here. VerifyWith turns it down later, so the caller sees
    // CKR_SIGNATURE_INVALID from C_Verify.
    return StartOperation(T().verify, h, pMechanism, hKey);
}

// Whether the signature checks out for the mechanism over the data as the token gets it.
bool VerifyWith(EVP_PKEY* pKey, CK_MECHANISM_TYPE mechanism, Bytes const& parameter, Bytes const& data, Bytes signature)
{
    // The signature is taken by value because this branch replaces it. Both halves must have equal
    // length, so an odd or empty signature is refused before it is split.
    if (mechanism == CKM_ECDSA) {
        // r || s to DER.
        if (signature.empty() || signature.size() % 2)
            return false;
        size_t const nHalf = signature.size() / 2;
        ECDSA_SIG* const pSig = ECDSA_SIG_new();
        BIGNUM* const r = BN_bin2bn(signature.data(), static_cast<int>(nHalf), nullptr);
        BIGNUM* const s = BN_bin2bn(signature.data() + nHalf, static_cast<int>(nHalf), nullptr);
        // pSig takes over r and s, and freeing it frees them too. Freeing them separately would
        // free them twice.
        ECDSA_SIG_set0(pSig, r, s);
        unsigned char* pDer = nullptr;
        int const nDer = i2d_ECDSA_SIG(pSig, &pDer);
        ECDSA_SIG_free(pSig);
        if (nDer <= 0)
            return false;
        // i2d allocated the DER buffer because it was given a null pointer, so it is copied and
        // released here.
        signature.assign(pDer, pDer + nDer);
        OPENSSL_free(pDer);
    }
    EVP_PKEY_CTX* const pCtx = EVP_PKEY_CTX_new(pKey, nullptr);
    bool bOk = pCtx && EVP_PKEY_verify_init(pCtx) > 0;
    if (bOk && mechanism == CKM_RSA_PKCS) {
        bOk = EVP_PKEY_CTX_set_rsa_padding(pCtx, RSA_PKCS1_PADDING) > 0;
    } else if (bOk && mechanism == CKM_RSA_PKCS_PSS) {
        CK_RSA_PKCS_PSS_PARAMS params{};
        bOk = parameter.size() == sizeof params;
        if (bOk) {
            std::memcpy(&params, parameter.data(), sizeof params);
            EVP_MD const* const pMd = MdOf(params.hashAlg);
            bOk = pMd && EVP_PKEY_CTX_set_rsa_padding(pCtx, RSA_PKCS1_PSS_PADDING) > 0 &&
                  EVP_PKEY_CTX_set_signature_md(pCtx, pMd) > 0 && EVP_PKEY_CTX_set_rsa_mgf1_md(pCtx, pMd) > 0 &&
                  EVP_PKEY_CTX_set_rsa_pss_saltlen(pCtx, static_cast<int>(params.sLen)) > 0;
        }
    } else if (bOk && mechanism != CKM_ECDSA) {
        // ECDSA needs no further settings and passes; other mechanisms that got this far are not
        // supported.
        bOk = false;
    }
    // EVP_PKEY_verify gives 1 for a match, 0 for a mismatch and a negative number for an error.
    // Comparing with zero treats an error as a bad signature.
    bOk = bOk && EVP_PKEY_verify(pCtx, signature.data(), signature.size(), data.data(), data.size()) > 0;
    EVP_PKEY_CTX_free(pCtx);
    ERR_clear_error();
    return bOk;
}

CK_RV Verify(CK_SESSION_HANDLE h, CK_BYTE_PTR pData, CK_ULONG nData, CK_BYTE_PTR pSignature, CK_ULONG nSignature)
{
    SlotCall const call(SlotOf(h));
    std::lock_guard<std::mutex> const lock(S().mutex);
    LogLocked("C_Verify data=" + (pData ? Hex(pData, nData) : std::string("null")) + " sig=" + std::to_string(nSignature));
    // An unknown session gets a fresh inactive entry here and so the same answer as a session
    // without C_VerifyInit.
    TokenOperation& operation = T().verify[h];
    if (!operation.bActive)
        return CKR_OPERATION_NOT_INITIALIZED;
    // Any answer ends the operation, as C_Verify does.
    operation.bActive = false;
    SCRIPTED("C_Verify");
    auto const key = S().objects.find(operation.hKey);
    if (key == S().objects.end())
        return CKR_KEY_HANDLE_INVALID;
    // Reached for public keys that OpenSSL could not read. They count as a failed verification and
    // not as an error of the handle.
    if (!key->second.pKey)
        return CKR_SIGNATURE_INVALID;
    Bytes const data = pData ? Bytes(pData, pData + nData) : Bytes();
    Bytes const signature = pSignature ? Bytes(pSignature, pSignature + nSignature) : Bytes();
    return VerifyWith(key->second.pKey, operation.mechanism, operation.parameter, data, signature) ? CKR_OK
                                                                                                  : CKR_SIGNATURE_INVALID;
}

CK_RV EncryptInit(CK_SESSION_HANDLE h, CK_MECHANISM_PTR pMechanism, CK_OBJECT_HANDLE hKey)
{
    SlotCall const call(SlotOf(h));
    std::lock_guard<std::mutex> const lock(S().mutex);
    LogLocked("C_EncryptInit mech=" + Num(pMechanism ? pMechanism->mechanism : 0) + " key=" + std::to_string(hKey));
    SCRIPTED("C_EncryptInit");
    // A null mechanism passes this test and is reported by StartOperation as CKR_ARGUMENTS_BAD.
    if (pMechanism && pMechanism->mechanism != CKM_RSA_X_509)
        return CKR_MECHANISM_INVALID;
    return StartOperation(T().encrypt, h, pMechanism, hKey);
}

// Follows the same protocol as C_Sign: a length query or a short buffer keeps the operation
// active, while success or another error in the encryption ends it.
CK_RV Encrypt(CK_SESSION_HANDLE h, CK_BYTE_PTR pData, CK_ULONG nData, CK_BYTE_PTR pOut, CK_ULONG_PTR pnOut)
{
    SlotCall const call(SlotOf(h));
    std::lock_guard<std::mutex> const lock(S().mutex);
    LogLocked("C_Encrypt data=" + std::to_string(nData) + " len=" + std::to_string(pnOut ? *pnOut : 0));
    TokenOperation& operation = T().encrypt[h];
    if (!operation.bActive)
        return CKR_OPERATION_NOT_INITIALIZED;
    CK_RV const rvScripted = Scripted("C_Encrypt");
    if (rvScripted != CKR_OK) {
        if (rvScripted == CKR_BUFFER_TOO_SMALL && pnOut)
            *pnOut = T().nEncryptLength ? T().nEncryptLength : 8192;
        else
            operation.bActive = false;
        return rvScripted;
    }
    if (!pnOut)
        return CKR_ARGUMENTS_BAD;
    if (T().nEncryptLength && *pnOut < T().nEncryptLength) {
        *pnOut = T().nEncryptLength;
        return CKR_BUFFER_TOO_SMALL;
    }
    auto const key = S().objects.find(operation.hKey);
    Bytes out;
    if (key != S().objects.end() && key->second.pKey) {
        EVP_PKEY_CTX* const pCtx = EVP_PKEY_CTX_new(key->second.pKey, nullptr);
        size_t nOut = 0;
        // Raw RSA takes input of exactly the modulus length. Anything shorter, or a number not
        // below the modulus, fails in OpenSSL and is answered as CKR_DATA_LEN_RANGE.
        if (pCtx && EVP_PKEY_encrypt_init(pCtx) > 0 && EVP_PKEY_CTX_set_rsa_padding(pCtx, RSA_NO_PADDING) > 0 &&
            EVP_PKEY_encrypt(pCtx, nullptr, &nOut, pData, nData) > 0) {
            out.resize(nOut);
            if (EVP_PKEY_encrypt(pCtx, out.data(), &nOut, pData, nData) > 0)
                out.resize(nOut);
            else
                out.clear();
        }
        EVP_PKEY_CTX_free(pCtx);
        ERR_clear_error();
    }
    if (out.empty()) {
        operation.bActive = false;
        return CKR_DATA_LEN_RANGE;
    }
    if (!pOut) {
        *pnOut = out.size();
        return CKR_OK;
    }
    if (*pnOut < out.size()) {
        *pnOut = out.size();
        return CKR_BUFFER_TOO_SMALL;
    }
    std::memcpy(pOut, out.data(), out.size());
    *pnOut = out.size();
    operation.bActive = false;
    return CKR_OK;
}

// Adds two hashes that are offered for digests but not for PSS, which asks MdOf directly.
EVP_MD const* DigestMdOf(CK_MECHANISM_TYPE mechanism)
{
    switch (mechanism) {
    case CKM_MD5: return EVP_md5();
    case CKM_RIPEMD160: return EVP_ripemd160();
    default: return MdOf(mechanism);
    }
}

// Frees the context and marks the operation as ended in one step. A second call is harmless,
// because freeing null does nothing.
void EndDigest(TokenOperation& operation)
{
    EVP_MD_CTX_free(operation.pDigest);
    operation.pDigest = nullptr;
    operation.bActive = false;
}

CK_RV DigestInit(CK_SESSION_HANDLE h, CK_MECHANISM_PTR pMechanism)
{
    SlotCall const call(SlotOf(h));
    std::lock_guard<std::mutex> const lock(S().mutex);
    LogLocked("C_DigestInit mech=" + Num(pMechanism ? pMechanism->mechanism : 0) +
              (pMechanism && pMechanism->pParameter ? " param=set" : " param=null"));
    SCRIPTED("C_DigestInit");
    if (!S().sessions.count(h))
        return CKR_SESSION_HANDLE_INVALID;
    if (!pMechanism)
        return CKR_ARGUMENTS_BAD;
    TokenOperation& operation = T().digest[h];
    if (operation.bActive)
        return CKR_OPERATION_ACTIVE;
    EVP_MD const* const pMd = DigestMdOf(pMechanism->mechanism);
    if (!pMd)
        return CKR_MECHANISM_INVALID;
    operation.pDigest = EVP_MD_CTX_new();
    // EndDigest also releases a context that was created but could not be set up, as happens when
    // OpenSSL has no provider for an older hash.
    if (!operation.pDigest || EVP_DigestInit_ex(operation.pDigest, pMd, nullptr) <= 0) {
        EndDigest(operation);
        ERR_clear_error();
        return CKR_MECHANISM_INVALID;
    }
    operation.bActive = true;
    operation.mechanism = pMechanism->mechanism;
    return CKR_OK;
}

CK_RV DigestUpdate(CK_SESSION_HANDLE h, CK_BYTE_PTR pData, CK_ULONG nData)
{
    SlotCall const call(SlotOf(h));
    std::lock_guard<std::mutex> const lock(S().mutex);
    LogLocked("C_DigestUpdate len=" + std::to_string(nData));
    TokenOperation& operation = T().digest[h];
    if (!operation.bActive)
        return CKR_OPERATION_NOT_INITIALIZED;
    CK_RV const rvScripted = Scripted("C_DigestUpdate");
    if (rvScripted != CKR_OK) {
        // A scripted failure ends the digest, so a C_DigestFinal after it answers
        // CKR_OPERATION_NOT_INITIALIZED.
        EndDigest(operation);
        return rvScripted;
    }
    if (nData && !pData)
        return CKR_ARGUMENTS_BAD;
    EVP_DigestUpdate(operation.pDigest, pData, nData);
    return CKR_OK;
}

CK_RV DigestFinal(CK_SESSION_HANDLE h, CK_BYTE_PTR pDigest, CK_ULONG_PTR pnDigest)
{
    SlotCall const call(SlotOf(h));
    std::lock_guard<std::mutex> const lock(S().mutex);
    LogLocked("C_DigestFinal len=" + std::to_string(pnDigest ? *pnDigest : 0));
    TokenOperation& operation = T().digest[h];
    if (!operation.bActive)
        return CKR_OPERATION_NOT_INITIALIZED;
    CK_RV const rvScripted = Scripted("C_DigestFinal");
    if (rvScripted != CKR_OK) {
        EndDigest(operation);
        return rvScripted;
    }
    if (!pnDigest)
        return CKR_ARGUMENTS_BAD;
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int nDigest = 0;
    int const nSize = EVP_MD_CTX_get_size(operation.pDigest);
    if (nSize <= 0)
        return CKR_GENERAL_ERROR;
    // Asking for the length, or bringing too small a buffer, happens before the digest is
    // finished, so the context is still usable for the next attempt.
    if (!pDigest) {
        *pnDigest = static_cast<CK_ULONG>(nSize);
        return CKR_OK;
    }
    if (*pnDigest < static_cast<CK_ULONG>(nSize)) {
        *pnDigest = static_cast<CK_ULONG>(nSize);
        return CKR_BUFFER_TOO_SMALL;
    }
    // Finished into a local buffer of the largest digest size, so OpenSSL does not write to the
    // caller's memory and exactly nDigest bytes are copied there.
    EVP_DigestFinal_ex(operation.pDigest, digest, &nDigest);
    EndDigest(operation);
    std::memcpy(pDigest, digest, nDigest);
    *pnDigest = T().nDigestLength >= 0 ? static_cast<CK_ULONG>(T().nDigestLength) : nDigest;
    return CKR_OK;
}

void FillTokenFunctions(CK_FUNCTION_LIST& f)
{
    f.C_CreateObject = CreateObject;
    f.C_VerifyInit = VerifyInit;
    f.C_Verify = Verify;
    f.C_EncryptInit = EncryptInit;
    f.C_Encrypt = Encrypt;
    f.C_DigestInit = DigestInit;
    f.C_DigestUpdate = DigestUpdate;
    f.C_DigestFinal = DigestFinal;
}

// Back to the state before the first call, the script replaced (caller holds the mutex).
void ResetLocked(char const* szScript)
{
    State& s = S();
    // Keys of living objects join those of destroyed ones, and the loop after this frees them
    // together, each once. The objects are cleared later without touching a key.
    for (auto& [handle, object] : s.objects)
        Bury(object);
    for (EVP_PKEY* pKey : Graveyard())
        EVP_PKEY_free(pKey);
    Graveyard().clear();
    // Unfinished digests still own a context, which has to go before the maps are cleared. For
    // verification and encryption the pointer is null and the call does nothing.
    for (auto* pOperations : {&T().digest, &T().verify, &T().encrypt})
        for (auto& [handle, operation] : *pOperations)
            EVP_MD_CTX_free(operation.pDigest);
    TokenState& t = T();
    t.nEncryptLength = 0;
    t.nDigestLength = -1;
    t.verify.clear();
    t.encrypt.clear();
    t.digest.clear();
    // Makes the next C_GetFunctionList or C_Initialize read a script again. A null script leaves
    // the text empty, so the file from the environment is used.
    s.bScriptRead = false;
    s.scriptText = szScript ? szScript : "";
    s.bInitialized = false;
    s.version = CK_VERSION{2, 40};
    s.slots.clear();
    s.rules.clear();
    s.nSlotGrow = 0;
    s.nSessionState = -1;
    s.mechanismFlags.clear();
    s.nSignLength = 0;
    s.nDelayUs = 0;
    s.attributeLengths.clear();
    s.bHasPin = false;
    s.pin.clear();
    s.objects.clear();
    // Counting from 1 again gives the same script the same handles on each run, which keeps logs
    // comparable.
    s.nextObject = 1;
    s.sessions.clear();
    s.nextSession = 1;
    s.loggedIn.clear();
    s.log.clear();
    s.logCopy.clear();
}

// Every entry the tests do not need answers that it is not supported.
template <class... A>
CK_RV NotSupported(A...)
{
    // The argument types are deduced from the pointer that the template is assigned to, so this
    // one function fits entries of any signature.
    return CKR_FUNCTION_NOT_SUPPORTED;
}

void FillFunctionList()
{
    CK_FUNCTION_LIST& f = g_functions;
    f.C_Initialize = Initialize;
    f.C_Finalize = Finalize;
    f.C_GetInfo = GetInfo;
    f.C_GetFunctionList = nullptr;
    f.C_GetSlotList = GetSlotList;
    f.C_GetSlotInfo = GetSlotInfo;
    f.C_GetTokenInfo = NotSupported;
    f.C_GetMechanismList = NotSupported;
    f.C_GetMechanismInfo = GetMechanismInfo;
    f.C_InitToken = NotSupported;
    f.C_InitPIN = NotSupported;
    f.C_SetPIN = NotSupported;
    f.C_OpenSession = OpenSession;
    f.C_CloseSession = CloseSession;
    f.C_CloseAllSessions = NotSupported;
    f.C_GetSessionInfo = GetSessionInfo;
    f.C_GetOperationState = NotSupported;
    f.C_SetOperationState = NotSupported;
    f.C_Login = Login;
    f.C_Logout = Logout;
    f.C_CreateObject = NotSupported;
    f.C_CopyObject = NotSupported;
    f.C_DestroyObject = DestroyObject;
    f.C_GetObjectSize = NotSupported;
    f.C_GetAttributeValue = GetAttributeValue;
    f.C_SetAttributeValue = NotSupported;
    f.C_FindObjectsInit = FindObjectsInit;
    f.C_FindObjects = FindObjects;
    f.C_FindObjectsFinal = FindObjectsFinal;
    f.C_EncryptInit = NotSupported;
    f.C_Encrypt = NotSupported;
    f.C_EncryptUpdate = NotSupported;
    f.C_EncryptFinal = NotSupported;
    f.C_DecryptInit = NotSupported;
    f.C_Decrypt = NotSupported;
    f.C_DecryptUpdate = NotSupported;
    f.C_DecryptFinal = NotSupported;
    f.C_DigestInit = NotSupported;
    f.C_Digest = NotSupported;
    f.C_DigestUpdate = NotSupported;
    f.C_DigestKey = NotSupported;
    f.C_DigestFinal = NotSupported;
    f.C_SignInit = SignInit;
    f.C_Sign = Sign;
    f.C_SignUpdate = NotSupported;
    f.C_SignFinal = NotSupported;
    f.C_SignRecoverInit = NotSupported;
    f.C_SignRecover = NotSupported;
    f.C_VerifyInit = NotSupported;
    f.C_Verify = NotSupported;
    f.C_VerifyUpdate = NotSupported;
    f.C_VerifyFinal = NotSupported;
    f.C_VerifyRecoverInit = NotSupported;
    f.C_VerifyRecover = NotSupported;
    f.C_DigestEncryptUpdate = NotSupported;
    f.C_DecryptDigestUpdate = NotSupported;
    f.C_SignEncryptUpdate = NotSupported;
    f.C_DecryptVerifyUpdate = NotSupported;
    f.C_GenerateKey = NotSupported;
    f.C_GenerateKeyPair = NotSupported;
    f.C_WrapKey = NotSupported;
    f.C_UnwrapKey = NotSupported;
    f.C_DeriveKey = NotSupported;
    f.C_SeedRandom = NotSupported;
    f.C_GenerateRandom = NotSupported;
    f.C_GetFunctionStatus = NotSupported;
    f.C_CancelFunction = NotSupported;
    f.C_WaitForSlotEvent = NotSupported;
    // Has to come after the assignments above, because it replaces the NotSupported entries of
    // C_CreateObject and of the verify, encrypt and digest calls. Placed earlier, it would be
    // overwritten.
    FillTokenFunctions(f);
}

} // namespace

FAKE_EXPORT CK_RV C_GetFunctionList(CK_FUNCTION_LIST_PTR_PTR ppList)
{
    std::lock_guard<std::mutex> const lock(S().mutex);
    // Needed before the next steps, since both the scripted answer and the version come from the
    // script.
    ReadScript();
    LogLocked("C_GetFunctionList");
    SCRIPTED("C_GetFunctionList");
    if (!ppList)
        return CKR_ARGUMENTS_BAD;
    FillFunctionList();
    // There is one list for the whole process, so callers share it and see the version of the
    // latest successful call.
    g_functions.version = S().version;
    *ppList = &g_functions;
    return CKR_OK;
}

// The script text, used instead of FAKE_PKCS11_SCRIPT when set before the first call.
FAKE_EXPORT void FakePkcs11_SetScript(char const* szText)
{
    // Just stores the text. If a script has been read already it has no effect by itself;
    // FakePkcs11_Reset is the way to replace one that is in use.
    std::lock_guard<std::mutex> const lock(S().mutex);
    S().scriptText = szText ? szText : "";
}

// Every call so far, one line each; valid until the next call of this function.
FAKE_EXPORT char const* FakePkcs11_Log()
{
    // A reset empties the same buffer, so the text has to be copied if it is needed beyond one.
    std::lock_guard<std::mutex> const lock(S().mutex);
    S().logCopy.clear();
    for (std::string const& line : S().log)
        S().logCopy += line + "\n";
    return S().logCopy.c_str();
}

FAKE_EXPORT void FakePkcs11_ClearLog()
{
    // Text that FakePkcs11_Log has already returned stays valid, since its copy is left alone.
    std::lock_guard<std::mutex> const lock(S().mutex);
    S().log.clear();
}

// Calls that began while another call on the same slot was running.
FAKE_EXPORT long FakePkcs11_Overlaps() { return g_overlaps.load(); }
// The highest number of calls seen at once on a single slot: 0 before the first slot call and 1
// when none overlapped.
FAKE_EXPORT int FakePkcs11_MaxInFlight() { return g_maxInFlight.load(); }

// Everything back to the state before the first call, with a new script (the fuzz target
// runs one module through many inputs).
FAKE_EXPORT void FakePkcs11_Reset(char const* szScript)
{
    std::lock_guard<std::mutex> const lock(S().mutex);
    ResetLocked(szScript);
}

// The objects the token holds: session objects only (1) or all (0).
FAKE_EXPORT long FakePkcs11_ObjectCount(int bSessionOnly)
{
    std::lock_guard<std::mutex> const lock(S().mutex);
    long n = 0;
    // The condition as a whole selects 1 or 0: with bSessionOnly zero each object counts,
    // otherwise those marked as session objects.
    for (auto const& [handle, object] : S().objects)
        n += !bSessionOnly || object.bSessionObject ? 1 : 0;
    return n;
}

// Everything the module allocated goes with the library, when it is unloaded or at the
// very end of the process, after every caller is done with it.
__attribute__((destructor)) static void FakePkcs11_Unload()
{
    // Runs first because it uses the containers deleted below and frees the keys and contexts they
    // point to. Deleting them directly would leak those. No lock is taken, since no other call may
    // be running when the mutex itself is deleted.
    ResetLocked(nullptr);
    delete &T();
    delete &Graveyard();
    delete &InFlight();
    delete &S();
}
