#pragma once

// The outcome of one project-file operation: empty when everything was written or read as it should,
// else one line per problem (a file not written, a damaged file, a picture not copied). Each problem is
// logged under scrivan.io when it is added, so a caller that shows nothing still leaves a trace.

#include <QString>
#include <QStringList>

class ProjectStatus {
public:
    bool ok() const { return m_problems.isEmpty(); }
    const QStringList& problems() const { return m_problems; }

    // Logs the problem as a warning and keeps it.
    void addProblem(const QString& problem);
    // Takes over another operation's problems (already logged).
    void merge(const ProjectStatus& other);

private:
    QStringList m_problems;
};
