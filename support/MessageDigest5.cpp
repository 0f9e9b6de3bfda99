#include "support/MessageDigest5.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <stdexcept>

namespace vz {

namespace {

// 0x80 and zeros: the padding fed by Final. Read only, so shared by all objects.
constexpr std::array<quint8, 64> Padding = {0x80};

constexpr quint32 roundF(quint32 x, quint32 y, quint32 z)
{
    return z ^ (x & (y ^ z));
}
constexpr quint32 roundH(quint32 x, quint32 y, quint32 z)
{
    return x ^ y ^ z;
}
constexpr quint32 roundI(quint32 x, quint32 y, quint32 z)
{
    return y ^ (x | ~z);
}

template <quint32 (*Fn)(quint32, quint32, quint32), int S>
inline void step(quint32& a, quint32 b, quint32 c, quint32 d, quint32 x, quint32 t)
{
    a = b + std::rotl(a + Fn(b, c, d) + x + t, S);
}

// G as two terms that never share a bit: the sum of the first with the input
// and constant does not wait for b, the result of the step before.
template <int S>
inline void stepG(quint32& a, quint32 b, quint32 c, quint32 d, quint32 x, quint32 t)
{
    a = b + std::rotl(a + (c & ~d) + x + t + (b & d), S);
}

} // namespace

TMD5::TMD5()
{
    Init();
}

void TMD5::Init()
{
    FContextState = {0x67452301U, 0xEFCDAB89U, 0x98BADCFEU, 0x10325476U};
    FContextCount = {0, 0};
    FContextBuffer.fill(0);
}

void TMD5::Update(const TByteDynArray& input, quint32 len)
{
    if (len > static_cast<quint64>(input.size())) {
        throw std::out_of_range("MD5 Update: length exceeds the input array");
    }
    feed(reinterpret_cast<const quint8*>(input.constData()), len);
}

void TMD5::Update(const QString& input)
{
    const QByteArray utf8 = input.toUtf8();
    feed(reinterpret_cast<const quint8*>(utf8.constData()), static_cast<std::size_t>(utf8.size()));
}

void TMD5::feed(const quint8* input, std::size_t len)
{
    const std::size_t index = (FContextCount[0] >> 3) & 0x3F;

    // 64-bit bit count, low word first, modulo 2^64.
    const quint64 bits = ((quint64 {FContextCount[1]} << 32) | FContextCount[0]) + (quint64 {len} << 3);
    FContextCount[0] = static_cast<quint32>(bits);
    FContextCount[1] = static_cast<quint32>(bits >> 32);

    const std::size_t partLen = BlockSize - index;
    std::size_t i = 0;
    if (len >= partLen) {
        std::copy_n(input, partLen, FContextBuffer.begin() + static_cast<std::ptrdiff_t>(index));
        Transform(FContextBuffer, 0);
        const std::size_t blocks = (len - partLen) / BlockSize;
        Transform(std::span<const quint8>(input, len), partLen, blocks);
        i = partLen + blocks * BlockSize;
        std::copy_n(input + i, len - i, FContextBuffer.begin());
    } else {
        std::copy_n(input, len, FContextBuffer.begin() + static_cast<std::ptrdiff_t>(index));
    }
}

TByteDynArray TMD5::Final()
{
    std::array<quint8, 8> bits {};
    Encode(bits, FContextCount, bits.size());

    const std::size_t index = (FContextCount[0] >> 3) & 0x3F;
    const std::size_t padLen = index < 56 ? 56 - index : 120 - index;
    feed(Padding.data(), padLen);
    feed(bits.data(), bits.size());

    TByteDynArray digest(16, '\0');
    Encode(std::span(reinterpret_cast<quint8*>(digest.data()), 16), FContextState, 16);
    return digest;
}

QString TMD5::AsString()
{
    return QString::fromLatin1(Final().toHex().toUpper());
}

QString TMD5::AsGUID()
{
    const QString hex = AsString();
    return QLatin1Char('{') + hex.mid(0, 8) + QLatin1Char('-') + hex.mid(8, 4) + QLatin1Char('-') + hex.mid(12, 4)
        + QLatin1Char('-') + hex.mid(16, 4) + QLatin1Char('-') + hex.mid(20, 12) + QLatin1Char('}');
}

void TMD5::Transform(std::span<const quint8> data, std::size_t shift, std::size_t blocks)
{
    quint32 a = FContextState[0];
    quint32 b = FContextState[1];
    quint32 c = FContextState[2];
    quint32 d = FContextState[3];
    for (std::size_t block = 0; block < blocks; ++block, shift += BlockSize) {
        quint32 x[16];
        Decode(x, data, BlockSize, shift);
        const quint32 a0 = a;
        const quint32 b0 = b;
        const quint32 c0 = c;
        const quint32 d0 = d;

        step<roundF, 7>(a, b, c, d, x[0], 0xD76AA478U);
        step<roundF, 12>(d, a, b, c, x[1], 0xE8C7B756U);
        step<roundF, 17>(c, d, a, b, x[2], 0x242070DBU);
        step<roundF, 22>(b, c, d, a, x[3], 0xC1BDCEEEU);
        step<roundF, 7>(a, b, c, d, x[4], 0xF57C0FAFU);
        step<roundF, 12>(d, a, b, c, x[5], 0x4787C62AU);
        step<roundF, 17>(c, d, a, b, x[6], 0xA8304613U);
        step<roundF, 22>(b, c, d, a, x[7], 0xFD469501U);
        step<roundF, 7>(a, b, c, d, x[8], 0x698098D8U);
        step<roundF, 12>(d, a, b, c, x[9], 0x8B44F7AFU);
        step<roundF, 17>(c, d, a, b, x[10], 0xFFFF5BB1U);
        step<roundF, 22>(b, c, d, a, x[11], 0x895CD7BEU);
        step<roundF, 7>(a, b, c, d, x[12], 0x6B901122U);
        step<roundF, 12>(d, a, b, c, x[13], 0xFD987193U);
        step<roundF, 17>(c, d, a, b, x[14], 0xA679438EU);
        step<roundF, 22>(b, c, d, a, x[15], 0x49B40821U);

        stepG<5>(a, b, c, d, x[1], 0xF61E2562U);
        stepG<9>(d, a, b, c, x[6], 0xC040B340U);
        stepG<14>(c, d, a, b, x[11], 0x265E5A51U);
        stepG<20>(b, c, d, a, x[0], 0xE9B6C7AAU);
        stepG<5>(a, b, c, d, x[5], 0xD62F105DU);
        stepG<9>(d, a, b, c, x[10], 0x02441453U);
        stepG<14>(c, d, a, b, x[15], 0xD8A1E681U);
        stepG<20>(b, c, d, a, x[4], 0xE7D3FBC8U);
        stepG<5>(a, b, c, d, x[9], 0x21E1CDE6U);
        stepG<9>(d, a, b, c, x[14], 0xC33707D6U);
        stepG<14>(c, d, a, b, x[3], 0xF4D50D87U);
        stepG<20>(b, c, d, a, x[8], 0x455A14EDU);
        stepG<5>(a, b, c, d, x[13], 0xA9E3E905U);
        stepG<9>(d, a, b, c, x[2], 0xFCEFA3F8U);
        stepG<14>(c, d, a, b, x[7], 0x676F02D9U);
        stepG<20>(b, c, d, a, x[12], 0x8D2A4C8AU);

        step<roundH, 4>(a, b, c, d, x[5], 0xFFFA3942U);
        step<roundH, 11>(d, a, b, c, x[8], 0x8771F681U);
        step<roundH, 16>(c, d, a, b, x[11], 0x6D9D6122U);
        step<roundH, 23>(b, c, d, a, x[14], 0xFDE5380CU);
        step<roundH, 4>(a, b, c, d, x[1], 0xA4BEEA44U);
        step<roundH, 11>(d, a, b, c, x[4], 0x4BDECFA9U);
        step<roundH, 16>(c, d, a, b, x[7], 0xF6BB4B60U);
        step<roundH, 23>(b, c, d, a, x[10], 0xBEBFBC70U);
        step<roundH, 4>(a, b, c, d, x[13], 0x289B7EC6U);
        step<roundH, 11>(d, a, b, c, x[0], 0xEAA127FAU);
        step<roundH, 16>(c, d, a, b, x[3], 0xD4EF3085U);
        step<roundH, 23>(b, c, d, a, x[6], 0x04881D05U);
        step<roundH, 4>(a, b, c, d, x[9], 0xD9D4D039U);
        step<roundH, 11>(d, a, b, c, x[12], 0xE6DB99E5U);
        step<roundH, 16>(c, d, a, b, x[15], 0x1FA27CF8U);
        step<roundH, 23>(b, c, d, a, x[2], 0xC4AC5665U);

        step<roundI, 6>(a, b, c, d, x[0], 0xF4292244U);
        step<roundI, 10>(d, a, b, c, x[7], 0x432AFF97U);
        step<roundI, 15>(c, d, a, b, x[14], 0xAB9423A7U);
        step<roundI, 21>(b, c, d, a, x[5], 0xFC93A039U);
        step<roundI, 6>(a, b, c, d, x[12], 0x655B59C3U);
        step<roundI, 10>(d, a, b, c, x[3], 0x8F0CCC92U);
        step<roundI, 15>(c, d, a, b, x[10], 0xFFEFF47DU);
        step<roundI, 21>(b, c, d, a, x[1], 0x85845DD1U);
        step<roundI, 6>(a, b, c, d, x[8], 0x6FA87E4FU);
        step<roundI, 10>(d, a, b, c, x[15], 0xFE2CE6E0U);
        step<roundI, 15>(c, d, a, b, x[6], 0xA3014314U);
        step<roundI, 21>(b, c, d, a, x[13], 0x4E0811A1U);
        step<roundI, 6>(a, b, c, d, x[4], 0xF7537E82U);
        step<roundI, 10>(d, a, b, c, x[11], 0xBD3AF235U);
        step<roundI, 15>(c, d, a, b, x[2], 0x2AD7D2BBU);
        step<roundI, 21>(b, c, d, a, x[9], 0xEB86D391U);

        a += a0;
        b += b0;
        c += c0;
        d += d0;
    }
    FContextState = {a, b, c, d};
}

void TMD5::Decode(std::span<quint32> dst, std::span<const quint8> src, std::size_t len, std::size_t shift)
{
    const quint8* p = src.data() + shift;
    if constexpr (std::endian::native == std::endian::little) {
        std::memcpy(dst.data(), p, len);
    } else {
        for (std::size_t i = 0, j = 0; j < len; ++i, j += 4) {
            dst[i]
                = quint32 {p[j]} | (quint32 {p[j + 1]} << 8) | (quint32 {p[j + 2]} << 16) | (quint32 {p[j + 3]} << 24);
        }
    }
}

void TMD5::Encode(std::span<quint8> dst, std::span<const quint32> src, std::size_t len)
{
    for (std::size_t i = 0, j = 0; j < len; ++i, j += 4) {
        dst[j] = static_cast<quint8>(src[i]);
        dst[j + 1] = static_cast<quint8>(src[i] >> 8);
        dst[j + 2] = static_cast<quint8>(src[i] >> 16);
        dst[j + 3] = static_cast<quint8>(src[i] >> 24);
    }
}

std::shared_ptr<IMD5> CreateMD5()
{
    return std::make_shared<TMD5>();
}

QString GetTextDigest(const QString& text)
{
    const std::shared_ptr<IMD5> md5 = CreateMD5();
    md5->Update(text);
    return md5->AsString().toLower();
}

} // namespace vz
