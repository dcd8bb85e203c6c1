#include "shell/window/ListSaver.h"

#include "storage/FileReplacement.h"
#include "storage/RescueCopy.h"
#include "storage/WorkingDirectory.h"

#include <cstdio>
#include <ctime>
#include <unistd.h>
#include <utility>

namespace anchortrawler::shell {

ListSaver::ListSaver(ContentSource content)
    : ListSaver(
          std::move(content), [] { return storage::rescueFoldersForUser(); },
          [](const std::string &line) { std::fprintf(stderr, "%s\n", line.c_str()); }) {}

ListSaver::ListSaver(ContentSource content, RescueFolders rescueFolders, ReportSink report)
    : m_content(std::move(content))
    , m_rescueFolders(std::move(rescueFolders))
    , m_report(std::move(report)) {}

void ListSaver::save() const {
    // A working directory deleted while the program ran leaves the process in a dead folder; once a
    // folder of that path exists again, the list is saved there.
    storage::returnToRememberedWorkingDirectory();
    storage::replaceFileWhole("links.txt", m_content());
}

bool ListSaver::rescue(const std::string &saveError) const {
    const storage::RescueOutcome outcome =
        storage::writeRescueCopy(m_rescueFolders(), m_content(), std::time(nullptr), ::getpid());
    m_report(storage::rescueReport(saveError, outcome));
    return outcome.written;
}

} // namespace anchortrawler::shell
