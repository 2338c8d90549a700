/*
 * Makes and checks password verifiers with libsodium's crypto_pwhash_str. The login variants fold
 * a-z to A-Z before hashing or comparing, so letter case is ignored. Stored values that are not
 * verifiers are compared as plain text. The exact variants keep case and accept only verifiers.
 */
#include "PasswordHash.h"

#include "core/Error.h"

#include <sodium.h>

namespace {

QString foldLatin(const QString &s)
{
    QString folded = s;
    // Only the ASCII letters a-z change. For example, "abÄ" becomes "ABÄ".
    for (QChar &c : folded)
        if (c >= u'a' && c <= u'z')
            c = QChar(c.unicode() - 'a' + 'A');
    return folded;
}

void ensureSodium()
{
    // sodium_init runs once per process. If it fails, ready stays false, and every later call
    // throws too.
    static const bool ready = sodium_init() >= 0;
    if (!ready)
        throw Error(QStringLiteral("无法初始化密码库。"));
}

QString verifierOf(const QString &password)
{
    ensureSodium();
    const QByteArray bytes = password.toUtf8();
    char out[crypto_pwhash_STRBYTES];
    if (crypto_pwhash_str(out, bytes.constData(), static_cast<unsigned long long>(bytes.size()),
                          crypto_pwhash_OPSLIMIT_INTERACTIVE, crypto_pwhash_MEMLIMIT_INTERACTIVE)
        != 0)
        throw Error(QStringLiteral("内存不足，无法生成密码。"));
    // The output is a NUL-terminated ASCII string, and fromLatin1 stops at the NUL.
    return QString::fromLatin1(out);
}

bool verifies(const QString &typed, const QString &verifier)
{
    ensureSodium();
    const QByteArray bytes = typed.toUtf8();
    const QByteArray latin = verifier.toLatin1();
    // crypto_pwhash_str_verify returns 0 only on a match. A malformed verifier also fails.
    return crypto_pwhash_str_verify(latin.constData(), bytes.constData(),
                                    static_cast<unsigned long long>(bytes.size()))
           == 0;
}

} // namespace

bool isPasswordVerifier(const QString &stored)
{
    return stored.startsWith(QLatin1String("$argon2id$")) || stored.startsWith(QLatin1String("$argon2i$"));
}

QString makePasswordVerifier(const QString &password)
{
    return verifierOf(foldLatin(password));
}

bool passwordMatches(const QString &typed, const QString &stored)
{
    // An empty stored value accepts only an empty typed password.
    if (stored.isEmpty())
        return typed.isEmpty();
    if (isPasswordVerifier(stored))
        return verifies(foldLatin(typed), stored);
    // A plain stored value is compared with both sides folded, so "abc" matches a stored "ABC".
    return foldLatin(typed) == foldLatin(stored);
}

QString makeExactPasswordVerifier(const QString &password)
{
    return verifierOf(password);
}

bool exactPasswordMatches(const QString &typed, const QString &verifier)
{
    // A value that is not a verifier, including an empty one, never matches.
    return isPasswordVerifier(verifier) && verifies(typed, verifier);
}
