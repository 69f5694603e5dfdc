// What the browser says of the archive shown: the counts in the status line and the findings in
// the banner above the table. The sentences are made apart from the widgets, for their tests.
#pragma once

#include <QCoreApplication>
#include <QString>
#include <QStringList>
#include <vector>

class QLabel;

namespace browser {

class Document;
class MemberFilter;
class Session;

class StatusLine {
    Q_DECLARE_TR_FUNCTIONS(StatusLine)

public:
    StatusLine(const Document& document, const MemberFilter& filter, QLabel& counts,
               QLabel& banner);

    // The rows the filter shows and the `selected` rows of the session, with their sizes.
    void showCounts(const std::vector<std::size_t>& selected) const;
    // The findings banner, hidden when there is nothing to say.
    void showFindings() const;

    static QString counts(const Document& document, const MemberFilter& filter,
                          const std::vector<std::size_t>& selected);
    static QStringList findings(const Session& session);

private:
    const Document& document_;
    const MemberFilter& filter_;
    QLabel& counts_;
    QLabel& banner_;
};

}  // namespace browser
