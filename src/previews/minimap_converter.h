// Turning a minimap (BLP) into a TGA picture with the converter program, run as a process of its
// own on files in the private temporary folder.
#pragma once

#include <QByteArray>
#include <chrono>
#include <cstdint>
#include <span>
#include <string>

namespace keldra {

class MinimapConverter {
public:
    // `program` holds the converter executable's bytes and must outlive the object. A converter
    // still running after `limit` is killed and its run counts as failed.
    explicit MinimapConverter(std::span<const std::uint8_t> program,
                              std::chrono::milliseconds limit = std::chrono::seconds(5));

    // Writes the program to "conv.exe" (mode 0700) in the private temporary folder and `blp` to
    // "a.blp" in this process's folder inside it (process_temp_folder, so two running windows
    // never swap pictures), runs `conv.exe a.blp a.tga`, and returns the bytes of "a.tga". "a.blp"
    // and "a.tga" are deleted again before the call returns; "conv.exe" stays for the next run (the
    // window deletes it when it closes). Returns empty bytes when the private folder cannot be had,
    // a file cannot be written, the converter cannot be started, is killed at the limit, or writes
    // no TGA file. Blocks the calling thread for the converter's run.
    QByteArray convert(const QByteArray& blp) const;

private:
    QByteArray run_in(const std::string& shared, const std::string& own,
                      const QByteArray& blp) const;

    std::span<const std::uint8_t> program_;
    std::chrono::milliseconds limit_;
};

} // namespace keldra
