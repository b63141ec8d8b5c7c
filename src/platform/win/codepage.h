#pragma once

#include <cstddef>
#include <string>
#include <string_view>

// The Windows code page conversions of the text codec, in plain C++ without Qt so that they
// compile and are tested on their own. Windows only.
namespace papyrant::win {

inline constexpr unsigned Utf8CodePage = 65001;

// The system's ANSI code page (GetACP), asked once and kept for the run.
unsigned ansiCodePage();

// True where every character of the code page is one byte; false for a code page the system
// does not know.
bool isSingleByteCodePage(unsigned codePage);

// Bytes to UTF-16 by the system's conversion with no flags: every byte sequence gives text, a
// byte without a character its default character. decodeInto fills exactly `length` units,
// the length that decodedLength gave for the same bytes.
std::size_t decodedLength(unsigned codePage, std::string_view bytes);
void decodeInto(unsigned codePage, std::string_view bytes, char16_t* out, std::size_t length);
std::u16string decode(unsigned codePage, std::string_view bytes);

// UTF-16 to bytes by the system's conversion with no flags: a character that the code page
// lacks becomes a best-fit character, else the code page's default character; nothing fails.
// encodeInto fills exactly `length` bytes, the length that encodedLength gave for the text.
std::size_t encodedLength(unsigned codePage, std::u16string_view text);
void encodeInto(unsigned codePage, std::u16string_view text, char* out, std::size_t length);
std::string encode(unsigned codePage, std::u16string_view text);

// True when some character of the text has no bytes of its own in the code page, so that
// encode writes a substitute for it (best-fit or default). UTF-7 and UTF-8 lack none.
bool lacksExactBytes(unsigned codePage, std::u16string_view text);

// The system's calls take int lengths, so longer input goes through in pieces of at most this
// many bytes (decoding) and units (encoding), cut between characters. Zero sets the default.
void setPieceSizesForTesting(std::size_t bytes, std::size_t units);

} // namespace papyrant::win
