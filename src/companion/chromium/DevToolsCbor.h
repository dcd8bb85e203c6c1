#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <optional>

namespace anchortrawler::companion::chromium {

// The DevTools protocol's binary form (--remote-debugging-pipe=cbor): CBOR as the engine writes it,
// where every map sits in an envelope (tag 24 over a byte string of 32-bit length) and maps and
// arrays have indefinite length. Written by hand because QCborValue writes definite lengths and no
// envelopes, which the engine refuses; in it, the engine's long texts pass without any escaping.

// One message (an object) in its envelope.
QByteArray encodeCborMessage(const QJsonObject &message);
// The whole of `bytes` as one message; nothing when it is not one. Texts the engine sends as UTF-16
// byte strings come as texts, binary data (tag 22) as base64 as in the protocol's JSON form.
std::optional<QJsonObject> decodeCborMessage(const QByteArray &bytes);
// The length of the message `bytes` starts with, once its envelope's head (7 bytes) is there: 0
// while fewer bytes are there, -1 when they are not a message's start.
qint64 cborMessageLength(const char *bytes, qsizetype available);

} // namespace anchortrawler::companion::chromium
