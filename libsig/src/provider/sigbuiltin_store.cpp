// The system certificate store: the user's and the installation's Certificates folders,
// issuers downloaded from CA-issuers addresses, and certificates kept in the user folder.
#include <libsig/provider/sigprovider.h>

#include <duzuru/core/ruverror.h>
#include <duzuru/core/ruvlog.h>
#include <duzuru/core/ruvstring.h>
#include <duzuru/net/ruvhttpconnection.h>
#include <duzuru/system/ruvfilestream.h>
#include <duzuru/system/ruvlibrary.h>

#include <string>

namespace SIG::BuiltIn {

namespace {

// A certificate's issuer may take this long to download.
constexpr int kDownloadTimeout = 300;
// An answer larger than this holds no certificate: it is not read to its end, so that the
// address a certificate names cannot fill the memory.
constexpr uint64_t kMaxIssuerDownload = 1u << 20;

// Null becomes an empty string. The adapter is a temporary, and its characters are copied into the
// returned string before it is destroyed at the end of the statement.
std::string ToText(unsigned short const* szText)
{
    if (!szText)
        return {};
    return RUV::CStringAdapter<unsigned short, char>(szText).data();
}

// The home folder comes first and the temporary folder is the fallback, where the name has no
// leading dot: /home/x gives /home/x/.vorlex/Certificates, /tmp gives /tmp/vorlex/Certificates.
// Nothing is created here. An empty result, when neither folder is known, makes OnLoad skip the
// user folder and DoAddToStore return false.
RUV::CFile UserFolder()
{
    RUV::CFile home;
    home.SetUserHomeDirectory();
    if (home)
        return RUV::CFile(home, ".vorlex", "Certificates");
    RUV::CFile temp;
    temp.SetTempDirectory();
    if (temp)
        return RUV::CFile(temp, "vorlex", "Certificates");
    return {};
}

// Existence is tested first, so a path that is not there yet, as before the first saved
// certificate, is simply answered with false.
bool IsFolder(RUV::CFile const& folder)
{
    if (!folder || !folder.Exists())
        return false;
    RUV::CLastErrorSetter keep;
    keep.Propagate();
    return folder.IsDirectory();
}

// The certificate at the front of a downloaded answer of at most kMaxIssuerDownload bytes.
RUV::CObjectPtr<SIG::CCertificate> ReadDownloaded(RUV::CObjectPtr<RUV::IBasicStream<unsigned char>> const& pBody)
{
    if (!pBody)
        return {};
    RUV::IBasicStream<unsigned char>::TBuffer buffer;
    // Asking for one byte beyond the limit is what reveals an answer that is too long: 1048576
    // bytes are still accepted, while a count of 1048577 means there was more than allowed.
    buffer.resize(kMaxIssuerDownload + 1);
    int64_t const nRead = pBody->ReadAll2(buffer.data(), kMaxIssuerDownload + 1);
    if (nRead < 0 || static_cast<uint64_t>(nRead) > kMaxIssuerDownload)
        return {};
    // The buffer keeps its full size whatever arrived, so the slice is cut to the bytes that were
    // read; otherwise the parser would also see the unused rest.
    RUV::CSlice<unsigned char const> data(buffer.data(), static_cast<uint64_t>(nRead));
    RUV::CObjectPtr<CCertificate> const pCertificate = CCertificate::Create(data);
    return pCertificate.get();
}

} // namespace

// Adds what it can read from a folder to pList. A folder that does not exist is passed over
// silently, and a file that cannot be opened or parsed costs one log line without stopping the
// others.
void AddCertificates(RUV::CObjectPtr<CCertificateList> const& pList, RUV::CFile const& folder)
{
    if (!pList || !IsFolder(folder))
        return;
    for (RUV::CFileFinder finder(folder, true, nullptr); finder.WasFound(); finder.FindNextFile()) {
        RUV::CFile const& file = finder.GetFile();
        RUV::CObjectPtr<RUV::CFileStream> const pStream = new RUV::CFileStream(file.GetPath(), RUV::CFileStream::eRead);
        RUV::CObjectPtr<SIG::CCertificate> pCertificate;
        // A stream that did not open is not read. The certificate then stays empty, and the file
        // ends in the same log branch as one with unusable content.
        if (pStream->IsValid())
            pCertificate = CSystemCertificateStore::ReadCertificate(pStream.get());
        if (pCertificate) {
            pList->AddCertificate(pCertificate);
            continue;
        }
        // The last error belongs to the open or the parse that just failed, so it is fetched
        // before anything else can replace it. It may be null, which the log call turns into an
        // empty text.
        char const* const szMessage = RUV::IError::GetLastErrorMessage();
        RUV_LOG_INFO("Unable to read file \"{}\" in Certificates directory. {}", file.GetPath(),
                     szMessage ? szMessage : "");
    }
}

// Only names the folders; reading them is left to OnLoad. Downloaded issuers get a list of their
// own from the start, which stays apart from what the folders supply.
CSystemCertificateStore::CSystemCertificateStore()
    : CLazyLoadingStore("system"), m_userFolder(UserFolder()), m_installationFolder("/usr/share/vorlex"),
      m_pDownloaded(new CCertificateList("downloaded"))
{
    // Completes the path to /usr/share/vorlex/Certificates.
    m_installationFolder.SetChild("Certificates");
}

CSystemCertificateStore::~CSystemCertificateStore() = default;

// Fills the list from the user's folder first and the installation's second. The downloaded
// issuers are not part of it, and a folder that is unknown is left out.
void CSystemCertificateStore::OnLoad(RUV::CObjectPtr<CCertificateList> const& pList)
{
    if (m_userFolder)
        AddCertificates(pList, m_userFolder);
    if (m_installationFolder)
        AddCertificates(pList, m_installationFolder);
}

// Rewinds and reads the whole stream, then parses it. Null, a failed read and unusable data all
// end in an empty pointer, so a caller who wants the reason has to look at the last error.
RUV::CObjectPtr<SIG::CCertificate> CSystemCertificateStore::ReadCertificate(
    RUV::CObjectPtr<RUV::IBasicStream<unsigned char>> const& pStream)
{
    if (!pStream)
        return {};
    RUV::IBasicStream<unsigned char>::TBuffer buffer;
    if (!pStream->Reset() || !pStream->ReadToEnd(buffer))
        return {};
    RUV::CSlice<unsigned char const> data = buffer.GetSlice();
    RUV::CObjectPtr<CCertificate> const pCertificate = CCertificate::Create(data);
    return pCertificate.get();
}

// Looks for the issuer in three places, each tried only when the one before found nothing: the
// loaded folders, the issuers downloaded earlier, and finally the address named in the
// certificate. One call downloads at most one certificate, so the issuer's own issuer takes
// another call.
RUV::CObjectPtr<SIG::CCertificate> CSystemCertificateStore::GetIssuerCertificate(SIG::CCertificate* pCertificate)
{
    RUV::CObjectPtr<SIG::CCertificate> pIssuer = CLazyLoadingStore::GetIssuerCertificate(pCertificate);
    if (pIssuer || !RUV::IsObjectAddress(pCertificate))
        return pIssuer;
    // Downloaded issuers answer issuer lookups from their own list, so that a document can
    // never make its own trust anchor a "system" certificate.
    pIssuer = m_pDownloaded->GetIssuerCertificate(pCertificate);
    // With downloads switched off the search ends here without touching the network, although
    // issuers fetched earlier are still found.
    if (pIssuer || !m_bDownloadMissingIssuers)
        return pIssuer;
    unsigned short const* const szUrl = pCertificate->GetCaIssuersUrl();
    if (!szUrl || !*szUrl)
        return {};

    std::string const url = ToText(szUrl);
    RUV::CUri proxy(nullptr);
    // The connection gets a proxy only if the library has one configured; a null pointer stands
    // for a direct connection.
    bool const bProxy = RUV::CLibrary::GetInstance()->GetProxy(proxy);
    RUV::CHttpPersistentConnection connection(bProxy ? &proxy : nullptr, kDownloadTimeout);
    RUV::CObjectPtr<RUV::IBasicStream<unsigned char>> const pBody =
        connection.GET(RUV::CUri(url.c_str()), nullptr, RUV::CObjectPtr<RUV::IBasicStream<unsigned char>>(), -1);
    RUV::CObjectPtr<SIG::CCertificate> const pDownloaded = ReadDownloaded(pBody);
    if (!pDownloaded) {
        RUV_LOG_INFO("Unable to read certificate returned by CA's issuer url.");
        return {};
    }
    // The certificate joins the list before it is known to fit, because the list's own lookup then
    // decides whether it is the issuer, by the same rule as for earlier downloads. One that does
    // not fit stays listed, and IsDownloaded answers true for it too.
    m_pDownloaded->AddCertificate(pDownloaded);
    pIssuer = m_pDownloaded->GetIssuerCertificate(pCertificate);
    if (!pIssuer) {
        RUV_LOG_INFO("Downloaded certificate \"{}\" is not the expected issuer certificate.",
                     ToText(pDownloaded->GetSubjectName()));
        return {};
    }
    return pIssuer;
}

// Compares by SHA-1 fingerprint, so another object holding the same certificate is recognised as
// well.
bool CSystemCertificateStore::IsDownloaded(SIG::CCertificate* pCertificate)
{
    if (!RUV::IsObjectAddress(pCertificate))
        return false;
    RUV::CObjectPtr<CDataValue> const pFingerprint = pCertificate->GetSha1FP();
    // Only the pointer is passed to the search, without a length, so the 20 bytes of a SHA-1 value
    // have to be confirmed first.
    if (!pFingerprint || pFingerprint->GetSize() != 20 || !pFingerprint->GetData())
        return false;
    return m_pDownloaded->FindCertificate(pFingerprint->GetData(), nullptr, nullptr, nullptr) != nullptr;
}

// The certificate enters the list in memory before it is written to disk. The result speaks for
// the file alone: after false it can still be found in this store, but is not saved for later.
bool CSystemCertificateStore::AddToStore(RUV::CObjectPtr<SIG::CCertificate> const& pCertificate)
{
    if (!pCertificate)
        return false;
    AddCertificate(pCertificate);
    return DoAddToStore(pCertificate);
}

bool CSystemCertificateStore::DoAddToStore(RUV::CObjectPtr<SIG::CCertificate> const& pCertificate)
{
    if (!pCertificate || !m_userFolder)
        return false;
    // The user folder is created only when the first certificate is saved.
    if (!IsFolder(m_userFolder) && !m_userFolder.CreateDirectory(true))
        return false;
    // Both values are fetched before the file is opened, so a certificate lacking either leaves no
    // empty file behind.
    RUV::CObjectPtr<CDataValue> const pFingerprint = pCertificate->GetSha1FP();
    RUV::CObjectPtr<CDataValue> const pDer = pCertificate->GetDataValue();
    if (!pFingerprint || !pFingerprint->GetData() || !pDer || !pDer->GetData())
        return false;
    static char const kDigits[] = "0123456789abcdef";
    std::string name;
    for (uint64_t i = 0; i < pFingerprint->GetSize(); ++i) {
        // Writes the high half of the byte first: 0x3F becomes "3f". A 20-byte fingerprint gives
        // 40 digits plus the extension, and since the name depends on the certificate alone,
        // saving the same one twice uses the same file.
        name.push_back(kDigits[pFingerprint->GetData()[i] >> 4]);
        name.push_back(kDigits[pFingerprint->GetData()[i] & 15]);
    }
    name += ".cer";
    RUV::CFile const file(m_userFolder, name.c_str());
    RUV::CObjectPtr<RUV::CFileStream> const pStream = new RUV::CFileStream(file.GetPath(), RUV::CFileStream::eWrite);
    if (!pStream->IsValid())
        return false;
    return pStream->WriteAll(pDer->GetData(), pDer->GetSize());
}

} // namespace SIG::BuiltIn
