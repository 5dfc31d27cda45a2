/*
 * Keeps problems in arrival order; merging appends without logging, so none is logged twice.
 */
#include "whiteboard/project/projectstatus.h"

#include "whiteboard/project/projectlog.h"

void ProjectStatus::addProblem(const QString& problem) {
    qCWarning(lcProjectIo).noquote() << problem;
    m_problems.append(problem);
}

void ProjectStatus::merge(const ProjectStatus& other) {
    m_problems.append(other.m_problems);
}
