#pragma once

#include <QJsonArray>
#include <QObject>
#include <QString>
#include <QStringList>
#include <functional>
#include <vector>

namespace anchortrawler::companion::chromium {

class DevToolsClient;
struct DevToolsReply;

// One atomic read of a document: `expression` runs once in the given context (the bridge's
// isolated world) and its text is kept there as one value; the text then comes over in slices, so
// no message grows with the page, and none of the page's scripts can change it between two slices.
// Besides the text, the read gives the document's address and its navigation's HTTP status.
class SnapshotRead : public QObject {
    Q_OBJECT

public:
    struct Result {
        QString error;        // why the read gave nothing; empty when it gave the snapshot
        bool hasText = false; // the expression gave a text (and not null)
        QString text;
        QString documentUrl;
        int httpStatus = 0; // 0 when the document came from no HTTP response
    };
    using Done = std::function<void(const Result &)>;

    // UTF-16 code units per slice: a slice's message stays a few megabytes at most.
    static constexpr int kSliceLength = 1 << 20;

    SnapshotRead(DevToolsClient &client, QString session, int contextId, QObject *parent = nullptr);

    void start(const QString &expression, Done done);
    // The same, with `arguments` (object ids of the context) as the arguments of the function the
    // expression is written in.
    void start(const QString &expression, const QStringList &arguments, Done done);

private:
    void evaluate(const QString &expression, std::function<void(const DevToolsReply &)> then);
    void takeHead(const QJsonArray &head);
    void joinSlices();
    void finish(Result result);

    DevToolsClient &m_client;
    QString m_session;
    int m_contextId;
    QString m_name; // the snapshot's name in the isolated world while its slices are read
    Done m_done;
    Result m_result;
    std::vector<QString> m_slices;
    qint64 m_length = 0;
    int m_slicesLeft = 0;
    bool m_kept = false;
    bool m_finished = false;
};

} // namespace anchortrawler::companion::chromium
