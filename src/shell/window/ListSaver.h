#pragma once

#include "storage/FileWriting.h"

#include <functional>
#include <string>
#include <vector>

namespace anchortrawler::shell {

// Where the window keeps its link list: links.txt in the working directory at every close and, when
// that fails at an end the desktop asked for, a rescue copy in the user's own folders, named in one
// line of report. Both get the same bytes.
class ListSaver {
public:
    // What links.txt and a rescue copy hold, asked for at each save.
    using ContentSource = std::function<storage::FileContent()>;
    // The folders a rescue copy may go to, in the order they are tried.
    using RescueFolders = std::function<std::vector<std::string>()>;
    // Takes the one line that says where a rescued list went, or that it is lost.
    using ReportSink = std::function<void(const std::string &line)>;

    // Rescue copies go to the user's folders, the report to stderr.
    explicit ListSaver(ContentSource content);
    ListSaver(ContentSource content, RescueFolders rescueFolders, ReportSink report);

    // Writes links.txt in the working directory, replacing any earlier file. Throws the error the
    // window shows when it cannot.
    void save() const;

    // After links.txt failed with `saveError`: writes a rescue copy and reports where it went, or
    // that the list is lost. Returns whether a copy was written.
    bool rescue(const std::string &saveError) const;

private:
    ContentSource m_content;
    RescueFolders m_rescueFolders;
    ReportSink m_report;
};

} // namespace anchortrawler::shell
