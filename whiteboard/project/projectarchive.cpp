/*
 * Writes a work folder into a single zip archive and reads such an archive back into a folder,
 * both flat. Packing builds the archive under a temporary name beside the target and renames it
 * into place once it is flushed, so a failure before the rename leaves an existing project as it
 * was. Unpacking first goes through the archive's directory and picks the usable entries, then
 * copies those out. Problems are gathered in the returned ProjectStatus: packing stops at the
 * first one, while unpacking leaves out or cuts short the entry concerned and goes on, unless the
 * archive as a whole is refused.
 */
#include "whiteboard/project/projectarchive.h"

#include <cstring>
#include <fcntl.h>
#include <memory>
#include <unistd.h>
#include <zip.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QSet>
#include <QStorageInfo>

#include "whiteboard/project/projectfile.h"
#include "whiteboard/project/projectlimits.h"
#include <sys/stat.h>

namespace {

// The format's XML files are large and repetitive: the fastest deflate level already shrinks them
// about tenfold, and the higher ones cost several times the time for a few per cent.
constexpr zip_uint32_t kXmlCompressionLevel = 1;
// Left free on the disk beyond what the unpacked files take.
constexpr qint64 kFreeSpaceMargin = qint64(64) * 1024 * 1024;
// 1 MiB, the most that unpack reads and writes in one step, and so also the spacing of its
// progress calls within a large file.
constexpr qint64 kCopyChunk = 1 << 20;
// Longest file name a Linux file system takes, in bytes.
constexpr int kMaxNameBytes = 255;

// Drops an archive without writing it. Every early return in pack relies on this: zip_close would
// write the half-built archive. Once zip_close has succeeded the handle is gone, so pack must
// release it from the pointer first. In unpack the discard also closes the descriptor that libzip
// took over.
struct ZipCloser {
    void operator()(zip_t* archive) const {
        if (archive)
            zip_discard(archive);
    }
};
using ZipHandle = std::unique_ptr<zip_t, ZipCloser>;

struct ZipFileCloser {
    void operator()(zip_file_t* file) const {
        if (file)
            zip_fclose(file);
    }
};

QString zipError(zip_t* archive) {
    return QString::fromLocal8Bit(zip_strerror(archive));
}

// For failures to open, where there is no archive to ask and only a code. The text belongs to the
// zip_error_t, so it is copied into the QString before zip_error_fini frees it.
QString zipError(int code) {
    zip_error_t error;
    zip_error_init_with_code(&error, code);
    const QString text = QString::fromLocal8Bit(zip_error_strerror(&error));
    zip_error_fini(&error);
    return text;
}

// Called by libzip while zip_close writes. The state is the address of the Progress that pack was
// given, which outlives the call because zip_close runs inside pack.
void reportProgress(zip_t*, double fraction, void* state) {
    const auto* progress = static_cast<const ProjectArchive::Progress*>(state);
    (*progress)(fraction);
}

// Flushes a file's or a folder's data to the disk.
bool syncPath(const QString& path, int flags) {
    const int fd = ::open(QFile::encodeName(path).constData(), flags | O_CLOEXEC);
    if (fd < 0)
        return false;
    const bool ok = ::fsync(fd) == 0;
    ::close(fd);
    return ok;
}

// The part of an entry name a flat unpack uses, or empty when it names no usable file.
QString flatName(const QString& entryName) {
    // Only the part after the last slash counts, so "a/b/c.png" and "../c.png" both give "c.png"
    // and no entry can name a place outside the target folder.
    const QString name = entryName.section(QLatin1Char('/'), -1);
    // The length is measured in UTF-8 bytes, as the file system does: 100 characters of three
    // bytes each make 300 bytes and are refused, although the text has only 100 characters.
    if (name.isEmpty() || name == QLatin1String(".") || name == QLatin1String("..") ||
        name.toUtf8().size() > kMaxNameBytes)
        return {};
    for (const QChar c : name) {
        if (c.unicode() < 0x20 || c == QLatin1Char('\\'))
            return {};
    }
    return name;
}

// An entry that passed the checks of unpack's first pass: its index in the archive, the name it is
// unpacked under and its declared unpacked size, which also caps what is written.
struct Entry {
    zip_uint64_t index = 0;
    QString name;  // flat
    qint64 size = 0;
};

}  // namespace

// Packs the plain files lying directly in workFolder as "folderName/file"; subfolders and symbolic
// links are not taken. libzip reads the files only in zip_close, so they must stay in place and
// unchanged until then.
ProjectStatus ProjectArchive::pack(const QString& workFolder, const QString& folderName, const QString& archivePath,
                                   const Progress& progress) {
    ProjectStatus status;
    const QFileInfo target(archivePath);
    const QString folder = target.absolutePath();
    // Hidden and unique beside the target, so the final rename stays on one file system.
    const QString temporary = QStringLiteral("%1/.%2.%3.part")
                                  .arg(folder, target.fileName())
                                  .arg(QRandomGenerator::system()->generate64(), 16, 16, QLatin1Char('0'));
    {
        // NewOnly claims the name and fails if it exists. It also reports an unwritable folder
        // here, before any work is done; ZIP_TRUNCATE below then starts afresh over the empty
        // file.
        QFile placeholder(temporary);
        if (!placeholder.open(QIODevice::WriteOnly | QIODevice::NewOnly)) {
            status.addProblem(QStringLiteral("cannot write in %1: %2").arg(folder, placeholder.errorString()));
            return status;
        }
    }
    // Ends a pack that has claimed the temporary name: notes the problem and removes the file. The
    // archive handle is discarded only after this, as pack returns, and discarding writes nothing,
    // so the file does not come back.
    auto fail = [&](const QString& problem) {
        status.addProblem(problem);
        QFile::remove(temporary);
        return status;
    };

    int code = 0;
    ZipHandle archive(zip_open(QFile::encodeName(temporary).constData(), ZIP_CREATE | ZIP_TRUNCATE, &code));
    if (!archive)
        return fail(QStringLiteral("cannot make the archive %1: %2").arg(temporary, zipError(code)));

    const QByteArray prefix = folderName.toUtf8() + '/';
    if (zip_dir_add(archive.get(), folderName.toUtf8().constData(), ZIP_FL_ENC_UTF_8) < 0)
        return fail(QStringLiteral("cannot add the folder entry: %1").arg(zipError(archive.get())));

    const QFileInfoList files =
        QDir(workFolder).entryInfoList(QDir::Files | QDir::Hidden | QDir::NoSymLinks, QDir::Name);
    qint64 total = 0;
    for (const QFileInfo& file : files) {
        if (!file.isFile())
            continue;
        // The total is taken before the test, so it includes the file at hand. Unpack applies the
        // same limits per file and per project, so a file too large to be read back is not packed.
        total += file.size();
        if (file.size() > ProjectFile::maxFileBytes(file.fileName()) || total > ProjectLimits::kMaxProjectBytes)
            return fail(QStringLiteral("%1 makes the project larger than a project may be").arg(file.fileName()));
        zip_source_t* source =
            zip_source_file(archive.get(), QFile::encodeName(file.absoluteFilePath()).constData(), 0, -1);
        if (!source)
            return fail(QStringLiteral("cannot read %1: %2").arg(file.absoluteFilePath(), zipError(archive.get())));
        const QByteArray name = prefix + file.fileName().toUtf8();
        const zip_int64_t index = zip_file_add(archive.get(), name.constData(), source, ZIP_FL_ENC_UTF_8);
        // Once added, the source belongs to the archive and is freed with it; it is ours to free
        // only when adding fails.
        if (index < 0) {
            zip_source_free(source);
            return fail(QStringLiteral("cannot add %1: %2").arg(file.fileName(), zipError(archive.get())));
        }
        // Compared case-sensitively: "xml" and "dat" get the fast deflate level, everything else
        // libzip's default method and level. The attributes set below carry the Unix mode in their
        // upper 16 bits, octal 100644 for a plain file, which is where unpack looks for the file
        // type.
        const bool xml = file.suffix() == QLatin1String("xml") || file.suffix() == QLatin1String("dat");
        if (zip_set_file_compression(archive.get(), zip_uint64_t(index), xml ? ZIP_CM_DEFLATE : ZIP_CM_DEFAULT,
                                     xml ? kXmlCompressionLevel : 0) < 0 ||
            zip_file_set_external_attributes(archive.get(), zip_uint64_t(index), 0, ZIP_OPSYS_UNIX,
                                             zip_uint32_t(S_IFREG | 0644) << 16) < 0)
            return fail(QStringLiteral("cannot set up %1: %2").arg(file.fileName(), zipError(archive.get())));
    }

    if (progress)
        zip_register_progress_callback_with_state(archive.get(), 0.01, &reportProgress, nullptr,
                                                  const_cast<Progress*>(&progress));
    // zip_close writes everything; on failure the handle is still ours to discard.
    if (zip_close(archive.get()) < 0)
        return fail(QStringLiteral("cannot write the archive %1: %2").arg(temporary, zipError(archive.get())));
    // A successful zip_close has freed the archive; without the release, the deleter would discard
    // it a second time.
    archive.release();

    // Flushed before the rename, so that after a power cut the project's name does not stand for
    // data that never reached the disk.
    if (!syncPath(temporary, O_RDONLY))
        return fail(QStringLiteral("cannot flush %1 to the disk").arg(temporary));
    if (::rename(QFile::encodeName(temporary).constData(), QFile::encodeName(archivePath).constData()) != 0)
        return fail(QStringLiteral("cannot replace %1: %2").arg(archivePath, QString::fromLocal8Bit(strerror(errno))));
    // The rename itself reaches the disk with the folder.
    syncPath(folder, O_RDONLY | O_DIRECTORY);
    return status;
}

// Unpacks into targetFolder, which must exist, with every folder part of the entry names dropped.
// `opened` may be null; it becomes true once the archive has passed the checks that concern it as
// a whole, even if single entries were left out or fail later. While it is false, nothing has been
// written.
ProjectStatus ProjectArchive::unpack(const QString& archivePath, const QString& targetFolder, bool* opened,
                                     const Progress& progress) {
    ProjectStatus status;
    if (opened)
        *opened = false;
    // Opened without blocking and checked on the open descriptor: a FIFO or a device named as a project
    // must neither hang the open nor be read.
    const int fd = ::open(QFile::encodeName(archivePath).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        status.addProblem(
            QStringLiteral("cannot open %1: %2").arg(archivePath, QString::fromLocal8Bit(strerror(errno))));
        return status;
    }
    struct stat info {};
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        ::close(fd);
        status.addProblem(QStringLiteral("%1 is not a plain file").arg(archivePath));
        return status;
    }
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    int code = 0;
    ZipHandle archive(zip_fdopen(fd, ZIP_RDONLY, &code));
    // libzip takes over the descriptor only on success, so here it is still ours to close.
    if (!archive) {
        ::close(fd);
        status.addProblem(QStringLiteral("%1 is no project file: %2").arg(archivePath, zipError(code)));
        return status;
    }

    const zip_int64_t count = zip_get_num_entries(archive.get(), 0);
    if (count > ProjectLimits::kMaxEntries) {
        status.addProblem(QStringLiteral("%1 holds %2 entries, more than a project may; nothing read")
                              .arg(archivePath, QString::number(count)));
        return status;
    }

    QVector<Entry> entries;
    QSet<QString> names;
    qint64 total = 0;
    for (zip_int64_t i = 0; i < count; ++i) {
        zip_stat_t stat;
        zip_stat_init(&stat);
        // libzip marks in `valid` which fields it has filled in. Name and size are indispensable;
        // the encryption and compression methods further down are judged only when they are known.
        if (zip_stat_index(archive.get(), zip_uint64_t(i), 0, &stat) < 0 || !(stat.valid & ZIP_STAT_NAME) ||
            !(stat.valid & ZIP_STAT_SIZE)) {
            status.addProblem(QStringLiteral("entry %1 is unreadable; left out").arg(i));
            continue;
        }
        const QString entryName = QString::fromUtf8(stat.name);
        if (entryName.endsWith(QLatin1Char('/')))
            continue;  // a folder
        zip_uint8_t system = 0;
        zip_uint32_t attributes = 0;
        if (zip_file_get_external_attributes(archive.get(), zip_uint64_t(i), 0, &system, &attributes) == 0 &&
            system == ZIP_OPSYS_UNIX) {
            // Undoes the shift made in pack. A link, with octal type 120000, is left out; a mode
            // without type bits says nothing about the type and is let through.
            const mode_t mode = mode_t(attributes >> 16);
            if ((mode & S_IFMT) != 0 && !S_ISREG(mode)) {
                status.addProblem(QStringLiteral("%1 is not a plain file; left out").arg(entryName));
                continue;
            }
        }
        const QString name = flatName(entryName);
        if (name.isEmpty()) {
            status.addProblem(
                QStringLiteral("the entry \"%1\" names no usable file; left out").arg(entryName.left(80)));
            continue;
        }
        // Dropping the folders can make two entries collide: of "a/x.png" and "b/x.png" the first
        // is kept. A name is recorded only after all checks, so a refused entry does not keep out
        // a later one of the same name.
        if (names.contains(name)) {
            status.addProblem(QStringLiteral("%1 is in the project twice; the second is left out").arg(name));
            continue;
        }
        if ((stat.valid & ZIP_STAT_ENCRYPTION_METHOD) && stat.encryption_method != ZIP_EM_NONE) {
            status.addProblem(QStringLiteral("%1 is encrypted; left out").arg(name));
            continue;
        }
        if ((stat.valid & ZIP_STAT_COMP_METHOD) && !zip_compression_method_supported(stat.comp_method, 0)) {
            status.addProblem(QStringLiteral("%1 is packed in a way this program cannot read; left out").arg(name));
            continue;
        }
        const qint64 limit = ProjectFile::maxFileBytes(name);
        // Compared unsigned, before the conversion to qint64, so that a huge declared size cannot
        // turn negative and slip under the limit.
        if (stat.size > zip_uint64_t(limit)) {
            status.addProblem(QStringLiteral("%1 is too large (%2 bytes, at most %3); left out")
                                  .arg(name, QString::number(stat.size), QString::number(limit)));
            continue;
        }
        total += qint64(stat.size);
        if (total > ProjectLimits::kMaxProjectBytes) {
            status.addProblem(QStringLiteral("%1 unpacks to more than %2 GB; nothing read")
                                  .arg(archivePath, QString::number(ProjectLimits::kMaxProjectBytes >> 30)));
            return status;
        }
        names.insert(name);
        entries.append({zip_uint64_t(i), name, qint64(stat.size)});
    }

    const QStorageInfo disk(targetFolder);
    // When the disk cannot be determined the check is skipped and a full disk shows up as a write
    // error instead.
    if (disk.isValid() && disk.bytesAvailable() < total + kFreeSpaceMargin) {
        status.addProblem(
            QStringLiteral("%1 needs %2 MB to open, and the disk has %3 MB free; nothing read")
                .arg(archivePath, QString::number(total >> 20), QString::number(disk.bytesAvailable() >> 20)));
        return status;
    }
    if (opened)
        *opened = true;

    QByteArray buffer(kCopyChunk, Qt::Uninitialized);
    qint64 done = 0;
    for (const Entry& entry : entries) {
        std::unique_ptr<zip_file_t, ZipFileCloser> in(zip_fopen_index(archive.get(), entry.index, 0));
        if (!in) {
            status.addProblem(
                QStringLiteral("%1 cannot be read: %2; left out").arg(entry.name, zipError(archive.get())));
            continue;
        }
        QFile out(targetFolder + QLatin1Char('/') + entry.name);
        // NewOnly never overwrites: a file already in the target folder stays as it is and the
        // entry is reported.
        if (!out.open(QIODevice::WriteOnly | QIODevice::NewOnly)) {
            status.addProblem(QStringLiteral("cannot unpack %1: %2").arg(entry.name, out.errorString()));
            continue;
        }
        qint64 written = 0;
        bool failed = false;
        // Reads at most the declared size: an entry of 2.5 MiB takes at least three reads, the
        // last of no more than half a MiB. An empty entry skips the loop and leaves an empty file.
        while (written < entry.size) {
            const zip_int64_t got =
                zip_fread(in.get(), buffer.data(), zip_uint64_t(qMin(kCopyChunk, entry.size - written)));
            if (got < 0) {
                status.addProblem(QStringLiteral("%1 is damaged (%2); only its first %3 bytes are read")
                                      .arg(entry.name, QString::fromLocal8Bit(zip_file_strerror(in.get())),
                                           QString::number(written)));
                // The bytes written so far stay in the target folder; the flag keeps the same
                // entry from being reported again as ending early.
                failed = true;
                break;
            }
            if (got == 0)
                break;
            if (out.write(buffer.constData(), got) != got) {
                status.addProblem(QStringLiteral("cannot unpack %1: %2").arg(entry.name, out.errorString()));
                failed = true;
                break;
            }
            written += got;
            done += got;
            if (progress && total > 0)
                progress(double(done) / double(total));
        }
        if (!failed && written < entry.size)
            status.addProblem(QStringLiteral("%1 ends early; only its first %2 bytes are read")
                                  .arg(entry.name, QString::number(written)));
        // The end of the data is where libzip checks the CRC.
        if (!failed && written == entry.size) {
            char probe = 0;
            if (zip_fread(in.get(), &probe, 1) < 0)
                status.addProblem(QStringLiteral("%1 is damaged (%2)")
                                      .arg(entry.name, QString::fromLocal8Bit(zip_file_strerror(in.get()))));
        }
    }
    // Entries that were left out or cut short keep the running count below the total, so the end
    // is reported explicitly.
    if (progress)
        progress(1.0);
    return status;
}
