// The Windows layer beneath the Qt code, run on Windows or under Wine: code page conversions,
// reading a file as Open does, registry text, the computer's and the user's names, the show
// state asked for at start.
// Plain C++: cross-compiled by tests/windows/run_wine_test.sh.

#include "platform/win/codepage.h"
#include "platform/win/readfile.h"
#include "platform/win/registry.h"
#include "platform/win/startshow.h"
#include "platform/win/systemnames.h"
#include "platform/win/writefile.h"

#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>

using namespace papyrant::win;

namespace {

// Only check() changes these two counters; main prints them and derives the exit code from
// `failed`.
int passed = 0;
int failed = 0;

// A failure is counted and printed but does not stop the test, so code after a failed check still
// runs and must cope with the state it finds. The caller builds `detail` for passing checks too;
// it is printed only on failure.
void check(const std::string& name, bool ok, const std::string& detail = {}) {
    if (ok) {
        ++passed;
        std::printf("PASS %s\n", name.c_str());
    } else {
        ++failed;
        std::printf("FAIL %s%s%s\n", name.c_str(), detail.empty() ? "" : ": ", detail.c_str());
    }
}

// Shows the bytes as two hex digits each, so that control characters and bytes outside ASCII can
// be read in the log of a failed check.
std::string hex(std::string_view bytes) {
    std::string out;
    char b[4];
    for (const char c : bytes) {
        // The cast to unsigned char comes first because plain char may be signed: FC would
        // otherwise widen to FFFFFFFC and be cut off in the buffer. Two digits, a space and the
        // NUL fill the four bytes exactly.
        std::snprintf(b, sizeof b, "%02X ", unsigned(static_cast<unsigned char>(c)));
        out += b;
    }
    return out.empty() ? "(none)" : out;
}

// The same for UTF-16 units, four digits each. A character outside the BMP shows as its two
// surrogates, so a pair cut in half is visible.
std::string hex(std::u16string_view text) {
    std::string out;
    char b[8];
    for (const char16_t c : text) {
        std::snprintf(b, sizeof b, "%04X ", unsigned(c));
        out += b;
    }
    return out.empty() ? "(none)" : out;
}

// Both values must have the same type S, which is why callers wrap literals in std::string or
// std::u16string: a bare literal would make the deduction fail. S also picks the overload of
// hex().
template <typename S> void checkEqual(const std::string& name, const S& got, const S& expected) {
    check(name, got == expected, "got " + hex(got) + "| expected " + hex(expected));
}

// Copies unit by unit. That is exact on Windows, where wchar_t holds one UTF-16 unit; lone
// surrogates and embedded NULs pass through unchanged.
std::wstring wide(std::u16string_view text) {
    return std::wstring(text.begin(), text.end());
}

std::u16string fromWide(std::wstring_view text) {
    return std::u16string(text.begin(), text.end());
}

// Gives empty text for a variable that is unset, empty or too long for the buffer; the callers
// then skip their comparison.
std::u16string environment(const wchar_t* name) {
    wchar_t buffer[1024];
    const DWORD n = GetEnvironmentVariableW(name, buffer, DWORD(std::size(buffer)));
    // On success the call returns the length without the NUL, so it is below the buffer size. When
    // the buffer is too small it returns the size needed, and the buffer must not be used.
    return n > 0 && n < std::size(buffer) ? fromWide({buffer, n}) : std::u16string();
}

// ---- Code pages ----

// Windows-1252 from 80 to 9F; the five bytes it leaves undefined are the C1 controls of the
// same value, so that every byte survives a read and a write.
constexpr char16_t Cp1252High[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, //
    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F, //
    0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014, //
    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178, //
};

// Builds the bytes 00 to FF in order beside the text they should decode to, then sends them
// through decode and encode, so one wrong entry shows at its place in the hex output.
void testWindows1252AllBytes() {
    std::string bytes;
    std::u16string expected;
    for (int b = 0; b < 256; ++b) {
        bytes += char(b);
        // The mask picks out 80 to 9F: 9F & E0 is 80, while A0 & E0 is A0. 80 takes entry 0 of the
        // table, the euro sign; bytes outside the range stand for the code point of the same
        // value.
        expected += (b & 0xE0) == 0x80 ? Cp1252High[b - 0x80] : char16_t(b);
    }
    const std::u16string text = decode(1252, bytes);
    checkEqual("1252: all 256 bytes decode, the undefined five to C1 controls", text, expected);
    checkEqual("1252: all 256 bytes encode back unchanged", encode(1252, text), bytes);
    check("1252: all 256 bytes have exact bytes", !lacksExactBytes(1252, text));
}

// `lacks` is kept apart from `expected` because encode gives bytes in either case: Ł in 1252 is
// written as L, yet it counts as lacking.
struct EncodeRow {
    const char* name;
    unsigned codePage;
    std::u16string text;
    bool lacks;           // some character has no bytes of its own
    std::string expected; // the bytes written
};

// The rows cover three outcomes: bytes of its own, a best fit, and the default character. The
// expected literals are split after some escapes because a hex escape takes in every hex digit
// that follows it.
void testEncodeTable() {
    const EncodeRow rows[] = {
        {"1252: empty text", 1252, u"", false, ""},
        {"1252: umlauts, euro sign and quotes", 1252, u"Grüße, 5 € „so“", false,
         "Gr\xFC\xDF"
         "e, 5 \x80 \x84so\x93"},
        // Best fit where the system has one: Ł and ź without their marks.
        {"1252: Polish letters best-fit", 1252, u"Łódź", true,
         "L\xF3"
         "dz"},
        // One default character for each unit of a pair.
        {"1252: emoji becomes the default character", 1252, u"a😀b", true, "a??b"},
        {"1252: an unpaired surrogate", 1252,
         u"a\xD800"
         "b",
         true, "a?b"},
        {"1250: Polish letters are its own", 1250, u"Łódź", false,
         "\xA3\xF3"
         "d\x9F"},
        {"932: kanji, kana, half-width kana and ASCII", 932, u"日本語のﾃｷｽﾄ A1", false,
         "\x93\xFA\x96\x7B\x8C\xEA\x82\xCC\xC3\xB7\xBD\xC4 A1"},
        {"932: the full-width tilde", 932, u"～", false, "\x81\x60"},
        {"932: Hangul has no bytes", 932, u"한", true, "?"},
        {"65001: every character, none lacking", Utf8CodePage, u"Ł😀", false,
         "\xC5\x81\xF0\x9F\x98\x80"},
    };
    // Three functions answer for the same text and must agree: encode gives the bytes,
    // lacksExactBytes says whether any were a substitute, and encodedLength gives their number.
    for (const EncodeRow& row : rows) {
        const std::string name = row.name;
        checkEqual(name + " (bytes)", encode(row.codePage, row.text), row.expected);
        // This fails only when the answer is the opposite of row.lacks, so the detail can name
        // what happened from row.lacks alone.
        check(name + " (lacking reported)", lacksExactBytes(row.codePage, row.text) == row.lacks,
              row.lacks ? "not reported" : "reported");
        // The length has to count substitutes as well: "a😀b" in 1252 is four bytes, one default
        // character for each half of the pair.
        check(name + " (length first)",
              encodedLength(row.codePage, row.text) == encode(row.codePage, row.text).size());
    }
}

// Mixes characters of one and two bytes in one text, then looks at the edges: a character without
// bytes, a lead byte cut off, and bytes that stand for no character.
void testWindows932() {
    const std::u16string text = u"東京都の天気は晴れ、気温２５℃。ﾊﾝｶｸ and ASCII ①";
    const std::string bytes = encode(932, text);
    // 17 double-byte characters, 15 single-byte ones (half-width kana among them).
    check("932: double-byte characters take two bytes", bytes.size() == 49,
          std::to_string(bytes.size()) + " bytes");
    // Three characters of two bytes each, hence the first six bytes.
    checkEqual("932: the first three characters", bytes.substr(0, 6),
               std::string("\x93\x8C\x8B\x9E\x93\x73"));
    check("932: the Japanese text lacks nothing", !lacksExactBytes(932, text));
    checkEqual("932: the Japanese text decodes back", decode(932, bytes), text);
    // A wave dash (U+301C) has no bytes of its own: 81 60 is the full-width tilde.
    check("932: the wave dash needs a substitute", lacksExactBytes(932, u"〜"));
    // Reading never fails: a lead byte cut short and a byte without a character still give text.
    const std::u16string cut = decode(932, "ab\x93");
    // Which character stands for the cut lead byte is left open; only its presence after "ab" is
    // required. The hex detail shows what came.
    check("932: a lead byte at the end gives a character of its own",
          cut.size() == 3 && cut.substr(0, 2) == u"ab", hex(cut));
    // Four such bytes have to give four units: none is dropped and none is taken together with its
    // neighbour.
    check("932: bytes without characters still give text",
          decode(932, "\xA0\xFD\xFE\xFF").size() == 4, hex(decode(932, "\xA0\xFD\xFE\xFF")));
}

// Pages with characters of two or more bytes have to answer no, UTF-8 among them.
void testSingleByte() {
    const struct {
        unsigned codePage;
        bool single;
    } rows[] = {{1252, true}, {1250, true}, {1251, true}, {874, true},           {932, false},
                {936, false}, {949, false}, {950, false}, {Utf8CodePage, false}, {12345, false}};
    for (const auto& row : rows)
        check("single-byte code page " + std::to_string(row.codePage) + ": " +
                  (row.single ? "yes" : "no"),
              isSingleByteCodePage(row.codePage) == row.single);
}

// Input beyond the system's int lengths goes in pieces; tiny pieces show where they are cut.
void testPieces() {
    // The texts mix characters of different lengths, so that as the piece size changes the cuts
    // fall before, after and inside characters.
    const struct {
        const char* name;
        unsigned codePage;
        std::u16string text;
    } rows[] = {
        {"1252", 1252, u"Grüße aus Köln, 5 €, „so“ und nicht anders"},
        {"932", 932, u"aあい日本ｶﾀ語bの東京都cdｶ語"},
        {"65001", Utf8CodePage, u"aßc😀日本語😀😀xÿ😀z"},
    };
    for (const auto& row : rows) {
        // The reference is made with the usual piece sizes, before tiny ones are set. It relies on
        // the reset at the end of the previous row.
        const std::string bytes = encode(row.codePage, row.text);
        // Example: in the third text a, ß and c are three UTF-16 units and 😀 is two, so a cut
        // after four units would split the surrogate pair. Cut after five bytes, the UTF-8 form
        // would break inside the same emoji, whose bytes are the fifth to the eighth.
        for (std::size_t piece = 4; piece <= 9; ++piece) { // four: the longest character
            setPieceSizesForTesting(piece, piece);
            const std::string name =
                std::string("pieces of ") + std::to_string(piece) + " in " + row.name;
            checkEqual(name + ": encoded as a whole", encode(row.codePage, row.text), bytes);
            checkEqual(name + ": decoded as a whole", decode(row.codePage, bytes), row.text);
            // The lengths are added up over the pieces too, so a character counted twice or lost
            // at a cut shows here even if the conversion itself is right.
            check(name + ": lengths as a whole",
                  encodedLength(row.codePage, row.text) == bytes.size() &&
                      decodedLength(row.codePage, bytes) == row.text.size());
            // The text itself lacks nothing, so only the 한 added at the end can give true; a
            // search that stopped after an earlier piece would miss it. UTF-8 is let through
            // because it has bytes for that character as well.
            check(name + ": a lacking character in the last piece",
                  row.codePage == Utf8CodePage || lacksExactBytes(row.codePage, row.text + u"x한"));
        }
        // The piece sizes outlast the call that sets them, so they are put back before the next
        // row and before the tests that follow.
        setPieceSizesForTesting(0, 0);
    }
}

// ---- Reading a file as Open does ----

// A folder of its own under the system's temporary folder, removed with what is in it.
class TempFolder {
public:
    // The process id keeps two runs at the same time apart. Within one run the path is the same
    // for every TempFolder, so only one may exist at a time: a second one would share the folder,
    // and whichever ended first would delete it.
    TempFolder() {
        wchar_t base[MAX_PATH + 1] = {};
        GetTempPathW(MAX_PATH + 1, base);
        m_path = std::wstring(base) + L"papyrant-read-" + std::to_wstring(GetCurrentProcessId());
        CreateDirectoryW(m_path.c_str(), nullptr);
    }
    ~TempFolder() { removeTree(L"\\\\?\\" + m_path); }
    const std::wstring& path() const { return m_path; }

private:
    // Works from the inside out, because RemoveDirectoryW takes only an empty folder: files are
    // deleted and subfolders emptied first, then the folder itself goes.
    static void removeTree(const std::wstring& folder) {
        WIN32_FIND_DATAW found;
        const HANDLE search = FindFirstFileW((folder + L"\\*").c_str(), &found);
        if (search != INVALID_HANDLE_VALUE) {
            do {
                const std::wstring name = found.cFileName;
                // The dot entries name the folder itself and its parent; the walk must not descend
                // into either.
                if (name == L"." || name == L"..")
                    continue;
                if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)
                    removeTree(folder + L"\\" + name);
                else
                    DeleteFileW((folder + L"\\" + name).c_str());
            } while (FindNextFileW(search, &found));
            // Closed before the folder is removed, since an open search keeps a handle to it.
            FindClose(search);
        }
        RemoveDirectoryW(folder.c_str());
    }
    std::wstring m_path;
};

// Replaces a file that is already there; with no bytes it makes an empty one. The handle shares
// nothing, so it has to be closed before a test opens the file. A short write counts as failure.
bool writeFile(const std::wstring& path, std::string_view bytes) {
    const HANDLE file = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                    FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return false;
    DWORD written = 0;
    const bool ok = WriteFile(file, bytes.data(), DWORD(bytes.size()), &written, nullptr) &&
                    written == bytes.size();
    CloseHandle(file);
    return ok;
}

// All bytes through the reader, in pieces of `piece` bytes; "(failed)" when a read fails.
std::string readAll(const ReadOnlyFile& file, std::size_t piece) {
    std::string bytes;
    std::string buffer(piece, '\0');
    // The offset is the number of bytes gathered so far, so a read may return less than asked
    // without harm. With 11 bytes and full pieces of 3 the reads start at 0, 3, 6 and 9, and a
    // last one at 11 returns 0 and ends the loop.
    for (;;) {
        unsigned long error = 0;
        const std::int64_t n =
            file.readAt(std::int64_t(bytes.size()), buffer.data(), buffer.size(), error);
        // The marker takes the place of the content, so a failed read shows up as a mismatch in
        // the caller's comparison.
        if (n < 0)
            return "(failed)";
        if (n == 0)
            return bytes;
        bytes.append(buffer.data(), std::size_t(n));
    }
}

std::u16string u16(const std::wstring& path) {
    return fromWide(path);
}

// What another program holds open decides whether Open may read the file.
void testReadSharing() {
    // The other program is played by a second handle in this process: Windows checks sharing
    // between handles, not between processes. Each row opens that handle first, then the reader
    // under test.
    TempFolder folder;
    const std::wstring path = folder.path() + L"\\Brief.txt";
    const std::string content = "Sehr geehrte Damen und Herren,\r\nGr\xFC\xDF" "e\r\n";
    if (!writeFile(path, content)) {
        check("read sharing: the test file", false, "could not be written");
        return;
    }
    // The reader is refused where the other handle may write or append, or where it does not share
    // reading. In the row that shares everything the refusal can only come from the reader's side,
    // which does not let others write.
    const struct {
        const char* name;
        DWORD access; // of the other program's handle; 0: no other handle
        DWORD share;
        unsigned long expected;
    } rows[] = {
        {"no other program", 0, 0, 0},
        {"another program reads, sharing reading", GENERIC_READ, FILE_SHARE_READ, 0},
        {"another program reads, sharing reading and writing", GENERIC_READ,
         FILE_SHARE_READ | FILE_SHARE_WRITE, 0},
        {"another program writes, sharing everything", GENERIC_WRITE,
         FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, ERROR_SHARING_VIOLATION},
        {"another program reads and writes, sharing reading", GENERIC_READ | GENERIC_WRITE,
         FILE_SHARE_READ, ERROR_SHARING_VIOLATION},
        {"another program appends, sharing reading", FILE_APPEND_DATA, FILE_SHARE_READ,
         ERROR_SHARING_VIOLATION},
        {"another program reads, sharing nothing", GENERIC_READ, 0, ERROR_SHARING_VIOLATION},
    };
    for (const auto& row : rows) {
        const std::string name = std::string("read sharing: ") + row.name;
        HANDLE other = INVALID_HANDLE_VALUE;
        if (row.access != 0) {
            other = CreateFileW(path.c_str(), row.access, row.share, nullptr, OPEN_EXISTING,
                                FILE_ATTRIBUTE_NORMAL, nullptr);
            // Without the other handle the row would test nothing, so it counts as failed and the
            // next row goes on.
            if (other == INVALID_HANDLE_VALUE) {
                check(name, false, "the other handle could not be opened");
                continue;
            }
        }
        ReadOnlyFile file;
        const unsigned long error = file.open(u16(path));
        check(name + " (open)", error == row.expected,
              "error " + std::to_string(error) + ", expected " + std::to_string(row.expected));
        check(name + " (open state)", file.isOpen() == (error == 0));
        // Compares two yes-or-no answers, so it also fails when an open that succeeded is reported
        // as in use.
        check(name + " (reported as in use)",
              (fileFailure(error) == FileFailure::InUse) == (row.expected != 0));
        if (error == 0) {
            check(name + " (a disk file)", file.isDiskFile());
            check(name + " (size)", file.size() == std::int64_t(content.size()));
            checkEqual(name + " (bytes)", readAll(file, 4096), content);
        }
        // Closed within the row; left open, it would decide the outcome of the rows after it.
        if (other != INVALID_HANDLE_VALUE)
            CloseHandle(other);
    }
    // The text for a sharing violation is the system's own, whole, without its closing dot.
    const std::u16string text = errorText(ERROR_SHARING_VIOLATION);
    check("read sharing: the system's text for a sharing violation",
          !text.empty() && text.back() != u'.' && text.back() != u'\n', hex(text));
}

// The bytes of a file through the reader; "(unreadable)" when it cannot be opened.
std::string fileBytes(const std::wstring& path) {
    ReadOnlyFile file;
    if (file.open(u16(path)) != 0)
        return "(unreadable)";
    return readAll(file, 4096);
}

// The names in a folder, the dot entries left out.
int entriesIn(const std::wstring& folder) {
    // A folder that cannot be searched gives 0, which fails the caller's check for exactly one
    // entry rather than passing it.
    WIN32_FIND_DATAW found;
    const HANDLE search = FindFirstFileW(systemPath(u16(folder + L"\\*")).c_str(), &found);
    int count = 0;
    if (search != INVALID_HANDLE_VALUE) {
        do {
            const std::wstring name = found.cFileName;
            // The comparison adds 1 for a real entry and 0 for a dot entry.
            count += name != L"." && name != L"..";
        } while (FindNextFileW(search, &found));
        FindClose(search);
    }
    return count;
}

// Save: the target keeps its old bytes until the new ones are all on the disk, and no
// temporary file stays behind, whatever happens.
void testReplacing() {
    // Each row takes one target through a first save, a second save, a save given up and a save
    // refused. Every ReplacingFile has a block of its own, so it is gone before the target and the
    // folder are looked at again.
    TempFolder folder;
    struct Row {
        const char* name;
        std::wstring file;
    };
    const Row rows[] = {
        {"a short name", L"Brief.txt"},
        // The system's limit for one name; with the folder the path is past MAX_PATH.
        {"a name of 255 characters", std::wstring(251, L'n') + L".txt"},
    };
    for (const Row& row : rows) {
        const std::string name = std::string("replacing, ") + row.name;
        const std::wstring path = folder.path() + L"\\" + row.file;
        const std::u16string target = u16(path);
        {
            ReplacingFile file;
            check(name + ": a new file", file.open(target) == 0);
            check(name + ": written", file.write("neu", 3) == 0);
            check(name + ": in place", file.commit() == 0);
        }
        checkEqual(name + ": the new file's bytes", fileBytes(path), std::string("neu"));
        {
            ReplacingFile file;
            check(name + ": again", file.open(target) == 0 && file.write("neuer", 5) == 0);
            // All of "neuer" has been written at this point, yet the name must still lead to
            // "neu": only commit may switch them.
            checkEqual(name + ": the old bytes until the commit", fileBytes(path),
                       std::string("neu"));
            check(name + ": again in place", file.commit() == 0);
        }
        checkEqual(name + ": replaced", fileBytes(path), std::string("neuer"));
        {
            // The block ends without a commit, which is how a save is given up. The target must
            // stay as it was.
            ReplacingFile file;
            check(name + ": dropped", file.open(target) == 0 && file.write("weg", 3) == 0);
        }
        checkEqual(name + ": a dropped file changes nothing", fileBytes(path),
                   std::string("neuer"));
        // Another program holds the file open without letting it be replaced.
        const HANDLE other = CreateFileW(systemPath(target).c_str(), GENERIC_READ,
                                         FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                         FILE_ATTRIBUTE_NORMAL, nullptr);
        {
            ReplacingFile file;
            // `opened` is part of the check below: if the open or the write had failed, an error
            // from commit would prove nothing about the refusal.
            const bool opened = file.open(target) == 0 && file.write("nie", 3) == 0;
            // The other handle shares reading but not deletion, so the system does not let the
            // file be replaced under it. Any error code will do here.
            const unsigned long error = file.commit();
            check(name + ": refused while held open", opened && error != 0,
                  "error " + std::to_string(error));
        }
        // Has to be closed before the DeleteFileW below, which the handle would block for the same
        // reason.
        if (other != INVALID_HANDLE_VALUE)
            CloseHandle(other);
        checkEqual(name + ": a refused file keeps its bytes", fileBytes(path),
                   std::string("neuer"));
        // The one entry is the target itself. Anything left here by the three saves that succeeded
        // or were dropped, or by the refused one, would raise the count.
        check(name + ": no temporary file left", entriesIn(folder.path()) == 1,
              std::to_string(entriesIn(folder.path())) + " entries");
        // Empties the folder for the next row, whose count would otherwise include this file.
        DeleteFileW(systemPath(target).c_str());
    }
    // Here the open itself already has to fail, and its error has to be sorted as "not found".
    ReplacingFile file;
    check("replacing: a missing folder is reported",
          fileFailure(file.open(u16(folder.path() + L"\\fehlt\\Brief.txt"))) ==
              FileFailure::NotFound);
}

// While Open reads, others may read the file too but not write it.
void testOthersWhileReading() {
    // The reverse of the sharing test: the reader under test opens first, and other handles then
    // try to join it.
    TempFolder folder;
    const std::wstring path = folder.path() + L"\\Liste.txt";
    writeFile(path, "Brot\nMilch\n");
    ReadOnlyFile file;
    check("while reading: opened", file.open(u16(path)) == 0);
    // This handle shares reading only, so it could not be opened if the reader had asked for write
    // access.
    const HANDLE reader = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                                      OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    check("while reading: another program may read", reader != INVALID_HANDLE_VALUE);
    if (reader != INVALID_HANDLE_VALUE)
        CloseHandle(reader);
    // Shares both reading and writing, so a refusal comes from what the reader allows and not from
    // this handle's own demands.
    const HANDLE writer =
        CreateFileW(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                    OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    // Taken at once, because a later system call may overwrite the last error.
    const DWORD writerError = writer == INVALID_HANDLE_VALUE ? GetLastError() : 0;
    check("while reading: another program may not write", writer == INVALID_HANDLE_VALUE &&
                                                               writerError == ERROR_SHARING_VIOLATION,
          "error " + std::to_string(writerError));
    if (writer != INVALID_HANDLE_VALUE)
        CloseHandle(writer);
    // In pieces, then again from the first byte, and past the end.
    checkEqual("while reading: in pieces of three bytes", readAll(file, 3),
               std::string("Brot\nMilch\n"));
    // A second pass gives the whole text again, since each read goes by the offset passed in and
    // not by where the last one ended.
    checkEqual("while reading: read again", readAll(file, 5), std::string("Brot\nMilch\n"));
    char past[4];
    unsigned long pastError = 0;
    // The file has 11 bytes. An offset of 100 must give 0, the sign for the end that readAll stops
    // at, and not a negative failure.
    check("while reading: past the end nothing",
          file.readAt(100, past, sizeof past, pastError) == 0);
    file.close();
    check("while reading: closed", !file.isOpen());
    // Sharing nothing, this open succeeds only when no other handle to the file is left, which
    // shows that close() really gave it up.
    const HANDLE after = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                                     FILE_ATTRIBUTE_NORMAL, nullptr);
    check("while reading: writable again once closed", after != INVALID_HANDLE_VALUE);
    if (after != INVALID_HANDLE_VALUE)
        CloseHandle(after);
}

// Files that are not there, a folder, an empty file and a path longer than MAX_PATH.
void testReadPlaces() {
    // Sets up one place of each kind, then opens them all with the same reader.
    TempFolder folder;
    writeFile(folder.path() + L"\\leer.txt", "");
    CreateDirectoryW((folder.path() + L"\\Ordner").c_str(), nullptr);
    // A path of some 300 characters, made through the long form.
    std::wstring deep = folder.path();
    // One level at a time, because CreateDirectoryW makes only the last folder of a path. The
    // prefix is needed once the path grows past the usual limit.
    for (int i = 0; i < 6; ++i) {
        deep += L"\\ein-ziemlich-langer-ordnername-" + std::to_wstring(i) + L"-xxxxxxxxxxxxxxxx";
        CreateDirectoryW((L"\\\\?\\" + deep).c_str(), nullptr);
    }
    const std::wstring longPath = deep + L"\\Einkaufsliste.txt";
    writeFile(L"\\\\?\\" + longPath, "Brot");
    check("read places: the long path is longer than MAX_PATH", longPath.size() > MAX_PATH,
          std::to_string(longPath.size()));

    // A missing file and a missing folder give different system errors, but both must be sorted as
    // "not found". `disk` and `content` count only where the open is expected to succeed.
    const struct {
        const char* name;
        std::wstring path;
        unsigned long expected;
        bool disk;
        std::string content;
    } rows[] = {
        {"a missing file", folder.path() + L"\\fehlt.txt", ERROR_FILE_NOT_FOUND, false, ""},
        {"a file in a missing folder", folder.path() + L"\\fehlt\\a.txt", ERROR_PATH_NOT_FOUND,
         false, ""},
        {"an empty file", folder.path() + L"\\leer.txt", 0, true, ""},
        {"a path longer than MAX_PATH", longPath, 0, true, "Brot"},
    };
    for (const auto& row : rows) {
        const std::string name = std::string("read places: ") + row.name;
        ReadOnlyFile file;
        const unsigned long error = file.open(u16(row.path));
        check(name + " (open)", error == row.expected,
              "error " + std::to_string(error) + ", expected " + std::to_string(row.expected));
        check(name + " (reported as not found)",
              (fileFailure(error) == FileFailure::NotFound) == (row.expected != 0));
        if (error == 0) {
            check(name + " (a disk file)", file.isDiskFile() == row.disk);
            checkEqual(name + " (bytes)", readAll(file, 4096), row.content);
        }
    }
    // A folder is never read as a file: either it does not open, or it is no disk file.
    ReadOnlyFile dir;
    // Either outcome is accepted; what matters is that a caller asking both questions never takes
    // the folder for a file.
    const unsigned long dirError = dir.open(u16(folder.path() + L"\\Ordner"));
    check("read places: a folder is not read", dirError != 0 || !dir.isDiskFile(),
          "error " + std::to_string(dirError));
    check("read places: the system's text for a missing file",
          !errorText(ERROR_FILE_NOT_FOUND).empty());
}

// ---- Registry ----

constexpr wchar_t TestKey[] = L"Software\\Papyrant Wine Test";

// `stored` and `expected` differ where the reader has to interpret the data: a NUL inside the
// text, a missing closing zero, or a type that is not text.
struct RegistryRow {
    const char* name;
    std::u16string value;
    DWORD type;
    std::u16string stored; // the units written
    bool withNul;          // the closing zero written too
    std::u16string expected;
};

// Creates the key, or opens it if an earlier row has made it. The flag selects the 64-bit view of
// the registry, so a 32-bit build is not redirected and the value lies where registryText has to
// find it.
bool writeValue(HKEY root, const RegistryRow& row) {
    HKEY key = nullptr;
    if (RegCreateKeyExW(root, TestKey, 0, nullptr, 0, KEY_SET_VALUE | KEY_WOW64_64KEY, nullptr,
                        &key, nullptr) != ERROR_SUCCESS)
        return false;
    std::wstring data = wide(row.stored);
    // The size is in bytes, not units: "abc" is 6 without its closing zero and 8 with it. The
    // extra unit may be read, as c_str() always ends in one.
    DWORD size = DWORD(data.size() * sizeof(wchar_t)) + (row.withNul ? sizeof(wchar_t) : 0);
    const BYTE* bytes = reinterpret_cast<const BYTE*>(data.c_str());
    DWORD number = 42;
    // The number replaces the text data altogether; `stored` and `withNul` have no effect for this
    // type.
    if (row.type == REG_DWORD) {
        bytes = reinterpret_cast<const BYTE*>(&number);
        size = sizeof number;
    }
    const bool ok =
        RegSetValueExW(key, wide(row.value).c_str(), 0, row.type, bytes, size) == ERROR_SUCCESS;
    RegCloseKey(key);
    return ok;
}

// Runs the same rows under both roots. Writing below HKLM usually needs administrator rights;
// without them each of its rows counts as failed, not as skipped.
void testRegistry() {
    // 5000 units are 10000 bytes, so a reader that starts with a smaller buffer has to ask again
    // with a larger one.
    const std::u16string longText(5000, u'x');
    const RegistryRow rows[] = {
        {"plain text", u"Company", REG_SZ, u"Müller & Söhne GmbH", true, u"Müller & Söhne GmbH"},
        {"empty text", u"Empty", REG_SZ, u"", true, u""},
        {"longer than a first guess", u"Long", REG_SZ, longText, true, longText},
        {"stored without its closing zero", u"NoZero", REG_SZ, u"abc", false, u"abc"},
        {"up to its first NUL", u"TwoParts", REG_SZ, std::u16string(u"abc\0def", 7), true, u"abc"},
        {"a number is no text", u"Number", REG_DWORD, u"", false, u""},
        {"text in the value's name", u"Ünïcödé näme", REG_SZ, u"ok", true, u"ok"},
    };
    const struct {
        const char* name;
        HKEY handle;
        RegistryRoot root;
    } roots[] = {{"HKCU", HKEY_CURRENT_USER, RegistryRoot::CurrentUser},
                 {"HKLM", HKEY_LOCAL_MACHINE, RegistryRoot::LocalMachine}};
    // The array's closing NUL is left off; otherwise it would become part of the key's name, in
    // front of the "\\Missing" added below.
    const std::u16string key(std::begin(TestKey), std::end(TestKey) - 1);
    for (const auto& root : roots) {
        for (const RegistryRow& row : rows) {
            const std::string name = std::string("registry ") + root.name + ": " + row.name;
            if (!writeValue(root.handle, row)) {
                check(name, false, "the test could not write the value");
                continue;
            }
            checkEqual(name, registryText(root.root, key, row.value), row.expected);
        }
        // A missing value, a missing key and a deleted key all read as empty, just as an empty
        // text or a number does, so a caller cannot tell these cases apart.
        checkEqual(std::string("registry ") + root.name + ": a missing value is empty",
                   registryText(root.root, key, u"Missing"), std::u16string());
        checkEqual(std::string("registry ") + root.name + ": a missing key is empty",
                   registryText(root.root, key + u"\\Missing", u"Company"), std::u16string());
        // Clears away what the rows wrote and also sets up the check that follows, so it has to
        // stay after every other read of the key.
        RegDeleteTreeW(root.handle, TestKey);
        checkEqual(std::string("registry ") + root.name + ": a deleted key is empty",
                   registryText(root.root, key, u"Company"), std::u16string());
    }
}

// ---- Names ----

void testNames() {
    // The names differ from machine to machine, so the test checks their form first and then
    // compares them with the environment where it offers a value.
    const std::u16string computer = computerName();
    // 15 characters is the limit for a NetBIOS name.
    check("computer name: not empty, at most 15 characters",
          !computer.empty() && computer.size() <= 15, hex(computer));
    const std::u16string computerVariable = environment(L"COMPUTERNAME");
    if (!computerVariable.empty())
        checkEqual("computer name: as COMPUTERNAME says", computer, computerVariable);

    const std::u16string user = userName();
    // The search for a NUL catches a length that counts the closing zero as part of the name.
    check("user name: not empty, no NUL", !user.empty() && user.find(u'\0') == std::u16string::npos,
          hex(user));
    const std::u16string userVariable = environment(L"USERNAME");
    if (!userVariable.empty())
        checkEqual("user name: as USERNAME says", user, userVariable);
}

// ---- Show state at start ----

void testStartShowTable() {
    // Checks the mapping alone, with no process started. The show command counts only when its
    // flag is set, and the flag has to be tested as a bit, since another may be set beside it.
    // Hidden and not activated both count as normal.
    const struct {
        DWORD flags;
        WORD show;
        StartShow expected;
    } rows[] = {
        {0, SW_SHOWMAXIMIZED, StartShow::Normal}, // the show command without its flag
        {STARTF_USESHOWWINDOW, SW_SHOWNORMAL, StartShow::Normal},
        {STARTF_USESHOWWINDOW, SW_SHOWDEFAULT, StartShow::Normal},
        {STARTF_USESHOWWINDOW, SW_HIDE, StartShow::Normal},
        {STARTF_USESHOWWINDOW, SW_SHOWNOACTIVATE, StartShow::Normal},
        {STARTF_USESHOWWINDOW, SW_SHOWMAXIMIZED, StartShow::Maximized},
        {STARTF_USESHOWWINDOW | STARTF_USESTDHANDLES, SW_MAXIMIZE, StartShow::Maximized},
        {STARTF_USESHOWWINDOW, SW_SHOWMINIMIZED, StartShow::Minimized},
        {STARTF_USESHOWWINDOW, SW_MINIMIZE, StartShow::Minimized},
        {STARTF_USESHOWWINDOW, SW_SHOWMINNOACTIVE, StartShow::Minimized},
    };
    for (const auto& row : rows)
        check("start show for flags " + std::to_string(row.flags) + ", command " +
                  std::to_string(row.show),
              startShowFor(row.flags, row.show) == row.expected,
              "got " + std::to_string(int(startShowFor(row.flags, row.show))));
}

// Added to the child's answer so that it stands apart from the exit codes 0 and 1 of an ordinary
// test run.
constexpr int ShowExitBase = 40;

// Starts this program again with a show command; the child exits with what it was asked.
int startShowOfChild(bool useShow, WORD show) {
    // Runs the whole way once: the parent sets the start information, the child reads it through
    // startShow() and answers with its exit code.
    wchar_t path[MAX_PATH] = {};
    GetModuleFileNameW(nullptr, path, MAX_PATH);
    // The quotes hold a path with spaces together as the child's first argument, so that its argc
    // is 2, as main expects. The string is not const because CreateProcessW may write into the
    // command line.
    std::wstring commandLine = L"\"" + std::wstring(path) + L"\" --start-show";
    STARTUPINFOW info{};
    info.cb = sizeof info;
    // Without the flag the system ignores wShowWindow, which is the case of a start with no show
    // command.
    if (useShow) {
        info.dwFlags = STARTF_USESHOWWINDOW;
        info.wShowWindow = show;
    }
    PROCESS_INFORMATION process{};
    if (!CreateProcessW(path, commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                        &info, &process))
        return -1;
    // This value stays if the child does not end within a minute; the result is then -2 - 40 =
    // -42, which the caller prints.
    DWORD code = DWORD(-2);
    if (WaitForSingleObject(process.hProcess, 60000) == WAIT_OBJECT_0)
        GetExitCodeProcess(process.hProcess, &code);
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    // Takes the base off again: a child that exits with 41 gives 1, which the caller compares with
    // the number of the expected state.
    return int(code) - ShowExitBase;
}

// Complements the table above: here the state passes through a real process start, with one case
// for each of the three results.
void testStartShowOfProcess() {
    const struct {
        const char* name;
        bool useShow;
        WORD show;
        StartShow expected;
    } rows[] = {
        {"started without a show command", false, 0, StartShow::Normal},
        {"started maximised", true, SW_SHOWMAXIMIZED, StartShow::Maximized},
        {"started minimised", true, SW_SHOWMINNOACTIVE, StartShow::Minimized},
    };
    for (const auto& row : rows) {
        const int got = startShowOfChild(row.useShow, row.show);
        check(std::string("start show of a process ") + row.name, got == int(row.expected),
              "got " + std::to_string(got));
    }
}

} // namespace

// Has two roles: the test run, and the child that startShowOfChild starts to report its own show
// state.
int main(int argc, char** argv) {
    // Must come before the tests: a child that ran them would start children of its own, and those
    // more again.
    if (argc == 2 && std::strcmp(argv[1], "--start-show") == 0)
        return ShowExitBase + int(startShow());

    // Each test makes what it needs and puts it back, so a failure in one does not keep the next
    // from running.
    testWindows1252AllBytes();
    testEncodeTable();
    testWindows932();
    testSingleByte();
    testPieces();
    testReadSharing();
    testOthersWhileReading();
    testReplacing();
    testReadPlaces();
    testRegistry();
    testNames();
    testStartShowTable();
    testStartShowOfProcess();

    std::printf("%d passed, %d failed\n", passed, failed);
    // One failed check is enough for exit code 1, so a calling script need not read the output.
    return failed == 0 ? 0 : 1;
}
