/*
 * Converts between QString and GBK bytes, and decodes other named character sets, through iconv.
 * Converter holds one iconv descriptor; its run loop writes a replacement for each sequence that
 * does not convert and grows the output as it needs. toGbk and fromGbk keep one converter per
 * thread, while charset::decode opens one per call. Pure-ASCII input never reaches iconv, and when
 * the GBK converter cannot open, ASCII is kept and everything else is replaced.
 */
#include "Gbk.h"

#include <cerrno>
#include <cstring>
#include <iconv.h>

namespace {

bool isAscii(const char *p, qsizetype n)
{
    for (qsizetype i = 0; i < n; ++i)
        if (static_cast<unsigned char>(p[i]) >= 0x80)
            return false;
    return true;
}

bool isAscii(const QString &text)
{
    for (QChar c : text)
        if (c.unicode() >= 0x80)
            return false;
    return true;
}

// One converter per direction and thread, opened on first use and closed
// when the thread ends.
class Converter {
public:
    // iconv_open returns (iconv_t)-1 for an unknown set; valid tests for that, so the destructor
    // closes only a descriptor that opened.
    Converter(const char *to, const char *from) : cd_(iconv_open(to, from)) {}
    ~Converter()
    {
        if (valid())
            iconv_close(cd_);
    }
    Converter(const Converter &) = delete;
    Converter &operator=(const Converter &) = delete;

    bool valid() const { return cd_ != reinterpret_cast<iconv_t>(-1); }

    // Converts in[0..n); at a sequence that does not convert, appends
    // `replacement` and skips `skip(bytes, left)` input bytes.
    template<typename Skip>
    QByteArray run(const char *in, size_t n, const QByteArray &replacement, Skip skip)
    {
        QByteArray out;
        // Twice the input plus 16 bytes to start; on E2BIG, or when a replacement would not fit,
        // the buffer doubles and the written bytes are found again by offset, since resize may
        // move them.
        out.resize(qsizetype(n) * 2 + 16);
        iconv(cd_, nullptr, nullptr, nullptr, nullptr);
        char *src = const_cast<char *>(in);
        size_t srcLeft = n;
        char *dst = out.data();
        size_t dstLeft = size_t(out.size());
        while (srcLeft > 0) {
            // Success means all remaining input converted.
            if (iconv(cd_, &src, &srcLeft, &dst, &dstLeft) != size_t(-1))
                break;
            const int error = errno;
            if (error == E2BIG || dstLeft < size_t(replacement.size())) {
                const qsizetype used = dst - out.data();
                out.resize(out.size() * 2);
                dst = out.data() + used;
                dstLeft = size_t(out.size() - used);
                continue;
            }
            // EILSEQ, or EINVAL for a sequence cut off at the end.
            memcpy(dst, replacement.constData(), size_t(replacement.size()));
            dst += replacement.size();
            dstLeft -= size_t(replacement.size());
            // A sequence cut off at the end drops the rest of the input; otherwise skip decides
            // how many bytes one replacement covers, and the shift state is reset before going on.
            const size_t step = error == EINVAL ? srcLeft : skip(src, srcLeft);
            src += step;
            srcLeft -= step;
            iconv(cd_, nullptr, nullptr, nullptr, nullptr);
        }
        out.truncate(dst - out.data());
        return out;
    }

private:
    iconv_t cd_;
};

// Length of the UTF-8 sequence that starts at p.
size_t utf8SequenceLength(const char *p, size_t left)
{
    const auto lead = static_cast<unsigned char>(*p);
    size_t len = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 1;
    // Clipped to the bytes left, so a cut-off character never skips past the end.
    return len < left ? len : left;
}

// Decodes to UTF-8, one U+FFFD for each byte that does not convert.
QString decodeWith(Converter &decoder, const QByteArray &bytes)
{
    return QString::fromUtf8(decoder.run(bytes.constData(), size_t(bytes.size()), QByteArrayLiteral("\xEF\xBF\xBD"),
                                         [](const char *, size_t) { return size_t(1); }));
}

}

namespace gbk {

QByteArray toGbk(const QString &text)
{
    if (isAscii(text))
        return text.toLatin1();
    const QByteArray utf8 = text.toUtf8();
    // One per thread, so no two threads share a descriptor's state.
    thread_local Converter encoder("GBK", "UTF-8");
    if (!encoder.valid()) {
        // Without the converter every non-ASCII character is unmappable.
        QByteArray out;
        for (QChar c : text)
            if (!c.isLowSurrogate())
                out += c.unicode() < 0x80 ? char(c.unicode()) : '?';
        return out;
    }
    // Skipping a whole UTF-8 sequence gives one '?' per character rather than per byte.
    return encoder.run(utf8.constData(), size_t(utf8.size()), QByteArrayLiteral("?"),
                       utf8SequenceLength);
}

QString fromGbk(const QByteArray &bytes)
{
    if (isAscii(bytes.constData(), bytes.size()))
        return QString::fromLatin1(bytes);
    thread_local Converter decoder("UTF-8", "GBK");
    if (!decoder.valid()) {
        QString out;
        for (char c : bytes)
            out += static_cast<unsigned char>(c) < 0x80 ? QChar(c) : QChar(QChar::ReplacementCharacter);
        return out;
    }
    return decodeWith(decoder, bytes);
}

int byteLength(const QString &text)
{
    // Counted after conversion, so a character GBK cannot hold counts as one byte for its '?'.
    return int(toGbk(text).size());
}

}

namespace charset {

bool decode(const QByteArray &bytes, const char *name, QString *text)
{
    Converter decoder("UTF-8", name);
    if (!decoder.valid())
        return false;
    *text = decodeWith(decoder, bytes);
    return true;
}

}
