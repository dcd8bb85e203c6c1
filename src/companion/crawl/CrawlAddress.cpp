#include "companion/crawl/CrawlAddress.h"

#include <QSet>
#include <QStringList>

namespace anchortrawler::companion::crawl {

namespace {

// RFC 3986, 5.2.4, on a path that is already percent-encoded. QUrl::NormalizePathSegments of Qt
// 6.4 leaves "/a/./b/../c" as "/a//c", which would give one page two keys.
QString withoutDotSegments(const QString &path) {
    QStringList output;
    const QStringList segments = path.split(QLatin1Char('/'));
    // The path starts with "/", so the first segment is empty.
    for (qsizetype i = 1; i < segments.size(); ++i) {
        const QString &segment = segments[i];
        const bool last = i == segments.size() - 1;
        if (segment == QLatin1String(".")) {
            if (last)
                output << QString();
            continue;
        }
        if (segment == QLatin1String("..")) {
            if (!output.isEmpty())
                output.removeLast();
            if (last)
                output << QString();
            continue;
        }
        output << segment;
    }
    return QLatin1Char('/') + output.join(QLatin1Char('/'));
}

} // namespace

QUrl crawlAddress(const QUrl &address) {
    if (!address.isValid())
        return {};
    const QString scheme = address.scheme().toLower();
    if (scheme != QLatin1String("http") && scheme != QLatin1String("https"))
        return {};
    QUrl result = address.adjusted(QUrl::RemoveFragment);
    result.setScheme(scheme);
    // QUrl keeps a host in lower case and an international one in its ASCII form already.
    if (result.host().isEmpty())
        return {};
    const int defaultPort = scheme == QLatin1String("http") ? 80 : 443;
    if (result.port() == defaultPort)
        result.setPort(-1);
    const QString path = result.path(QUrl::FullyEncoded);
    result.setPath(path.isEmpty() ? QStringLiteral("/") : withoutDotSegments(path), QUrl::StrictMode);
    // Read back through its fully encoded text, the escapes come out in one form.
    result = QUrl(result.toString(QUrl::FullyEncoded), QUrl::StrictMode);
    return result.isValid() ? result : QUrl();
}

QString crawlKey(const QUrl &address) {
    return address.toString(QUrl::FullyEncoded);
}

QString hostOf(const QUrl &address) {
    return address.host(QUrl::FullyEncoded);
}

bool namesNonPageFile(const QUrl &address) {
    static const QSet<QString> kSuffixes = {
        QStringLiteral("7z"),   QStringLiteral("apk"),   QStringLiteral("avi"),  QStringLiteral("bin"),
        QStringLiteral("bmp"),  QStringLiteral("bz2"),   QStringLiteral("css"),  QStringLiteral("csv"),
        QStringLiteral("deb"),  QStringLiteral("dmg"),   QStringLiteral("doc"),  QStringLiteral("docx"),
        QStringLiteral("epub"), QStringLiteral("exe"),   QStringLiteral("flac"), QStringLiteral("gif"),
        QStringLiteral("gz"),   QStringLiteral("ico"),   QStringLiteral("iso"),  QStringLiteral("jar"),
        QStringLiteral("jpeg"), QStringLiteral("jpg"),   QStringLiteral("js"),   QStringLiteral("json"),
        QStringLiteral("m4a"),  QStringLiteral("mkv"),   QStringLiteral("mov"),  QStringLiteral("mp3"),
        QStringLiteral("mp4"),  QStringLiteral("msi"),   QStringLiteral("odp"),  QStringLiteral("ods"),
        QStringLiteral("odt"),  QStringLiteral("oga"),   QStringLiteral("ogg"),  QStringLiteral("ogv"),
        QStringLiteral("otf"),  QStringLiteral("pdf"),   QStringLiteral("png"),  QStringLiteral("ppt"),
        QStringLiteral("pptx"), QStringLiteral("rar"),   QStringLiteral("rpm"),  QStringLiteral("svg"),
        QStringLiteral("tar"),  QStringLiteral("tgz"),   QStringLiteral("tif"),  QStringLiteral("tiff"),
        QStringLiteral("ttf"),  QStringLiteral("wav"),   QStringLiteral("webm"), QStringLiteral("webp"),
        QStringLiteral("woff"), QStringLiteral("woff2"), QStringLiteral("xls"),  QStringLiteral("xlsx"),
        QStringLiteral("xz"),   QStringLiteral("zip"),   QStringLiteral("zst")};
    const QString path = address.path();
    const qsizetype slash = path.lastIndexOf(QLatin1Char('/'));
    const qsizetype dot = path.lastIndexOf(QLatin1Char('.'));
    if (dot <= slash)
        return false;
    return kSuffixes.contains(path.mid(dot + 1).toLower());
}

} // namespace anchortrawler::companion::crawl
