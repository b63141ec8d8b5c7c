#include "codepage.h"

#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include <array>
#include <climits>

namespace papyrant::win {

static_assert(sizeof(wchar_t) == sizeof(char16_t), "UTF-16 units are the system's wide characters");

namespace {

constexpr std::size_t DefaultBytePiece = std::size_t(1) << 30;
// Three bytes a unit at most (UTF-8) stay below 2 GiB.
constexpr std::size_t DefaultUnitPiece = std::size_t(1) << 29;

std::size_t bytePiece = DefaultBytePiece;
std::size_t unitPiece = DefaultUnitPiece;

const wchar_t* wide(const char16_t* s) {
    return reinterpret_cast<const wchar_t*>(s);
}

// Where a piece of bytes may end: between two characters of the code page.
class ByteCutter {
public:
    explicit ByteCutter(unsigned codePage) : m_utf8(codePage == Utf8CodePage) {
        CPINFO info{};
        if (m_utf8 || !GetCPInfo(codePage, &info) || info.MaxCharSize != 2)
            return;
        m_doubleByte = true;
        for (int i = 0; i + 1 < MAX_LEADBYTES && info.LeadByte[i] != 0; i += 2)
            for (unsigned b = info.LeadByte[i]; b <= info.LeadByte[i + 1]; ++b)
                m_lead[b] = true;
    }

    // The length of the first piece of at most `most` bytes.
    std::size_t firstPiece(std::string_view bytes, std::size_t most) const {
        if (bytes.size() <= most)
            return bytes.size();
        std::size_t end = most;
        if (m_utf8) {
            // Back to the first byte of a character: at most three continuation bytes.
            for (int i = 0; i < 3 && end > 1 && (uchar(bytes[end]) & 0xC0) == 0x80; ++i)
                --end;
        } else if (m_doubleByte) {
            // A trail byte may look like a lead byte, so only a walk from the start tells.
            std::size_t i = 0;
            while (true) {
                const std::size_t step = m_lead[uchar(bytes[i])] ? 2 : 1;
                if (i + step > most)
                    break;
                i += step;
            }
            if (i > 0)
                end = i;
        }
        return end;
    }

private:
    using uchar = unsigned char;
    bool m_utf8 = false;
    bool m_doubleByte = false;
    std::array<bool, 256> m_lead{};
};

// Calls f(piece) for pieces of the bytes that the system's int lengths can take.
template <typename F> void forBytePieces(unsigned codePage, std::string_view bytes, F f) {
    const ByteCutter cutter(codePage);
    const std::size_t most = bytePiece < std::size_t(INT_MAX) ? bytePiece : std::size_t(INT_MAX);
    while (!bytes.empty()) {
        const std::size_t n = cutter.firstPiece(bytes, most);
        if (!f(bytes.substr(0, n)))
            return;
        bytes.remove_prefix(n);
    }
}

// The same for units; a surrogate pair stays in one piece.
template <typename F> void forUnitPieces(std::u16string_view text, F f) {
    const std::size_t most = unitPiece < std::size_t(INT_MAX) ? unitPiece : std::size_t(INT_MAX);
    while (!text.empty()) {
        std::size_t n = text.size();
        if (n > most) {
            n = most;
            if (n > 1 && text[n - 1] >= 0xD800 && text[n - 1] <= 0xDBFF)
                --n;
        }
        if (!f(text.substr(0, n)))
            return;
        text.remove_prefix(n);
    }
}

int room(std::size_t left) {
    return left < std::size_t(INT_MAX) ? int(left) : INT_MAX;
}

} // namespace

unsigned ansiCodePage() {
    static const unsigned codePage = GetACP();
    return codePage;
}

bool isSingleByteCodePage(unsigned codePage) {
    CPINFO info{};
    return GetCPInfo(codePage, &info) && info.MaxCharSize == 1;
}

std::size_t decodedLength(unsigned codePage, std::string_view bytes) {
    std::size_t length = 0;
    forBytePieces(codePage, bytes, [&](std::string_view piece) {
        const int n = MultiByteToWideChar(codePage, 0, piece.data(), int(piece.size()), nullptr, 0);
        length += std::size_t(n > 0 ? n : 0);
        return true;
    });
    return length;
}

void decodeInto(unsigned codePage, std::string_view bytes, char16_t* out, std::size_t length) {
    std::size_t done = 0;
    forBytePieces(codePage, bytes, [&](std::string_view piece) {
        const int n =
            MultiByteToWideChar(codePage, 0, piece.data(), int(piece.size()),
                                reinterpret_cast<wchar_t*>(out + done), room(length - done));
        done += std::size_t(n > 0 ? n : 0);
        return done < length;
    });
    // Only a system whose tables changed between the two calls leaves units over.
    for (; done < length; ++done)
        out[done] = u'\uFFFD';
}

std::u16string decode(unsigned codePage, std::string_view bytes) {
    std::u16string text(decodedLength(codePage, bytes), u'\0');
    decodeInto(codePage, bytes, text.data(), text.size());
    return text;
}

std::size_t encodedLength(unsigned codePage, std::u16string_view text) {
    std::size_t length = 0;
    forUnitPieces(text, [&](std::u16string_view piece) {
        const int n = WideCharToMultiByte(codePage, 0, wide(piece.data()), int(piece.size()),
                                          nullptr, 0, nullptr, nullptr);
        length += std::size_t(n > 0 ? n : 0);
        return true;
    });
    return length;
}

void encodeInto(unsigned codePage, std::u16string_view text, char* out, std::size_t length) {
    std::size_t done = 0;
    forUnitPieces(text, [&](std::u16string_view piece) {
        const int n = WideCharToMultiByte(codePage, 0, wide(piece.data()), int(piece.size()),
                                          out + done, room(length - done), nullptr, nullptr);
        done += std::size_t(n > 0 ? n : 0);
        return done < length;
    });
    for (; done < length; ++done)
        out[done] = '?';
}

std::string encode(unsigned codePage, std::u16string_view text) {
    std::string bytes(encodedLength(codePage, text), '\0');
    encodeInto(codePage, text, bytes.data(), bytes.size());
    return bytes;
}

bool lacksExactBytes(unsigned codePage, std::u16string_view text) {
    // These two have bytes for every character, and refuse the flag and the default's report.
    if (codePage == CP_UTF8 || codePage == CP_UTF7)
        return false;
    bool lacks = false;
    forUnitPieces(text, [&](std::u16string_view piece) {
        BOOL usedDefault = FALSE;
        WideCharToMultiByte(codePage, WC_NO_BEST_FIT_CHARS, wide(piece.data()), int(piece.size()),
                            nullptr, 0, nullptr, &usedDefault);
        lacks = usedDefault != FALSE;
        return !lacks;
    });
    return lacks;
}

void setPieceSizesForTesting(std::size_t bytes, std::size_t units) {
    bytePiece = bytes != 0 ? bytes : DefaultBytePiece;
    unitPiece = units != 0 ? units : DefaultUnitPiece;
}

} // namespace papyrant::win
