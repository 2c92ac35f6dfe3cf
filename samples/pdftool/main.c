/* vorlex_pdftool: every job of the SDK on the command line, one subcommand each, written
 * over the public C API only (<vorlex_sdk.h>, the shared library), as an application
 * would. This file holds the subcommand table, the help texts and main. */
#include "pdftool.h"

#include <locale.h>
#include <stdio.h>
#include <string.h>

/* Turns the first word of the command line into a row of one table and runs that row's function on
   the remaining words; the status it returns becomes the exit status of the process. The same rows
   feed the general command list and the help of a single subcommand, so a new row appears in
   dispatch and in both help forms at once. Help and version requests are answered before the table
   is searched for a command to run. For a real job, main sets the command name used in messages,
   arms the signal cleanup and starts the library, in that order, and shuts the library down once
   the job returns. The exit status text is shared by both help forms and has to agree with the
   kExit values in pdftool.h. */
static const char s_szExitStatus[] =
    "Exit status:\n"
    "  0  the job is done\n"
    "  1  the job ran and the answer is no: verify found a signature that is not\n"
    "     valid (or none), pdfa-validate found the file not conforming, ltv found\n"
    "     nothing it could add\n"
    "  2  the command line is wrong, also a page or range the input does not have\n"
    "  3  a file could not be opened, created or written (missing, or a folder that\n"
    "     refuses it)\n"
    "  4  an input is not a readable PDF or image file\n"
    "  5  a password is missing or wrong (document, key file or token PIN)\n"
    "  6  the library refused or failed the job for another reason (the message says)\n"
    "  7  a server (the time-stamp authority) could not be reached or refused\n"
    "  8  verify found every signature valid, but the file was changed after the\n"
    "     last one: no signature covers the file as it is\n"
    "The same kind of failure gives the same status in every command. Each failure\n"
    "is one line on stderr, \"COMMAND: THING: what went wrong\", THING being the file,\n"
    "URL or option concerned.\n";

/* The row order is the order of the command list in the general help. Names must be unique,
   because the lookup stops at the first match. There is no closing empty row, since the length is
   computed from the array. Each szHelp ends with a newline, which PrintCommandHelp relies on to
   set the exit status text apart with one blank line. */
static const TCommand s_commands[] = {
    {"info", "page count, conformance, permissions, metadata, signatures",
     "usage: vorlex_pdftool info FILE [PASSWORD] [--password PW]\n"
     "\n"
     "Prints the page count, the conformance (PDF version or PDF/A level), the\n"
     "permissions, the six document information texts and the signature fields.\n",
     Cmd_Info},
    {"text", "the text of a range of pages",
     "usage: vorlex_pdftool text FILE [FIRST [LAST]] [--layout] [--password PW]\n"
     "\n"
     "Writes the text of pages FIRST to LAST (default: all; pages count from 1) in\n"
     "document order to standard output, in the encoding of the locale.\n"
     "  --layout   lay the text out as on the page, in a monospace grid (columns and\n"
     "             tables stay side by side; a form feed ends each page)\n",
     Cmd_Text},
    {"merge", "pages of several files, by page range, into one file",
     "usage: vorlex_pdftool merge OUT INPUT...\n"
     "\n"
     "Writes the pages of the inputs, one after the other, into OUT. An INPUT is a\n"
     "file, or FILE:RANGE with RANGE one of N, N-M, N- (to the end) or -M; a word\n"
     "that names an existing file is always taken whole as a file name.\n"
     "  --password PW    password of the inputs\n"
     "Prints the page count of OUT.\n",
     Cmd_Merge},
    {"sign", "sign with a PKCS#12 file or a PKCS#11 token, visible or not",
     "usage: vorlex_pdftool sign IN OUT KEY [OPTIONS]\n"
     "\n"
     "Signs IN into OUT (an incremental update: earlier signatures stay valid).\n"
     "KEY is one of:\n"
     "  --p12 FILE          a PKCS#12 file with the key and its certificates\n"
     "  --p12-password PW   its password\n"
     "  --pkcs11 MODULE     a PKCS#11 module (e.g. /usr/lib/softhsm/libsofthsm2.so)\n"
     "  --pin PIN           the token's user PIN\n"
     "  --cert NAME         the certificate on the token (default: the first one with\n"
     "                      a private key)\n"
     "Options:\n"
     "  --tsa URL           embed a time-stamp from this time-stamp authority\n"
     "  --visible PAGE,X,Y[,W,H]\n"
     "                      draw the signature on page PAGE at X,Y (lower-left corner,\n"
     "                      in points from the lower-left of the page), W by H points\n"
     "                      (default 200 by 60); the default is an invisible signature\n"
     "  --appearance FILE   draw this appearance description (.xml or .json); with\n"
     "                      --visible it is placed there\n"
     "  --text TEXT         the text of a --visible signature (default: the signer's\n"
     "                      name, the date and the reason); '|' starts a new line\n"
     "  --reason TEXT  --location TEXT  --contact TEXT\n"
     "                      the signature's reason, location and contact information\n"
     "  --field NAME        sign the existing unsigned signature field NAME\n"
     "  --pkcs7             write an adbe.pkcs7.detached signature instead of the\n"
     "                      default ETSI.CAdES.detached (PAdES) one\n"
     "  --validation-info none|signature|document\n"
     "                      where the revocation information of the certificates goes;\n"
     "                      by default into the document when the certificate names a\n"
     "                      revocation service (the signing fails if it cannot be had)\n"
     "  --password PW       the password of IN\n",
     Cmd_Sign},
    {"certify", "certify: sign and say which changes stay allowed",
     "usage: vorlex_pdftool certify IN OUT KEY [OPTIONS] [--permissions P]\n"
     "\n"
     "Certifies IN into OUT. KEY and OPTIONS as for sign. P is one of none (no\n"
     "changes, the default), forms (filling in forms and signing) or annotate (also\n"
     "annotating).\n",
     Cmd_Certify},
    {"timestamp", "add a document time-stamp",
     "usage: vorlex_pdftool timestamp IN OUT --tsa URL [--field NAME] [--password PW]\n"
     "\n"
     "Adds a document time-stamp from the time-stamp authority at URL.\n",
     Cmd_Timestamp},
    {"ltv", "add long-term validation information of the signatures",
     "usage: vorlex_pdftool ltv IN OUT [--latest] [--password PW]\n"
     "\n"
     "Adds the certificates and revocation information of every signature (or of the\n"
     "latest with --latest) to the document's security store, for validation in the\n"
     "future. Revocation information is fetched from the services the certificates\n"
     "name; what cannot be had is said on stderr. When nothing could be added, that\n"
     "is said, OUT is not written and the exit status is 1.\n",
     Cmd_Ltv},
    {"verify", "validate the signatures, one line per signature",
     "usage: vorlex_pdftool verify FILE [--trust CERTS]... [--latest] [--password PW]\n"
     "\n"
     "Validates every signature (or the latest with --latest) and prints one line per\n"
     "signature in signing order:\n"
     "  FIELD: INDICATION KIND \"SIGNER\"[ (SUBINDICATION: MESSAGE)][; CHANGES]\n"
     "INDICATION is valid, invalid or indeterminate; KIND is signature, certification\n"
     "or timestamp. CHANGES, for a signature that does not cover the file as it is,\n"
     "says which revision it covers and what was changed after it. Exits 1 unless\n"
     "there is a signature and all are valid, 8 when all are valid but none covers\n"
     "the file as it is.\n"
     "  --trust CERTS   trust the certificates of this file (PEM or DER, several one\n"
     "                  after the other; .p12 and .pfx files are read as PKCS#12 with\n"
     "                  an empty password)\n",
     Cmd_Verify},
    {"pdfa-validate", "check PDF/A conformance",
     "usage: vorlex_pdftool pdfa-validate FILE [--level LEVEL] [--password PW]\n"
     "\n"
     "Checks FILE against LEVEL (1b, 1a, 2b, 2u, 2a, 3b, 3u, 3a), by default the PDF/A\n"
     "level it claims, or PDF/A-2b when it claims none. Prints each finding and then\n"
     "\"FILE: conforms to LEVEL\" or \"FILE: does not conform to LEVEL\" (exit 1).\n",
     Cmd_PdfaValidate},
    {"pdfa-convert", "convert to PDF/A",
     "usage: vorlex_pdftool pdfa-convert IN OUT [--level LEVEL] [--verbose]\n"
     "                                   [--password PW]\n"
     "\n"
     "Converts IN into a PDF/A file OUT at LEVEL (1b, 2b, 2u, 3b, 3u, ...; default\n"
     "2b). A level b is raised to u when every character of the text maps to\n"
     "Unicode, so 2b usually gives 2u: the level written is printed (\"OUT: LEVEL\").\n"
     "A summary of the changes, counted by kind, goes to stderr.\n"
     "  --verbose   list every change on stderr, with its page\n",
     Cmd_PdfaConvert},
    {"optimize", "optimize by profile",
     "usage: vorlex_pdftool optimize IN OUT [--profile NAME] [--password PW]\n"
     "\n"
     "Rewrites IN into OUT by the profile NAME: web (the default: smaller images for\n"
     "the screen), print, archive, minimal-size or mrc (scanned pages as layers).\n"
     "Archive keeps what archives keep and never resamples, but it is lossy: photos,\n"
     "scans and other continuous-tone images become JPEG 2000 at quality 83 of 100\n"
     "where that is smaller; bitonal and palette images stay lossless, colour stays\n"
     "colour. Prints the sizes before and after.\n",
     Cmd_Optimize},
    {"render", "render pages to PNG, JPEG or TIFF",
     "usage: vorlex_pdftool render IN OUT [--page N | --pages all|FIRST-LAST]\n"
     "                             [--dpi DPI] [--format png|jpeg|tiff]\n"
     "                             [--password PW]\n"
     "\n"
     "Renders page N (default 1) at DPI dots per inch (default 150) into OUT, in the\n"
     "format its extension names (.png, .jpg or .jpeg, .tif or .tiff); --format\n"
     "gives the format of a name without such an extension and may not contradict\n"
     "one. With --pages every page goes to a file of its own (OUT with -NUMBER\n"
     "before the extension), except for TIFF, where --pages all writes one\n"
     "multi-page file.\n",
     Cmd_Render},
    {"img2pdf", "images into a PDF or PDF/A file",
     "usage: vorlex_pdftool img2pdf OUT IMAGE... [--pdfa LEVEL]\n"
     "\n"
     "Makes one page of each image (TIFF files give a page per image), in the order\n"
     "given: PNG, JPEG, JPEG 2000, TIFF, GIF, BMP, JBIG2, PBM or HEIF. With --pdfa the\n"
     "output is PDF/A at LEVEL (2b, 3b, ...; level a is not made here).\n",
     Cmd_Img2Pdf},
    {"obfuscate", "keep an e-bill's text visible but make it unextractable",
     "usage: vorlex_pdftool obfuscate IN OUT [--keep-text] [--remove-links]\n"
     "                                [--remove-embedded-files]\n"
     "                                [--remove-signature-appearances] [--password PW]\n"
     "\n"
     "Rewrites IN into OUT with its text drawn as before but extracting as private-use\n"
     "characters (unless --keep-text), and optionally without URI links, embedded\n"
     "files or the appearances of signatures. IN is a PDF/A file, as e-bills are\n"
     "(pdfa-convert makes one); the output keeps its level.\n",
     Cmd_Obfuscate},
};

/* Follows the table by itself: the 14 rows above give 14, and adding a row needs no change here.
   The cast makes the count a signed int, so the loops compare it with an int index without mixing
   signedness. */
enum { kCommands = (int)(sizeof(s_commands) / sizeof(s_commands[0])) };

/* Linear search by exact, case-sensitive name: "info" finds its row, "Info" and "inf" do not. The
   result points into the static table, so it stays valid for the whole run and is never freed.
   szName must not be NULL, as it goes straight to strcmp. */
static const TCommand* Find(const char* szName)
{
    int i;
    for (i = 0; i < kCommands; ++i) {
        if (strcmp(s_commands[i].szName, szName) == 0)
            return &s_commands[i];
    }
    /* An unknown name is an ordinary result, not an error. Nothing is printed here, so each caller
       decides: main reports it or falls back to the general help, and PrintCommandHelp returns a
       status. */
    return NULL;
}

/* The caller chooses the stream: stdout when help was asked for, stderr when the command is
   missing, so that a script reading standard output does not take the help for a result. */
static void PrintHelp(FILE* f)
{
    int i;
    /* This text is itself the format string and has no arguments, so a percent sign added to it
       would have to be doubled. */
    fprintf(f, "usage: vorlex_pdftool COMMAND [ARGUMENTS] [OPTIONS]\n"
               "       vorlex_pdftool COMMAND --help\n"
               "       vorlex_pdftool --help | --version\n"
               "\n"
               "Every job of the Vorlex SDK on the command line.\n"
               "\n"
               "Commands:\n");
    /* Names are padded to 14 columns so that the summaries line up. The longest, "pdfa-validate",
       has 13 characters and still fits; a name of more than 14 would not be cut but would push its
       summary to the right. */
    for (i = 0; i < kCommands; ++i)
        fprintf(f, "  %-14s %s\n", s_commands[i].szName, s_commands[i].szSummary);
    /* The exit status text goes in as an argument, not as part of the format, so a percent sign in
       it would print as it stands. The rest of this string is format and follows the doubling
       rule. */
    fprintf(f, "\nOptions may stand anywhere after COMMAND; \"--\" ends them. Output files are\n"
               "written under a temporary name and renamed when the job succeeds, so a failed\n"
               "job leaves OUT as it was (the page files of render --pages are renamed once all\n"
               "are made); a job ended by a signal removes its temporary files. Long jobs show\n"
               "their progress on stderr when it is a terminal.\n\n%s",
            s_szExitStatus);
}

/* Looks the name up again instead of taking a row, so code outside this file can call it with just
   a name, without seeing the table. For a name that is not in the table it prints nothing and
   returns kExitUsage. */
int PrintCommandHelp(const char* szName)
{
    const TCommand* pCommand = Find(szName);
    if (!pCommand)
        return kExitUsage;
    /* Both texts are passed as arguments, so they may hold percent signs. The help already ends
       its last line, so the newline between the two gives an empty line before "Exit status:". */
    printf("%s\n%s", pCommand->szHelp, s_szExitStatus);
    return kExitOk;
}

int main(int argc, char** argv)
{
    const TCommand* pCommand;
    int iStatus;

    /* Texts are read and written in the encoding of the user's locale. */
    setlocale(LC_ALL, "");
    /* Also protects the code below, which reads argv[1] without a further check. */
    if (argc < 2) {
        PrintHelp(stderr);
        return kExitUsage;
    }
    /* These words are compared before the table is searched, so a subcommand named "help" could
       never be reached. "sign --help" does not come this way: there argv[1] is "sign", and
       "--help" is passed on to that subcommand. */
    if (strcmp(argv[1], "--help") == 0 || strcmp(argv[1], "-h") == 0 || strcmp(argv[1], "help") == 0) {
        /* "help sign" prints the help of sign. "help nosuch" falls through to the general help and
           still exits with 0. The count is tested first because argv[2] is NULL when no word
           follows, and Find must not get that. */
        if (argc >= 3 && Find(argv[2]))
            return PrintCommandHelp(argv[2]);
        PrintHelp(stdout);
        return kExitOk;
    }
    if (strcmp(argv[1], "--version") == 0) {
        char szVersion[64];
        /* This branch returns before the start-up shared by the jobs, so it starts and stops the
           library itself around the version call. */
        Vorlex_Initialize();
        /* When the call fails, the buffer is made an empty string, so the printf below never reads
           uninitialized bytes; the line then shows nothing after "Vorlex SDK". */
        if (!Vorlex_Sdk_GetVersionA(szVersion, sizeof(szVersion)))
            szVersion[0] = '\0';
        printf("vorlex_pdftool (Vorlex SDK %s)\n", szVersion);
        Vorlex_Uninitialize();
        return kExitOk;
    }
    pCommand = Find(argv[1]);
    if (!pCommand) {
        /* g_szCommand is not set at this point, so the line is written directly and starts with
           the tool's own name instead of a command's. */
        fprintf(stderr, "vorlex_pdftool: unknown command '%s'; see 'vorlex_pdftool --help'\n", argv[1]);
        return kExitUsage;
    }
    /* Has to be set before the job runs, since the shared message functions start their lines with
       it. It points at the table's name, which outlives the job. */
    g_szCommand = pCommand->szName;
    /* A job ended by a signal leaves no temporary output file behind. */
    RemoveTemporariesOnSignal();
    /* Started here once for every job, so the functions in the table run with the library already
       up. Bad command words have returned by now without starting it. */
    Vorlex_Initialize();
    /* Drops the program name and the command. For "vorlex_pdftool info a.pdf" argc is 3, so the
       job gets a count of 1 and its argv[0] is "a.pdf", the first operand and not a program name.
       A command with nothing after it gets a count of 0. */
    iStatus = pCommand->pfRun(argc - 2, argv + 2);
    /* The status is kept in iStatus first, so the library is shut down after failed jobs as well
       as successful ones. */
    Vorlex_Uninitialize();
    return iStatus;
}
