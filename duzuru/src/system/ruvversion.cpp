// Build identity of the base library.
namespace RUV {
extern char const g_szBaseLibraryName[] = "duzuru";
}
