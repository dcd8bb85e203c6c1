#pragma once

#include "harvesting/LinkList.h"

#include <QPlainTextEdit>
#include <string>
#include <vector>

namespace anchortrawler::shell {

// The read-only list of gathered links. The LinkList it holds is the list itself (its text is what
// gets saved); the view shows its lines and lets the user select and copy them.
class LinkMemo : public QPlainTextEdit {
    Q_OBJECT

public:
    explicit LinkMemo(QWidget *parent = nullptr);

    const harvesting::LinkList &linkList() const { return m_linkList; }

    // Appends the lines to the list and the view in one operation.
    void appendLines(std::vector<std::u16string> lines);

private:
    harvesting::LinkList m_linkList;
};

} // namespace anchortrawler::shell
