/*
 * Draws every byte separately from the operating system's generator and writes the result as text:
 * n bytes give 2n hex digits, and a token has 43 characters.
 */
#include "SecretRandom.h"

#include <QRandomGenerator>

namespace kestro {

QByteArray SecretRandom::bytes(int n)
{
    QByteArray out(n, '\0');
    for (char &c : out)
        c = char(QRandomGenerator::system()->bounded(256));
    return out;
}

QString SecretRandom::token()
{
    return QString::fromLatin1(bytes(32).toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals));
}

QString SecretRandom::hex(int n)
{
    return QString::fromLatin1(bytes(n).toHex());
}

} // namespace kestro
