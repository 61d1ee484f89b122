/*
 * Converts a BLP minimap to TGA bytes with an external converter. convert gets the shared private
 * folder and this process's own folder, then hands them to run_in. run_in writes the BLP and the
 * converter program and runs it under a time limit with run_to_end. read_converted_picture then
 * reads the output after checking its kind and size. Folder and file names are joined with no
 * separator, so the folders given must end in one. convert deletes the input and output whatever
 * run_in returned.
 */
#include "previews/minimap_converter.h"

#include "platform/temp_folder.h"
#include "platform/whole_files.h"

#include <QFile>
#include <QProcess>
#include <sys/stat.h>
#include <unistd.h>

namespace keldra {
namespace {

// The largest TGA file a displayable minimap can give: 4096 x 4096 pixels of 4 bytes and a header.
constexpr std::size_t max_tga_size = 4096U * 4096U * 4U + 1024U;

std::span<const std::uint8_t> as_span(const QByteArray& bytes) {
    return {reinterpret_cast<const std::uint8_t*>(bytes.constData()),
            static_cast<std::size_t>(bytes.size())};
}

// Both a failed creation and a short write count as failure.
bool write_whole_file(const std::string& path, std::span<const std::uint8_t> bytes) {
    const auto written = keldra::write_new_file(path, bytes);
    return written && *written == bytes.size();
}

QByteArray read_converted_picture(const std::string& path) {
    struct stat info {};
    // stat is checked before reading, so a FIFO, a folder or an oversized file is refused without
    // a read or an allocation.
    if (::stat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode) ||
        static_cast<std::size_t>(info.st_size) > max_tga_size) {
        return {};
    }
    const auto contents = keldra::read_whole_file(path);
    // A short read is refused rather than passed on as a cut-off picture.
    if (!contents || contents->bytes.size() != contents->size_on_disk) {
        return {};
    }
    return {reinterpret_cast<const char*>(contents->bytes.data()),
            static_cast<qsizetype>(contents->bytes.size())};
}

// Runs `program` with `arguments` and waits at most `limit`; true when it ended by itself.
bool run_to_end(const std::string& program, const QStringList& arguments,
                std::chrono::milliseconds limit) {
    QProcess process;
    // Discarding the output means a chatty converter cannot block on a full pipe.
    process.setStandardOutputFile(QProcess::nullDevice());
    process.setStandardErrorFile(QProcess::nullDevice());
    process.start(QFile::decodeName(QByteArray::fromStdString(program)), arguments,
                  QIODevice::ReadOnly);
    // Starting and finishing are each given the whole limit.
    if (!process.waitForStarted(static_cast<int>(limit.count()))) {
        return false;
    }
    if (process.waitForFinished(static_cast<int>(limit.count()))) {
        // Any exit code is accepted here; only a crash counts as failure, and a missing output is
        // caught when it is read.
        return process.exitStatus() == QProcess::NormalExit;
    }
    process.kill();
    // After the kill, waiting briefly lets the process be reaped before the QProcess goes away.
    process.waitForFinished(1000);
    return false;
}

} // namespace

MinimapConverter::MinimapConverter(std::span<const std::uint8_t> program,
                                   std::chrono::milliseconds limit)
    : program_(program), limit_(limit) {}

QByteArray MinimapConverter::convert(const QByteArray& blp) const {
    const auto shared = private_temp_folder(true);
    const auto own = process_temp_folder(true);
    if (!shared || !own) {
        return {};
    }
    // The input and output are removed after every run, successful or not.
    QByteArray tga = run_in(*shared, *own, blp);
    ::unlink((*own + "a.blp").c_str());
    ::unlink((*own + "a.tga").c_str());
    return tga;
}

QByteArray MinimapConverter::run_in(const std::string& shared, const std::string& own,
                                    const QByteArray& blp) const {
    const std::string converter = shared + "conv.exe";
    const std::string input = own + "a.blp";
    const std::string output = own + "a.tga";
    // A picture left over from an earlier run must never stand in for this map's minimap.
    ::unlink(output.c_str());
    // The converter's bytes are written again on each run, so whatever sat at that name before is
    // replaced.
    if (!write_whole_file(input, as_span(blp)) || !write_whole_file(converter, program_) ||
        ::chmod(converter.c_str(), 0700) != 0) {
        return {};
    }
    const QStringList arguments{QFile::decodeName(QByteArray::fromStdString(input)),
                                QFile::decodeName(QByteArray::fromStdString(output))};
    if (!run_to_end(converter, arguments, limit_)) {
        return {};
    }
    return read_converted_picture(output);
}

} // namespace keldra
