// libFuzzer target for the project readers: whatever a project file holds, opening it must neither crash,
// nor touch memory it does not own, nor take memory or disk out of proportion to what it brings back.
//
// Input: byte 0 picks what the rest is. Even: the rest is a whole project archive, unpacked into a fresh
// folder and read as the open does. Odd: the rest is a work folder: pieces separated by the byte 0xff,
// the first becoming Notes.xml, then FreePts.xml, ED_0.xml, EM_0.xml, ED_1.xml, EM_1.xml and
// StrData.dat, read by the readers in the open's order.

#include <cstddef>
#include <cstdint>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QLoggingCategory>
#include <QString>
#include <QTemporaryDir>

#include "whiteboard/project/projectarchive.h"
#include "whiteboard/project/projectfile.h"

// Qt is not built with the address sanitizer: its container writes carry no annotations.
extern "C" const char* __asan_default_options() {
    return "detect_container_overflow=0";
}

namespace {

const char* const kFiles[] = {"Notes.xml", "FreePts.xml", "ED_0.xml",   "EM_0.xml",
                              "ED_1.xml",  "EM_1.xml",    "StrData.dat"};

struct Shared {
    Shared() {
        static int argc = 1;
        static char name[] = "fuzz_project_readers";
        static char* argv[] = {name, nullptr};
        app = new QCoreApplication(argc, argv);
        // Every damaged file logs a warning; at this rate they would drown the fuzzer's own output.
        QLoggingCategory::setFilterRules(QStringLiteral("scrivan.*=false"));
    }
    QCoreApplication* app;
    QTemporaryDir root;
};

void writeFile(const QString& path, const char* data, qsizetype size) {
    QFile file(path);
    if (file.open(QIODevice::WriteOnly))
        file.write(data, size);
}

bool sameSamples(const FreePenMap& a, const FreePenMap& b) {
    if (a.keys() != b.keys())
        return false;
    for (auto it = a.cbegin(); it != a.cend(); ++it) {
        const QVector<FreePenPoints>& x = it.value();
        const QVector<FreePenPoints>& y = b.value(it.key());
        if (x.size() != y.size())
            return false;
        for (qsizetype i = 0; i < x.size(); ++i) {
            if (x[i].EventID != y[i].EventID || x[i].MediaPos != y[i].MediaPos || x[i].Press != y[i].Press ||
                x[i].oP != y[i].oP || x[i].mP != y[i].mP || x[i].MouseAction != y[i].MouseAction)
                return false;
        }
    }
    return true;
}

void readWorkFolder(const QString& work, const QString& temp) {
    const ProjectFile file(temp, temp + QStringLiteral("/../clipart"));
    ProjectDocument document;
    file.LoadEDXml(document, work);
    file.LoadEMXml(document, work);
    ProjectDocument xmlOnly = document;
    const ProjectStatus samples = file.LoadFPXml(document, work);
    // The samples read without the XML classes must be exactly what the XML reader makes of the file.
    ProjectFile xmlReader(temp, temp + QStringLiteral("/../clipart"));
    xmlReader.setXmlClassesOnly(true);
    const ProjectStatus xmlSamples = xmlReader.LoadFPXml(xmlOnly, work);
    if (!sameSamples(document.freePens, xmlOnly.freePens) || samples.problems() != xmlSamples.problems())
        __builtin_trap();
    file.LoadNoteXml(document, work);
    file.LoadObjectData(document, work);
    // What the window relies on after an open: paired lists and keys that name loaded objects.
    for (int p = 0; p < kPointerCount; ++p) {
        if (document.masters[p].size() != document.details[p].size())
            __builtin_trap();
    }
    std::array<qsizetype, kPointerCount> lengths{};
    for (int p = 0; p < kPointerCount; ++p)
        lengths[p] = document.masters[p].size();
    for (auto it = document.freePens.cbegin(); it != document.freePens.cend(); ++it) {
        if (!ResolveObjectKey(it.key(), lengths))
            __builtin_trap();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static Shared shared;
    if (size < 1)
        return 0;
    QTemporaryDir run(shared.root.path() + QStringLiteral("/run-XXXXXX"));
    const QString temp = run.filePath(QStringLiteral("temp"));
    const QString work = run.filePath(QStringLiteral("work"));
    QDir().mkpath(temp);
    QDir().mkpath(work);
    const char* bytes = reinterpret_cast<const char*>(data) + 1;
    const qsizetype length = qsizetype(size) - 1;

    if (data[0] % 2 == 0) {
        const QString archive = run.filePath(QStringLiteral("lesson.wbd"));
        writeFile(archive, bytes, length);
        bool opened = false;
        ProjectArchive::unpack(archive, work, &opened);
        if (opened)
            readWorkFolder(work, temp);
        return 0;
    }

    qsizetype start = 0;
    for (const char* name : kFiles) {
        if (start > length)
            break;
        qsizetype end = start;
        while (end < length && uint8_t(bytes[end]) != 0xff)
            ++end;
        writeFile(work + QLatin1Char('/') + QLatin1String(name), bytes + start, end - start);
        start = end + 1;
    }
    readWorkFolder(work, temp);
    return 0;
}
