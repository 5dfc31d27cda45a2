/*
 * Builds project XML as bytes in memory, moves such bytes to and from disk, and turns a
 * ProjectStatus into something a test can search or print. The row builders each return one
 * indented element ending in a newline, so rows can be joined with + and passed as the body of a
 * root builder, which goes through xmlFile. Values are inserted without XML escaping, so a caller
 * passes text that is already valid inside an attribute.
 */
#pragma once

// Small helpers shared by the project-file tests: files in a temporary folder and the lines of
// hand-made XML files, written as the project writer writes them.

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QString>
#include <QStringList>

#include <gtest/gtest.h>

#include "whiteboard/project/projectstatus.h"

namespace projecttest {

// The root comes from the environment; when the variable is unset the result starts at
// "/whiteboard/project/".
inline QString fixtureFolder(const QString& name) {
    return qEnvironmentVariable("VEXA_TEST_FILES") + QStringLiteral("/whiteboard/project/") + name;
}

inline void writeFile(const QString& path, const QByteArray& bytes) {
    // QFile does not create folders, so the parent path is made first.
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    // ASSERT_* returns only from this helper: the test is marked failed, but the calling code goes
    // on.
    ASSERT_TRUE(file.open(QIODevice::WriteOnly)) << qPrintable(path);
    ASSERT_EQ(file.write(bytes), bytes.size()) << qPrintable(path);
}

inline QByteArray readFile(const QString& path) {
    QFile file(path);
    // A readable marker with the path, so a failed comparison shows which file was missing and
    // differs from an empty file.
    if (!file.open(QIODevice::ReadOnly))
        return "<unreadable " + path.toUtf8() + ">";
    return file.readAll();
}

// The names of the entries of a folder, sorted.
inline QStringList entriesOf(const QString& folder) {
    // Hidden and system entries are included so that leftovers in the folder show up too.
    return QDir(folder).entryList(QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System,
                                  QDir::Name);
}

// The match is a case-sensitive substring of a single problem, not of the joined text.
inline bool hasProblem(const ProjectStatus& status, const QString& part) {
    for (const QString& problem : status.problems()) {
        if (problem.contains(part))
            return true;
    }
    return false;
}

inline QString problemsText(const ProjectStatus& status) {
    return status.problems().isEmpty() ? QStringLiteral("(none)") : status.problems().join(QStringLiteral(" | "));
}

inline QByteArray xmlFile(const QByteArray& rootStart, const QByteArray& rootEnd, const QByteArray& body) {
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n" + rootStart + "\n" + body + rootEnd + "\n";
}

// Markers are numbered by their place in the row, not by parameter order: emInfo(7) gives
// TEventKind="8", StrData="65535", EventID="7", TouchIndex="0".
inline QByteArray emInfo(int id, int kind = 8, int pointer = 0, int strData = 65535) {
    return QStringLiteral(
               "    <EMInfo TEventKind=\"%1\" MediaPos=\"0\" StrData=\"%2\" EventID=\"%3\" Scale=\"1\" VScroll=\"0\" "
               "HScroll=\"0\" NoteName=\"N1\" TouchIndex=\"%4\"/>\n")
        .arg(kind)
        .arg(strData)
        .arg(id)
        .arg(pointer)
        .toUtf8();
}

inline QByteArray edInfo(int id) {
    return QStringLiteral(
               "    <EDInfo EventID=\"%1\" osP.X=\"1\" osP.Y=\"2\" oeP.X=\"3\" oeP.Y=\"4\" msP.X=\"1\" msP.Y=\"2\" "
               "meP.X=\"3\" meP.Y=\"4\" OriginRT.X=\"0\" OriginRT.Y=\"0\" OriginRT.Width=\"0\" OriginRT.Height=\"0\" "
               "BoundRT.X=\"0\" BoundRT.Y=\"0\" BoundRT.Width=\"0\" BoundRT.Height=\"0\" PenColor=\"#ff0000\" "
               "PenWidth=\"2\" Angle=\"0\" Deleted=\"0\" Transparent=\"255\" NoteWidth=\"800\" NoteHeight=\"600\"/>\n")
        .arg(id)
        .toUtf8();
}

// The key is text, so a test can also write one that is not a number.
inline QByteArray fpInfo(const QString& key, int action, int x = 5) {
    return QStringLiteral(
               "    <FreePenInfo TouchIdx=\"%1\" EventID=\"0\" MediaPos=\"0\" MouseAction=\"%2\" Press=\"0\" "
               "oP.X=\"%3\" oP.Y=\"6\" mP.X=\"0\" mP.Y=\"0\"/>\n")
        .arg(key)
        .arg(action)
        .arg(x)
        .toUtf8();
}

inline QByteArray noteInfo(const QString& create) {
    return QStringLiteral("    <NoteInfo Type=\"1\" Name=\"WhiteBoard\" Create=\"%1\" Path=\"/p/WhiteBoard.png\"/>\n")
        .arg(create)
        .toUtf8();
}

inline QByteArray edFile(const QByteArray& body) {
    return xmlFile("<EventDetail>", "</EventDetail>", body);
}
inline QByteArray emFile(const QByteArray& body) {
    return xmlFile("<EventMaster ClassName=\"x.wbd\" makedate=\"2024-01-01\">", "</EventMaster>", body);
}
inline QByteArray fpFile(const QByteArray& body) {
    return xmlFile("<FreePenPoints>", "</FreePenPoints>", body);
}
inline QByteArray notesFile(const QByteArray& body) {
    return xmlFile("<NoteList>", "</NoteList>", body);
}

}  // namespace projecttest
