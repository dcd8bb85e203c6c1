/*
 * Turns JSON objects into the CBOR messages of the DevTools protocol and back, and tells from a
 * message's first bytes how long it is. Writing goes through appendValue() and appendObject(),
 * which call each other for nested values. Reading is done by a Reader that walks the bytes once,
 * recursing for arrays, maps and tags. Its first failure sticks: the position jumps to the end and
 * further reads fail, so the outcome is judged by ok(). cborMessageLength() needs only the
 * envelope's head, so a message can be cut out of a stream before decodeCborMessage() gets it.
 */
#include "companion/chromium/DevToolsCbor.h"

#include <QJsonArray>
#include <QJsonValue>
#include <QtEndian>
#include <cmath>
#include <cstring>
#include <limits>

namespace anchortrawler::companion::chromium {

namespace {

// Tag 24 with its number in a byte of its own: 0xd8 is major type 6 with 24 in the low bits, and
// 0x18 is 24.
constexpr unsigned char kEnvelopeTag[] = {0xd8, 0x18};
constexpr unsigned char kByteString32 = 0x5a;
// Two bytes of tag, one for the byte string's type and four of length.
constexpr qsizetype kEnvelopeHead = 7;
constexpr unsigned char kIndefiniteMap = 0xbf;
constexpr unsigned char kIndefiniteArray = 0x9f;
constexpr unsigned char kBreak = 0xff;
// Bounds the reader's recursion. An envelope and the map in it take a level each, so 500 enveloped
// objects may lie inside one another.
constexpr int kDeepest = 1000;

// The top three bits of an item's first byte; the values are CBOR's own and cannot be renumbered.
enum Major : unsigned char {
    Unsigned = 0,
    Negative = 1,
    Bytes = 2,
    Text = 3,
    Array = 4,
    Map = 5,
    Tag = 6,
    Simple = 7
};

// Writes the type with its number in the shortest form. Below 24 the number sits in the first byte
// itself; otherwise 24 to 27 there announce 1, 2, 4 or 8 big-endian bytes. Unsigned 10 is 0a, 200
// is 18 c8 and 500 is 19 01 f4.
void appendHead(QByteArray &out, Major major, quint64 value) {
    const auto type = static_cast<char>(major << 5);
    if (value < 24) {
        out.append(static_cast<char>(type | static_cast<char>(value)));
    } else if (value <= 0xff) {
        out.append(static_cast<char>(type | 24));
        out.append(static_cast<char>(value));
    } else if (value <= 0xffff) {
        out.append(static_cast<char>(type | 25));
        const quint16 big = qToBigEndian(static_cast<quint16>(value));
        out.append(reinterpret_cast<const char *>(&big), sizeof big);
    } else if (value <= 0xffffffffU) {
        out.append(static_cast<char>(type | 26));
        const quint32 big = qToBigEndian(static_cast<quint32>(value));
        out.append(reinterpret_cast<const char *>(&big), sizeof big);
    } else {
        out.append(static_cast<char>(type | 27));
        const quint64 big = qToBigEndian(value);
        out.append(reinterpret_cast<const char *>(&big), sizeof big);
    }
}

void appendValue(QByteArray &out, const QJsonValue &value);

void appendText(QByteArray &out, const QString &text) {
    const QByteArray utf8 = text.toUtf8();
    appendHead(out, Text, static_cast<quint64>(utf8.size()));
    out.append(utf8);
}

// The length is known only once the members are written, so four zero bytes hold its place. An
// object with "id" set to 1 gives bf 62 69 64 01 ff after the head: 6 is filled in, and the whole
// takes 13 bytes.
void appendObject(QByteArray &out, const QJsonObject &object) {
    out.append(reinterpret_cast<const char *>(kEnvelopeTag), sizeof kEnvelopeTag);
    out.append(static_cast<char>(kByteString32));
    // An offset rather than a pointer, since the appends below may move the buffer.
    const qsizetype lengthAt = out.size();
    out.append(4, '\0');
    out.append(static_cast<char>(kIndefiniteMap));
    for (auto it = object.begin(); it != object.end(); ++it) {
        appendText(out, it.key());
        appendValue(out, it.value());
    }
    out.append(static_cast<char>(kBreak));
    const quint32 length = qToBigEndian(static_cast<quint32>(out.size() - lengthAt - 4));
    std::memcpy(out.data() + lengthAt, &length, sizeof length);
}

void appendValue(QByteArray &out, const QJsonValue &value) {
    switch (value.type()) {
    case QJsonValue::Null:
    case QJsonValue::Undefined:
        out.append(static_cast<char>(0xf6));
        return;
    case QJsonValue::Bool:
        out.append(static_cast<char>(value.toBool() ? 0xf5 : 0xf4));
        return;
    case QJsonValue::Double: {
        // The engine takes integers as 32-bit ones; anything else goes as a double.
        const double number = value.toDouble();
        // CBOR stores a negative n as -1 - n, so 5 becomes 05 and -5 becomes 24. 3000000000 is
        // whole but over the 32-bit range, and goes as a double.
        if (std::isfinite(number) && std::trunc(number) == number &&
            number >= std::numeric_limits<qint32>::min() && number <= std::numeric_limits<qint32>::max()) {
            const auto integer = static_cast<qint64>(number);
            if (integer >= 0)
                appendHead(out, Unsigned, static_cast<quint64>(integer));
            else
                appendHead(out, Negative, static_cast<quint64>(-1 - integer));
            return;
        }
        out.append(static_cast<char>(0xfb));
        quint64 bits = 0;
        std::memcpy(&bits, &number, sizeof bits);
        bits = qToBigEndian(bits);
        out.append(reinterpret_cast<const char *>(&bits), sizeof bits);
        return;
    }
    case QJsonValue::String:
        appendText(out, value.toString());
        return;
    case QJsonValue::Array:
        out.append(static_cast<char>(kIndefiniteArray));
        for (const QJsonValue &item : value.toArray())
            appendValue(out, item);
        out.append(static_cast<char>(kBreak));
        return;
    case QJsonValue::Object:
        appendObject(out, value.toObject());
        return;
    }
}

// Reads bytes it does not own, which have to stay in place while it is used.
class Reader {
public:
    Reader(const unsigned char *at, const unsigned char *end)
        : m_at(at)
        , m_end(end) {}

    bool atEnd() const { return m_at == m_end; }
    bool ok() const { return m_ok; }

    // Reads the item at the current position and leaves the position just after it. A null result
    // may be a true null or a failure; only ok() tells them apart.
    QJsonValue value(int depth) {
        if (depth > kDeepest || !need(1))
            return fail();
        const unsigned char initial = *m_at++;
        const auto major = static_cast<Major>(initial >> 5);
        const unsigned char extra = initial & 0x1f;
        // For this type the low bits choose the value or its float width, not a length, so it is
        // handled before arguments are read. A break byte that closes nothing also lands here, and
        // fails.
        if (major == Simple)
            return simple(extra);
        if (extra == 31) {
            if (major == Array)
                return array(depth, -1);
            if (major == Map)
                return map(depth, -1);
            return fail(); // no strings of indefinite length in this protocol
        }
        const quint64 argument = this->argument(extra);
        if (!m_ok)
            return fail();
        switch (major) {
        case Unsigned:
            // Numbers are handed on as doubles, so integers beyond 2^53 may be rounded.
            return static_cast<double>(argument);
        case Negative:
            return -1.0 - static_cast<double>(argument);
        case Bytes:
            return utf16Text(argument);
        case Text: {
            if (!need(argument))
                return fail();
            const auto *start = reinterpret_cast<const char *>(m_at);
            m_at += argument;
            return QString::fromUtf8(start, static_cast<qsizetype>(argument));
        }
        case Array:
            return array(depth, static_cast<qint64>(argument));
        case Map:
            return map(depth, static_cast<qint64>(argument));
        case Tag:
            return tagged(argument, depth);
        case Simple:
            break;
        }
        return fail();
    }

private:
    QJsonValue fail() {
        m_ok = false;
        m_at = m_end;
        return {};
    }

    // Compares with what is left instead of moving the pointer, so a huge length cannot wrap
    // around.
    bool need(quint64 bytes) const { return m_ok && static_cast<quint64>(m_end - m_at) >= bytes; }

    // The caller must have checked need() for the size of T. The bytes are copied because the
    // position may not be aligned for T.
    template <typename T> T big() {
        T value;
        std::memcpy(&value, m_at, sizeof value);
        m_at += sizeof value;
        return qFromBigEndian(value);
    }

    // The counterpart of appendHead()'s number. 28 to 30 announce no size and fail. The 0 returned
    // on failure is also a valid number, so callers have to look at m_ok, directly or through
    // need().
    quint64 argument(unsigned char extra) {
        if (extra < 24)
            return extra;
        const int size = extra == 24 ? 1 : extra == 25 ? 2 : extra == 26 ? 4 : extra == 27 ? 8 : 0;
        if (size == 0 || !need(static_cast<quint64>(size))) {
            fail();
            return 0;
        }
        if (size == 1)
            return *m_at++;
        if (size == 2)
            return big<quint16>();
        if (size == 4)
            return big<quint32>();
        return big<quint64>();
    }

    // Undefined (23) becomes null, as JSON has no such value. Half-precision floats (25) and the
    // remaining simple values fail.
    QJsonValue simple(unsigned char extra) {
        switch (extra) {
        case 20:
            return false;
        case 21:
            return true;
        case 22:
        case 23:
            return QJsonValue(QJsonValue::Null);
        case 26: {
            if (!need(4))
                return fail();
            const quint32 bits = big<quint32>();
            float number;
            std::memcpy(&number, &bits, sizeof number);
            return static_cast<double>(number);
        }
        case 27: {
            if (!need(8))
                return fail();
            const quint64 bits = big<quint64>();
            double number;
            std::memcpy(&number, &bits, sizeof number);
            return number;
        }
        default:
            return fail();
        }
    }

    // A byte string with no tag before it is a text in UTF-16, little-endian.
    QJsonValue utf16Text(quint64 bytes) {
        // Each unit takes two bytes: 61 00 62 00 is "ab", and an odd count fails.
        if (bytes % 2 != 0 || !need(bytes))
            return fail();
        QString text(static_cast<qsizetype>(bytes / 2), Qt::Uninitialized);
        std::memcpy(text.data(), m_at, bytes);
        m_at += bytes;
        if constexpr (Q_BYTE_ORDER == Q_BIG_ENDIAN) {
            for (QChar &unit : text)
                unit = QChar(qFromLittleEndian(unit.unicode()));
        }
        return text;
    }

    QByteArray byteString() {
        if (!need(1) || (*m_at >> 5) != Bytes) {
            fail();
            return {};
        }
        const quint64 bytes = argument(*m_at++ & 0x1f);
        if (!need(bytes)) {
            fail();
            return {};
        }
        QByteArray data(reinterpret_cast<const char *>(m_at), static_cast<qsizetype>(bytes));
        m_at += bytes;
        return data;
    }

    QJsonValue tagged(quint64 tag, int depth) {
        if (tag == 24) {
            // An envelope: the byte string holds exactly one value.
            if (!need(1) || (*m_at >> 5) != Bytes)
                return fail();
            const quint64 bytes = argument(*m_at++ & 0x1f);
            if (!need(bytes))
                return fail();
            // A reader of its own keeps the content within the envelope's length, and atEnd()
            // demands that it fill it: 6 announced bytes around a value of 5 fail.
            Reader inner(m_at, m_at + bytes);
            const QJsonValue value = inner.value(depth + 1);
            if (!inner.ok() || !inner.atEnd())
                return fail();
            m_at += bytes;
            return value;
        }
        // Raw bytes have no JSON form, so they become base64 text: the three bytes of "Man" give
        // "TWFu".
        if (tag == 22) {
            const QByteArray data = byteString();
            return m_ok ? QJsonValue(QString::fromLatin1(data.toBase64())) : fail();
        }
        // Other tags are dropped, and the value under them is read as if it stood bare.
        return value(depth + 1);
    }

    // A count of -1 means that the items run until a break byte. Nothing is reserved ahead for a
    // given count, so one larger than the data fails at the first missing item.
    QJsonValue array(int depth, qint64 count) {
        QJsonArray items;
        for (qint64 i = 0; count < 0 || i < count; ++i) {
            if (count < 0 && need(1) && *m_at == kBreak) {
                ++m_at;
                break;
            }
            items.append(value(depth + 1));
            if (!m_ok)
                return fail();
        }
        return items;
    }

    QJsonValue map(int depth, qint64 count) {
        QJsonObject object;
        for (qint64 i = 0; count < 0 || i < count; ++i) {
            if (count < 0 && need(1) && *m_at == kBreak) {
                ++m_at;
                break;
            }
            const QJsonValue key = value(depth + 1);
            // Keys may come as UTF-8 or as UTF-16 text, since both are read as strings. When a key
            // comes twice, the later value replaces the earlier.
            if (!m_ok || !key.isString())
                return fail();
            const QJsonValue item = value(depth + 1);
            if (!m_ok)
                return fail();
            object.insert(key.toString(), item);
        }
        return object;
    }

    const unsigned char *m_at;
    const unsigned char *m_end;
    bool m_ok = true;
};

} // namespace

QByteArray encodeCborMessage(const QJsonObject &message) {
    QByteArray out;
    appendObject(out, message);
    return out;
}

// Takes exactly one message: empty input, bytes left over or a top value that is no object give
// nullopt.
std::optional<QJsonObject> decodeCborMessage(const QByteArray &bytes) {
    const auto *start = reinterpret_cast<const unsigned char *>(bytes.constData());
    Reader reader(start, start + bytes.size());
    const QJsonValue value = reader.value(0);
    if (!reader.ok() || !reader.atEnd() || !value.isObject())
        return std::nullopt;
    return value.toObject();
}

// Gives the length with the head, which may be more than `available`; 0 when more bytes are needed
// to tell, and -1 when the start is no such envelope. The first three bytes are checked as far as
// they have come, so a wrong first byte shows at once. A length field of 6 gives 13.
qint64 cborMessageLength(const char *bytes, qsizetype available) {
    const auto *head = reinterpret_cast<const unsigned char *>(bytes);
    for (qsizetype i = 0; i < std::min<qsizetype>(available, 3); ++i) {
        const unsigned char expected = i < 2 ? kEnvelopeTag[i] : kByteString32;
        if (head[i] != expected)
            return -1;
    }
    if (available < kEnvelopeHead)
        return 0;
    quint32 length;
    std::memcpy(&length, head + 3, sizeof length);
    // Added in 64 bits, since a length near the 32-bit limit plus the head would wrap.
    return kEnvelopeHead + static_cast<qint64>(qFromBigEndian(length));
}

} // namespace anchortrawler::companion::chromium
