#pragma once

#include <QByteArray>
#include <QString>

#include <array>
#include <cstddef>
#include <memory>
#include <span>

namespace vz {

using TByteDynArray = QByteArray;
template <std::size_t N>
using ArrayOfLWord = std::array<quint32, N>;

// MD5 message digest (RFC 1321). One digest: CreateMD5 (or Init), any number of
// Update calls, then one of Final, AsString or AsGUID.
class IMD5 {
public:
    virtual ~IMD5() = default;

    virtual void Init() = 0;
    // Feeds the first len bytes of input; len larger than the array throws std::out_of_range.
    virtual void Update(const TByteDynArray& input, quint32 len) = 0;
    // Feeds the UTF-8 bytes of the text (no byte-order mark, no terminating zero).
    virtual void Update(const QString& input) = 0;
    // Pads and completes the running state without resetting it, so a second
    // completion without Init continues from the padded state.
    virtual TByteDynArray Final() = 0;
    // Final as 32 upper-case hex digits.
    virtual QString AsString() = 0;
    // Final as "{01234567-89AB-CDEF-0123-456789ABCDEF}", bytes kept in digest order.
    virtual QString AsGUID() = 0;

protected:
    IMD5() = default;
    IMD5(const IMD5&) = default;
    IMD5& operator=(const IMD5&) = default;
};

class TMD5 final : public IMD5 {
public:
    TMD5();

    void Init() override;
    void Update(const TByteDynArray& input, quint32 len) override;
    void Update(const QString& input) override;
    TByteDynArray Final() override;
    QString AsString() override;
    QString AsGUID() override;

private:
    static constexpr std::size_t BlockSize = 64;

    void feed(const quint8* input, std::size_t len);
    // Runs the four rounds over `blocks` 64-byte blocks from offset shift of data,
    // the state kept in registers from one block to the next.
    void Transform(std::span<const quint8> data, std::size_t shift, std::size_t blocks = 1);
    static void Decode(std::span<quint32> dst, std::span<const quint8> src, std::size_t len, std::size_t shift);
    static void Encode(std::span<quint8> dst, std::span<const quint32> src, std::size_t len);

    ArrayOfLWord<4> FContextState {};
    ArrayOfLWord<2> FContextCount {}; // bits so far, low word first
    std::array<quint8, BlockSize> FContextBuffer {};
};

std::shared_ptr<IMD5> CreateMD5();

// Lower-case hex MD5 of the text's UTF-8 bytes (the "mid" of remote log reports).
QString GetTextDigest(const QString& text);

} // namespace vz
