// Any bytes through mark detection, decoding and line-break normalising. Whatever decodes comes
// back as the same text when encoded in its detected encoding and decoded again.
#include "text/textcodec.h"
#include "text/textfileerror.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

using namespace papyrant;

namespace {

void check(bool condition, const char* what) {
    if (!condition) {
        std::fprintf(stderr, "violated: %s\n", what);
        std::abort();
    }
}

void roundTrip(QByteArrayView bytes) {
    DecodedFile file;
    try {
        file = decodeFile(bytes);
    } catch (const DecodingError&) {
        return;
    }
    const QByteArray encoded = encodeText(file.text, file.encoding, file.codePage);
    const QByteArrayView mark = byteOrderMark(file.encoding, file.codePage);
    check(encoded.startsWith(mark), "the encoded text starts with its mark");
    const QString again =
        decodeText(QByteArrayView(encoded).sliced(mark.size()), file.encoding, file.codePage);
    check(again == file.text, "encoded and decoded again, the text is the same");

    const QString normalised = normaliseLineBreaks(file.text);
    check(normaliseLineBreaks(normalised) == normalised, "normalising twice changes nothing");
    for (qsizetype i = 0; i < normalised.size(); ++i) {
        if (normalised[i] == u'\r')
            check(i + 1 < normalised.size() && normalised[i + 1] == u'\n', "every CR before LF");
        if (normalised[i] == u'\n')
            check(i > 0 && normalised[i - 1] == u'\r', "every LF after CR");
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QByteArrayView bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    // Both locales: a file without a mark is read differently in each.
    for (const bool utf8 : {true, false}) {
        setLocaleIsUtf8ForTesting(utf8);
        roundTrip(bytes);
    }
    return 0;
}
