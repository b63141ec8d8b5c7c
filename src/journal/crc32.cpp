#include "crc32.h"

#include <QFile>
#include <QtEndian>

#include <array>

#if defined(__GNUC__) && (defined(__x86_64__) || defined(__i386__))
#include <immintrin.h>
#define PAPYRANT_CRC_FOLDING 1
#endif

namespace papyrant {

namespace {

// Eight tables: table[k][n] is the CRC of byte n followed by k zero bytes, so that eight bytes
// are taken per step instead of one (a large file's checksum is computed while it is read).
using Tables = std::array<std::array<quint32, 256>, 8>;

constexpr Tables makeTables() {
    Tables t{};
    for (quint32 n = 0; n < 256; ++n) {
        quint32 c = n;
        for (int k = 0; k < 8; ++k)
            c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
        t[0][n] = c;
    }
    for (quint32 n = 0; n < 256; ++n)
        for (int k = 1; k < 8; ++k)
            t[k][n] = t[0][t[k - 1][n] & 0xFF] ^ (t[k - 1][n] >> 8);
    return t;
}

constexpr Tables tables = makeTables();

#ifdef PAPYRANT_CRC_FOLDING
// Carry-less multiplication folds 64 bytes a step (a file's checksum is taken while it loads,
// and the tables manage about one byte a nanosecond). The constants are x^k mod P for the
// reflected polynomial at the folding distances, then the Barrett reduction's P and quotient.
#define PAPYRANT_FOLDING_TARGET __attribute__((target("pclmul,sse4.1")))

PAPYRANT_FOLDING_TARGET inline __m128i load(const uchar* at) {
    return _mm_loadu_si128(reinterpret_cast<const __m128i*>(at));
}

PAPYRANT_FOLDING_TARGET inline __m128i fold(__m128i x, __m128i k, __m128i next) {
    const __m128i low = _mm_clmulepi64_si128(x, k, 0x00);
    const __m128i high = _mm_clmulepi64_si128(x, k, 0x11);
    return _mm_xor_si128(_mm_xor_si128(low, high), next);
}

PAPYRANT_FOLDING_TARGET quint32 foldBlocks(quint32 c, const uchar* p, qsizetype n) {
    // n >= 64 and a multiple of 16.
    __m128i x1 = _mm_xor_si128(load(p), _mm_cvtsi32_si128(int(c)));
    __m128i x2 = load(p + 16), x3 = load(p + 32), x4 = load(p + 48);
    p += 64;
    n -= 64;
    const __m128i k64 = _mm_set_epi64x(0x1c6e41596, 0x154442bd4);
    for (; n >= 64; n -= 64, p += 64) {
        x1 = fold(x1, k64, load(p));
        x2 = fold(x2, k64, load(p + 16));
        x3 = fold(x3, k64, load(p + 32));
        x4 = fold(x4, k64, load(p + 48));
    }
    const __m128i k16 = _mm_set_epi64x(0x0ccaa009e, 0x1751997d0);
    x1 = fold(x1, k16, x2);
    x1 = fold(x1, k16, x3);
    x1 = fold(x1, k16, x4);
    for (; n >= 16; n -= 16, p += 16)
        x1 = fold(x1, k16, load(p));
    // 128 bits to 64, to 32 with the Barrett reduction.
    const __m128i mask32 = _mm_set_epi32(0, 0, 0, -1);
    x1 = _mm_xor_si128(_mm_clmulepi64_si128(x1, k16, 0x10), _mm_srli_si128(x1, 8));
    const __m128i k5 = _mm_set_epi64x(0, 0x163cd6124);
    x1 = _mm_xor_si128(_mm_clmulepi64_si128(_mm_and_si128(x1, mask32), k5, 0x00),
                       _mm_srli_si128(x1, 4));
    const __m128i poly = _mm_set_epi64x(0x1f7011641, 0x1db710641);
    __m128i t = _mm_clmulepi64_si128(_mm_and_si128(x1, mask32), poly, 0x10);
    t = _mm_clmulepi64_si128(_mm_and_si128(t, mask32), poly, 0x00);
    return quint32(_mm_extract_epi32(_mm_xor_si128(t, x1), 1));
}

bool hasFolding() {
    static const bool has = __builtin_cpu_supports("pclmul") && __builtin_cpu_supports("sse4.1");
    return has;
}
#undef PAPYRANT_FOLDING_TARGET
#endif

} // namespace

quint32 crc32(QByteArrayView bytes, quint32 previous) {
    quint32 c = previous ^ 0xFFFFFFFFu;
    const auto* p = reinterpret_cast<const uchar*>(bytes.data());
    qsizetype n = bytes.size();
#ifdef PAPYRANT_CRC_FOLDING
    if (n >= 64 && hasFolding()) {
        const qsizetype blocks = n & ~qsizetype(15);
        c = foldBlocks(c, p, blocks);
        p += blocks;
        n -= blocks;
    }
#endif
    for (; n >= 8; n -= 8, p += 8) {
        const quint32 low = qFromLittleEndian<quint32>(p) ^ c;
        const quint32 high = qFromLittleEndian<quint32>(p + 4);
        c = tables[7][low & 0xFF] ^ tables[6][(low >> 8) & 0xFF] ^ tables[5][(low >> 16) & 0xFF] ^
            tables[4][low >> 24] ^ tables[3][high & 0xFF] ^ tables[2][(high >> 8) & 0xFF] ^
            tables[1][(high >> 16) & 0xFF] ^ tables[0][high >> 24];
    }
    for (; n > 0; --n, ++p)
        c = tables[0][(c ^ *p) & 0xFF] ^ (c >> 8);
    return c ^ 0xFFFFFFFFu;
}

namespace {

// Polynomials over GF(2) modulo the CRC's, reflected as the CRC keeps them: bit 31 is x^0.
quint32 multiplyModP(quint32 a, quint32 b) {
    quint32 product = 0;
    for (quint32 m = 1u << 31; m != 0; m >>= 1) {
        if (a & m)
            product ^= b;
        b = (b & 1) ? (b >> 1) ^ 0xEDB88320u : b >> 1;
    }
    return product;
}

// x^(8n) mod P: what appending n zero bytes multiplies a CRC's register by.
quint32 zeroBytesModP(qint64 n) {
    quint32 result = 1u << 31;  // x^0
    quint32 square = 1u << 23; // x^8
    for (; n > 0; n >>= 1) {
        if (n & 1)
            result = multiplyModP(result, square);
        square = multiplyModP(square, square);
    }
    return result;
}

} // namespace

quint32 crc32Combine(quint32 first, quint32 second, qint64 secondLength) {
    // The pre- and post-inversions cancel out but for the first CRC moved past the second run.
    return multiplyModP(zeroBytesModP(secondLength), first) ^ second;
}

namespace journal {

std::optional<FileChecksum> checksumOfFile(const QString& path, const std::function<bool()>& stop) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    FileChecksum sum;
    QByteArray buffer(1 << 20, Qt::Uninitialized);
    for (;;) {
        if (stop && stop())
            return std::nullopt;
        const qint64 got = file.read(buffer.data(), buffer.size());
        if (got < 0)
            return std::nullopt;
        if (got == 0)
            return sum;
        sum.crc = crc32(QByteArrayView(buffer.constData(), got), sum.crc);
        sum.size += got;
    }
}

} // namespace journal

} // namespace papyrant
